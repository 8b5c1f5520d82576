// The sound-server side of the capture sources over a threaded main loop, every call under its lock.
#include "pulse-capture.hpp"

#include "libvuk/util/platform.h"

#include <pulse/pulseaudio.h>

namespace {

constexpr uint32_t capture_rate = 48000;
constexpr uint8_t capture_channels = 2;

// The loop and a ready context; connecting never spawns a server.
struct pulse_session {
	pa_threaded_mainloop *loop = nullptr;
	pa_context *context = nullptr;

	// Blocks until the server accepts or refuses. On failure the half-built loop and context are
	// left for the destructor, which copes with either being null.
	bool connect()
	{
		loop = pa_threaded_mainloop_new();
		if (!loop)
			return false;
		context = pa_context_new(pa_threaded_mainloop_get_api(loop), "vuk capture");
		if (!context)
			return false;
		pa_context_set_state_callback(
			context,
			[](pa_context *, void *data) {
				// Wakes the wait below at each state change.
				pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(data), 0);
			},
			loop);
		if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
			return false;
		// Locked before the loop's thread starts, so no state change can slip in between reading
		// the state and waiting. The wait releases the lock while it sleeps.
		pa_threaded_mainloop_lock(loop);
		if (pa_threaded_mainloop_start(loop) < 0) {
			pa_threaded_mainloop_unlock(loop);
			return false;
		}
		pa_context_state_t state;
		// Several intermediate states are good but not yet ready, so one wake-up is not enough.
		while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
			pa_threaded_mainloop_wait(loop);
		pa_threaded_mainloop_unlock(loop);
		return state == PA_CONTEXT_READY;
	}

	~pulse_session()
	{
		// Stopping comes first: once the loop's thread has ended, no callback can run and the
		// context can be released without the lock. The caller must not hold the lock, or the stop
		// would wait forever.
		if (loop)
			pa_threaded_mainloop_stop(loop);
		if (context) {
			pa_context_disconnect(context);
			pa_context_unref(context);
		}
		if (loop)
			pa_threaded_mainloop_free(loop);
	}
};

class pulse_stream_capture final : public pulse_capture {
      public:
	pulse_stream_capture(std::unique_ptr<pulse_session> session, pulse_capture_sink sink, pulse_capture_lost lost)
	    : session(std::move(session)), sink(std::move(sink)), lost(std::move(lost))
	{
	}

