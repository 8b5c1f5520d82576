// The PulseAudio playback device: sinks listed by description and name, one stream per device,
// all calls made under the threaded main loop's lock.
#include "audio-device-internal.hpp"

#include <pulse/pulseaudio.h>

#include <cerrno>
#include <cstring>

namespace libvuk::audio {
namespace {

// The main loop and its context, shared by the backend and every device it opened.
struct pulse_connection {
	pa_threaded_mainloop *loop = nullptr;
	pa_context *context = nullptr;

	// The loop thread is stopped first so that no callback runs during teardown, and the loop is
	// freed last because the context uses its API. Stopping needs the lock to be free, so the last
	// owner must not hold it. The null checks cover a connection that was only partly built.
	~pulse_connection()
	{
		if (loop)
			pa_threaded_mainloop_stop(loop);
		if (context) {
			pa_context_disconnect(context);
			pa_context_unref(context);
		}
		if (loop)
			pa_threaded_mainloop_free(loop);
	}

	// Holds the main loop's lock for a scope. Callbacks run on the loop's thread with the lock
	// already held, so they must not use this.
	class locked {
	      public:
		explicit locked(pa_threaded_mainloop *loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
		~locked() { pa_threaded_mainloop_unlock(loop); }
		locked(const locked &) = delete;
		locked &operator=(const locked &) = delete;

	      private:
		pa_threaded_mainloop *loop;
	};

	// Waits, with the lock held, until the operation is done; false when the server went away.
	bool wait(pa_operation *operation)
	{
		if (!operation)
			return false;
		// A signal wakes the waiter for any event, such as one entry of a list or a state change,
		// so the state is tested again each time. Waiting releases the lock, which lets the loop
		// thread make progress.
		while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
			if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
				// After cancelling, the callback is not called any more. Callers depend on this,
				// since they pass pointers to their own stack variables.
				pa_operation_cancel(operation);
				break;
			}
			pa_threaded_mainloop_wait(loop);
		}
		const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
		pa_operation_unref(operation);
		return done;
	}
};

void signal_loop(pa_threaded_mainloop *loop)
{
	// The 0 means that the loop thread does not wait for the woken thread to take note.
	pa_threaded_mainloop_signal(loop, 0);
}

// Gathers the channel positions into speaker_bit flags. Front left, front right, centre, LFE and
// both rears give 0x3 | 0x4 | 0x8 | 0x30 = 0x3f. Channel order is lost, and positions without a
// flag add nothing, so the mask can have fewer bits than the map has channels.
uint32_t mask_of(const pa_channel_map &map)
{
	uint32_t mask = 0;
	for (uint8_t i = 0; i < map.channels; i++) {
		switch (map.map[i]) {
		case PA_CHANNEL_POSITION_MONO:
		case PA_CHANNEL_POSITION_FRONT_CENTER:
			mask |= front_center;
			break;
		case PA_CHANNEL_POSITION_FRONT_LEFT:
			mask |= front_left;
			break;
		case PA_CHANNEL_POSITION_FRONT_RIGHT:
			mask |= front_right;
			break;
		case PA_CHANNEL_POSITION_LFE:
			mask |= low_frequency;
			break;
		case PA_CHANNEL_POSITION_REAR_LEFT:
			mask |= back_left;
			break;
		case PA_CHANNEL_POSITION_REAR_RIGHT:
			mask |= back_right;
			break;
		case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
			mask |= front_left_of_center;
			break;
		case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
			mask |= front_right_of_center;
			break;
		case PA_CHANNEL_POSITION_REAR_CENTER:
			mask |= back_center;
			break;
		case PA_CHANNEL_POSITION_SIDE_LEFT:
			mask |= side_left;
			break;
		case PA_CHANNEL_POSITION_SIDE_RIGHT:
			mask |= side_right;
			break;
		default:
			break;
		}
	}
	return mask;
}

// Carries a sink query's answer out of its callback. The values are copied because PulseAudio's
// info structure is valid only during the callback.
struct sink_facts {
	pulse_connection *connection;
	bool found = false;
	pa_sample_spec sample_format = {};
	pa_channel_map map = {};
};

class pulse_device final : public playback_device {
      public:
	pulse_device(std::shared_ptr<pulse_connection> connection, std::string sink, const sink_facts &facts)
	    : connection(std::move(connection)), sink(std::move(sink)), sample_format(facts.sample_format),
	      map(facts.map)
	{
	}