	// Blocks until the stream is ready or has failed. The lock is held throughout except inside
	// the waits, where callbacks get their turn.
	bool start(const std::string &device)
	{
		pa_threaded_mainloop_lock(session->loop);
		const pa_sample_spec sample_format = {PA_SAMPLE_FLOAT32LE, capture_rate, capture_channels};
		stream = pa_stream_new(session->context, "vuk capture", &sample_format, nullptr);
		bool started = false;
		pa_stream_state_t state = PA_STREAM_UNCONNECTED;
		if (stream) {
			pa_stream_set_read_callback(stream, on_read, this);
			pa_stream_set_state_callback(stream, on_stream_state, this);
			// Replaces the callback set while connecting; the new one still wakes waiters and also
			// reports a lost server.
			pa_context_set_state_callback(session->context, on_context_state, this);
			pa_buffer_attr attr = {};
			attr.maxlength = uint32_t(-1);
			// Asks for 10 ms pieces: 480 frames of 8 bytes, so 3840 bytes. The maximum length is
			// left to the server.
			attr.fragsize = uint32_t(pa_usec_to_bytes(10000, &sample_format));
			// A chosen device that goes away fails the stream rather than moving it, so the
			// source keeps the user's device and opens it again when it is back.
			const bool named = !device.empty() && device[0] != '@';
			// A null name lets the server choose its default source. Names starting with '@' are
			// also server defaults, so those streams may follow a change of default.
			started = pa_stream_connect_record(stream, device.empty() ? nullptr : device.c_str(), &attr,
							   pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY |
									     (named ? PA_STREAM_DONT_MOVE : 0))) == 0;
			while (started && (state = pa_stream_get_state(stream)) == PA_STREAM_CREATING)
				pa_threaded_mainloop_wait(session->loop);
			started = started && state == PA_STREAM_READY;
		}
		// Only a stream that started can be lost.
		reported = !started;
		pa_threaded_mainloop_unlock(session->loop);
		return started;
	}

	~pulse_stream_capture() override
	{
		// The loop's thread holds this lock while it runs callbacks, so once they are detached
		// here neither the sink nor the loss callback can run again. The caller must not hold a
		// mutex that those callbacks take.
		pa_threaded_mainloop_lock(session->loop);
		pa_context_set_state_callback(session->context, nullptr, nullptr);
		if (stream) {
			pa_stream_set_read_callback(stream, nullptr, nullptr);
			pa_stream_set_state_callback(stream, nullptr, nullptr);
			pa_stream_disconnect(stream);
			pa_stream_unref(stream);
		}
		pa_threaded_mainloop_unlock(session->loop);
	}

      private:
	void report_lost()
	{
		// A dying server can fail both the stream and the context; the flag lets only the first of
		// them through.
		if (!reported && lost) {
			reported = true;
			// Runs on the loop's thread, so it must not destroy the capture: that thread cannot
			// lock or stop its own loop.
			lost();
		}
	}

	static void on_stream_state(pa_stream *stream, void *data)
	{
		auto *self = static_cast<pulse_stream_capture *>(data);
		pa_threaded_mainloop_signal(self->session->loop, 0);
		if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
			self->report_lost();
	}

	static void on_context_state(pa_context *context, void *data)
	{
		auto *self = static_cast<pulse_stream_capture *>(data);
		pa_threaded_mainloop_signal(self->session->loop, 0);
		if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
			self->report_lost();
	}

	static void on_read(pa_stream *stream, size_t, void *data)
	{
		auto *self = static_cast<pulse_stream_capture *>(data);
		const void *bytes = nullptr;
		size_t size = 0;
		// A size of zero means nothing is buffered, and then there is nothing to drop.
		while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &size) == 0 && size) {
			// Data without a pointer is a hole in the recording: it is not delivered, but must
			// still be dropped to move on.
			if (bytes) {
				const uint32_t frames = uint32_t(size / (sizeof(float) * capture_channels));
				const uint64_t duration = uint64_t(frames) * 1000000000ULL / capture_rate;
				const uint64_t now = os_gettime_ns();
				// The block is stamped with the time of its first sample: 480 frames last
				// 10,000,000 ns, which is taken off the current time, and the check keeps the
				// unsigned result from wrapping. The samples are valid only until the drop below.
				self->sink({static_cast<const float *>(bytes), frames,
					    now > duration ? now - duration : 0});
			}
			pa_stream_drop(stream);
		}
	}

	std::unique_ptr<pulse_session> session;
	pulse_capture_sink sink;
	pulse_capture_lost lost;
	// Stays true until start succeeds, so a failed start is told by its return value and not by
	// the callback.
	bool reported = true;
	pa_stream *stream = nullptr;
};

} // namespace

std::unique_ptr<pulse_capture> pulse_capture::open(const std::string &device, bool monitor, pulse_capture_sink sink,
						   pulse_capture_lost lost, bool &server_answers)
{
	auto session = std::make_unique<pulse_session>();
	// Stays true when only the stream fails below, which lets the caller tell a missing device
	// from a missing server.
	server_answers = session->connect();
	if (!server_answers)
		return nullptr;
	std::string name;
	// For output capture a sink "speakers" becomes "speakers.monitor", while a name already ending
	// that way is kept. The default input leaves the name empty.
	if (device != "default")
		name = monitor && !device.ends_with(".monitor") ? device + ".monitor" : device;
	else if (monitor)
		name = "@DEFAULT_MONITOR@";
	auto capture = std::make_unique<pulse_stream_capture>(std::move(session), std::move(sink), std::move(lost));
	if (!capture->start(name))
		return nullptr;
	return capture;
}

std::optional<std::vector<pulse_device>> pulse_list_devices(bool output)
{
	// A connection of its own, so listing works without a running capture but blocks while the
	// server answers.
	pulse_session session;
	if (!session.connect())
		return std::nullopt;
	struct listing {
		pa_threaded_mainloop *loop;
		bool output;
		std::vector<pulse_device> devices;
	} state{session.loop, output, {}};
	pa_threaded_mainloop_lock(session.loop);
	pa_operation *operation = pa_context_get_source_info_list(
		session.context,
		[](pa_context *, const pa_source_info *info, int eol, void *data) {
			auto *state = static_cast<listing *>(data);
			// Set at the end of the list and also on an error; info must not be read then.
			if (eol) {
				pa_threaded_mainloop_signal(state->loop, 0);
				return;
			}
			const bool is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
			if (state->output && !is_monitor)
				return;
			// The server's strings last only for this call, so they are copied.
			state->devices.push_back({info->name, info->description ? info->description : info->name});
		},
		&state);
	// The callback writes to a local variable, hence the wait for the operation to finish. If the
	// connection fails meanwhile, the devices gathered so far are returned.
	while (operation && pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
	       PA_CONTEXT_IS_GOOD(pa_context_get_state(session.context)))
		pa_threaded_mainloop_wait(session.loop);
	if (operation)
		pa_operation_unref(operation);
	pa_threaded_mainloop_unlock(session.loop);
	return state.devices;
}