	~pulse_device() override
	{
		if (!stream)
			return;
		// This lock ends with the destructor's body, before the connection member is released.
		// That order matters when this device is the last owner, because the connection's
		// destructor stops the loop.
		pulse_connection::locked lock(connection->loop);
		// Cleared first so that disconnecting does not call back for a stream being torn down.
		pa_stream_set_state_callback(stream, nullptr, nullptr);
		pa_stream_disconnect(stream);
		pa_stream_unref(stream);
	}

	int activate() override { return 0; }

	int get_mix_format(mix_format &format) override
	{
		format = {sample_format.rate, sample_format.channels, mask_of(map)};
		return 0;
	}

	// Connects the stream and blocks until it is ready or has failed. On failure the stream is
	// kept for the destructor to release. Errors may be PulseAudio codes or errno values, so
	// callers can rely only on zero meaning success.
	int initialize(uint64_t buffer_duration_ns, const mix_format &format) override
	{
		pulse_connection::locked lock(connection->loop);
		const pa_sample_spec stream_spec = {PA_SAMPLE_FLOAT32LE, format.sample_rate, uint8_t(format.channels)};
		// The sink's channel map fits only a stream with the same channel count; otherwise null
		// leaves the layout to PulseAudio's default.
		stream = pa_stream_new(connection->context, "vuk monitor", &stream_spec,
				       format.channels == map.channels ? &map : nullptr);
		if (!stream)
			return pa_context_errno(connection->context);
		frame_size = pa_frame_size(&stream_spec);
		// At 44,100 Hz, 10 ms gives 441 frames; with stereo floats of 8 bytes a frame, the target
		// length below is 3,528 bytes.
		buffer_frames = uint32_t(buffer_duration_ns * format.sample_rate / 1000000000u);
		pa_buffer_attr attr;
		// A value of uint32_t(-1) leaves the choice to the server.
		attr.maxlength = uint32_t(-1);
		attr.tlength = uint32_t(buffer_frames * frame_size);
		// With no prebuffering, playback starts on uncorking even if little has been written, and
		// does not pause to refill after running empty.
		attr.prebuf = 0;
		attr.minreq = uint32_t(-1);
		attr.fragsize = uint32_t(-1);
		// Set before connecting, so that each state change wakes the loop below.
		pa_stream_set_state_callback(
			stream, [](pa_stream *, void *loop) { signal_loop(static_cast<pa_threaded_mainloop *>(loop)); },
			connection->loop);
		// Never moved to another sink: a sink that goes away fails the stream, and the monitor
		// reopens its own device (or the new default) on the next block.
		const auto flags =
			pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
					  PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC | PA_STREAM_DONT_MOVE);
		if (pa_stream_connect_playback(stream, sink.c_str(), &attr, flags, nullptr, nullptr) < 0)
			return pa_context_errno(connection->context);
		for (;;) {
			const pa_stream_state_t state = pa_stream_get_state(stream);
			if (state == PA_STREAM_READY)
				return 0;
			// The context may hold no error although the stream failed; EIO then keeps the failure
			// from reading as success.
			if (!PA_STREAM_IS_GOOD(state))
				return pa_context_errno(connection->context) ? pa_context_errno(connection->context)
									     : EIO;
			pa_threaded_mainloop_wait(connection->loop);
		}
	}

	int get_buffer_size(uint32_t &frames) override
	{
		if (!stream)
			return EINVAL;
		frames = buffer_frames;
		return 0;
	}

	int get_render_client() override { return stream ? 0 : EINVAL; }

	int start() override { return cork(false); }
	int stop() override { return cork(true); }

	// Derives the queue from the stream's latency at the sink's rate: 20,000 microseconds at
	// 48,000 Hz are 960 frames. A negative latency counts as an empty queue.
	int get_queued_frames(uint32_t &frames) override
	{
		pulse_connection::locked lock(connection->loop);
		if (int error = stream_error())
			return error;
		pa_usec_t latency = 0;
		int negative = 0;
		if (pa_stream_get_latency(stream, &latency, &negative) < 0) {
			// No timing yet: nothing has been written, so nothing is queued.
			frames = 0;
			return 0;
		}
		frames = negative ? 0 : uint32_t(latency * sample_format.rate / 1000000u);
		return 0;
	}

	int get_buffer(uint32_t frames, float *&data) override
	{
		pulse_connection::locked lock(connection->loop);
		if (int error = stream_error())
			return error;
		// Only the size of this request is checked, not what is already queued; callers learn that
		// from get_queued_frames.
		if (frames > buffer_frames)
			return ENOBUFS;
		// Resizing may move the storage, so a lent pointer holds only until the next get_buffer.
		// The division turns bytes into floats: 480 stereo frames are 3,840 bytes, or 960 floats.
		scratch.resize(size_t(frames) * frame_size / sizeof(float));
		data = scratch.data();
		return 0;
	}

	int release_buffer(uint32_t frames, bool silent) override
	{
		pulse_connection::locked lock(connection->loop);
		if (int error = stream_error())
			return error;
		const size_t bytes = size_t(frames) * frame_size;
		// No more can be released than the latest get_buffer lent out.
		if (bytes > scratch.size() * sizeof(float))
			return EINVAL;
		if (silent)
			std::memset(scratch.data(), 0, bytes);
		// Without a free callback PulseAudio copies the data, so scratch can be reused at once.
		if (pa_stream_write(stream, scratch.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
			return pa_context_errno(connection->context);
		return 0;
	}

      private:
	// The sink going away fails the stream; later calls report it so the monitor reopens.
	int stream_error() const
	{
		// Callers hold the loop's lock, as the states read here change on the loop's thread.
		if (!stream)
			return EINVAL;
		if (pa_stream_get_state(stream) != PA_STREAM_READY ||
		    !PA_CONTEXT_IS_GOOD(pa_context_get_state(connection->context)))
			return ENODEV;
		return 0;
	}

	// Start and stop both come here: the stream is created corked, so nothing plays until the
	// first start uncorks it.
	int cork(bool paused)
	{
		pulse_connection::locked lock(connection->loop);
		if (int error = stream_error())
			return error;
		pa_operation *operation = pa_stream_cork(
			stream, paused ? 1 : 0,
			[](pa_stream *, int, void *loop) { signal_loop(static_cast<pa_threaded_mainloop *>(loop)); },
			connection->loop);
		return connection->wait(operation) ? 0 : EIO;
	}

	// Shared ownership lets a device go on working after the backend that opened it is destroyed.
	std::shared_ptr<pulse_connection> connection;
	std::string sink;
	pa_sample_spec sample_format;
	pa_channel_map map;
	pa_stream *stream = nullptr;
	size_t frame_size = 0;
	uint32_t buffer_frames = 0;
	std::vector<float> scratch;
};

class pulse_backend final : public device_backend {
      public:
	explicit pulse_backend(std::shared_ptr<pulse_connection> connection) : connection(std::move(connection)) {}

	int open(const std::string &id, std::unique_ptr<playback_device> &device) override
	{
		std::string sink = id;
		if (id == "default") {
			// Called before the lock below is taken, since default_id locks and waits by itself.
			if (int error = default_id(sink))
				return error;
		}
		pulse_connection::locked lock(connection->loop);
		sink_facts facts{connection.get()};
		pa_operation *operation = pa_context_get_sink_info_by_name(
			connection->context, sink.c_str(),
			[](pa_context *, const pa_sink_info *info, int eol, void *param) {
				auto *facts = static_cast<sink_facts *>(param);
				// The callback runs once for the sink and once more with eol set and no info; an
				// unknown name brings no sink, so found stays false.
				if (!eol && info) {
					facts->found = true;
					facts->sample_format = info->sample_spec;
					facts->map = info->channel_map;
				}
				signal_loop(facts->connection->loop);
			},
			&facts);
		if (!connection->wait(operation) || !facts.found)
			return ENODEV;
		device = std::make_unique<pulse_device>(connection, sink, facts);
		return 0;
	}

	int enumerate(std::vector<device_entry> &devices) override
	{
		struct listing {
			pulse_connection *connection;
			std::vector<device_entry> *devices;
		} state{connection.get(), &devices};
		devices.clear();
		pulse_connection::locked lock(connection->loop);
		pa_operation *operation = pa_context_get_sink_info_list(
			connection->context,
			[](pa_context *, const pa_sink_info *info, int eol, void *param) {
				auto *state = static_cast<listing *>(param);
				// Called once per sink and then with eol set. The operation keeps running until
				// the end of the list, so the signals in between do not end the wait early. A sink
				// without a description is listed under its name.
				if (!eol && info)
					state->devices->push_back(
						{info->description ? info->description : info->name, info->name});
				signal_loop(state->connection->loop);
			},
			&state);
		return connection->wait(operation) ? 0 : EIO;
	}

	int default_id(std::string &id) override
	{
		struct answer {
			pulse_connection *connection;
			std::string *id;
		} state{connection.get(), &id};
		id.clear();
		pulse_connection::locked lock(connection->loop);
		pa_operation *operation = pa_context_get_server_info(
			connection->context,
			[](pa_context *, const pa_server_info *info, void *param) {
				auto *state = static_cast<answer *>(param);
				if (info && info->default_sink_name)
					*state->id = info->default_sink_name;
				signal_loop(state->connection->loop);
			},
			&state);
		if (!connection->wait(operation))
			return EIO;
		// A server that answers without naming a default sink counts as having no device.
		return id.empty() ? ENODEV : 0;
	}

      private:
	std::shared_ptr<pulse_connection> connection;
};

} // namespace

// Blocks until the server accepts or refuses the connection. An early return drops the only
// reference, and the connection's destructor releases whatever was built so far.
std::unique_ptr<device_backend> create_pulse_backend(const char *server)
{
	auto connection = std::make_shared<pulse_connection>();
	connection->loop = pa_threaded_mainloop_new();
	if (!connection->loop)
		return nullptr;
	connection->context = pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "vuk monitoring");
	if (!connection->context)
		return nullptr;
	// Stays installed for the life of the context, so losing the server later also wakes a thread
	// blocked in wait.
	pa_context_set_state_callback(
		connection->context,
		[](pa_context *, void *loop) { signal_loop(static_cast<pa_threaded_mainloop *>(loop)); },
		connection->loop);
	// Never start a server of our own: monitoring falls back to the null device instead.
	if (pa_context_connect(connection->context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
		return nullptr;
	// Up to here no loop thread exists, so the calls above need no lock.
	if (pa_threaded_mainloop_start(connection->loop) < 0)
		return nullptr;

	// Declared after connection so that a failed return unlocks before the connection's destructor
	// stops the loop. It keeps its own loop pointer, so moving connection away below does not
	// affect the unlocking.
	pulse_connection::locked lock(connection->loop);
	for (;;) {
		const pa_context_state_t state = pa_context_get_state(connection->context);
		if (state == PA_CONTEXT_READY)
			break;
		if (!PA_CONTEXT_IS_GOOD(state))
			return nullptr;
		pa_threaded_mainloop_wait(connection->loop);
	}
	return std::make_unique<pulse_backend>(std::move(connection));
}

} // namespace libvuk::audio
