// One run of a stream output: a thread connects (a stop interrupts it), begins data capture and
// sends the queued packets; the encoders' thread only queues, so a slow peer never stalls them, and
// the queue drops video once it is too far behind. A write that fails ends the run as a disconnect,
// which the core's reconnect may restart.
#include "send-queue.hpp"
#include "stream-output.hpp"
#include "support/module-locale.hpp"
#include "support/run-stop-point.hpp"

#include "libvuk/media-io/tls-verification.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/threading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// What a clean end waits for the relay to pass on, like a write to a stalled peer.
constexpr std::chrono::seconds relay_flush_timeout{30};
// Enough for a fast link with a long round trip even at a low bitrate.
constexpr int64_t min_send_buffer_bytes = 64 * 1024;

struct stream_output {
	const stream_output_kind *kind;
	vuk_output *output;
	std::thread run_thread;
	// A forced stop or the destroy: connecting and writing give up at once.
	std::atomic<bool> abort{false};
	std::atomic<uint64_t> total_bytes{0};
	std::atomic<int> connect_time_ms{0};

	std::mutex mutex;
	std::condition_variable wake;
	send_queue queue;
	bool running = false;
	bool capturing = false;
	// The run ends once what is queued is written.
	bool draining = false;
	int encoder_failure = 0;
	run_stop_point stop_point;
};

int interrupt_requested(void *param)
{
	return static_cast<stream_output *>(param)->abort.load() ? 1 : 0;
}

// The run's report: a clean end closes data capture, a code ends the run through the core.
void finish_run(stream_output *stream, int code)
{
	{
		std::lock_guard lock(stream->mutex);
		stream->capturing = false;
		stream->running = false;
		stream->queue.clear();
	}
	if (code)
		vuk_output_signal_stop(stream->output, code);
	else
		vuk_output_end_data_capture(stream->output);
}

// The bytes of media that the drop threshold stands for at the encoders' bitrates.
int send_buffer_for(const std::vector<media_stream> &streams, int64_t drop_threshold_ms)
{
	int64_t bits_per_second = 0;
	for (const media_stream &stream : streams)
		bits_per_second += stream.bitrate;
	const int64_t bytes = bits_per_second / 8 * drop_threshold_ms / 1000;
	return static_cast<int>(std::clamp<int64_t>(bytes, min_send_buffer_bytes, INT32_MAX));
}

// libavformat's muxer: the first video track alone, any further one is left out.
class muxer_stream_writer final : public stream_writer {
      public:
	int open(const media_destination &destination, const std::vector<media_stream> &streams) override
	{
		return writer.open(destination, streams);
	}
	int write(const vuk_encoder_packet &packet) override { return writer.write(packet, 0); }
	int close() override { return writer.close(); }
	int open_error() const override { return writer.open_error(); }
	uint64_t bytes_written() const override { return writer.bytes_written(); }

      private:
	media_file_writer writer;
};

// The kind's own writer for the output's streams, or the muxer with the streams it can take.
std::unique_ptr<stream_writer> writer_for(const stream_output_kind &kind, std::vector<media_stream> &streams)
{
	if (kind.writer_for)
		if (std::unique_ptr<stream_writer> own = kind.writer_for(streams))
			return own;
	std::erase_if(streams,
		      [](const media_stream &stream) { return stream.type == VUK_ENCODER_VIDEO && stream.track > 0; });
	return std::make_unique<muxer_stream_writer>();
}

int connect_stream(stream_output *stream, std::unique_ptr<stream_writer> &writer, stream_route &route,
		   int64_t drop_threshold_ms)
{
	std::vector<media_stream> streams = describe_output_streams(stream->output, true);
	writer = writer_for(*stream->kind, streams);
	vuk_data *settings = vuk_output_get_settings(stream->output);
	route.destination.interrupt = interrupt_requested;
	route.destination.interrupt_param = stream;
	if (drop_threshold_ms > 0)
		route.send_buffer_bytes = send_buffer_for(streams, drop_threshold_ms);
	int code = stream->kind->destination(vuk_output_get_service(stream->output), settings, route);
	vuk_data_release(settings);
	if (code) {
		if (!route.error.empty())
			vuk_output_set_last_error(stream->output, route.error.c_str());
		return code;
	}
	media_destination &destination = route.destination;
	if (route.send_buffer_bytes > 0)
		destination.protocol_options.push_back({"send_buffer_size", std::to_string(route.send_buffer_bytes)});
	const std::string &log_name = destination.log_name;
	blog(LOG_INFO, "Connecting to %s...", log_name.c_str());
	const uint64_t began = os_gettime_ns();
	code = writer->open(destination, streams);
	if (!code) {
		stream->connect_time_ms = static_cast<int>((os_gettime_ns() - began) / 1000000);
		blog(LOG_INFO, "Connected to %s", log_name.c_str());
		return 0;
	}
	if (code == VUK_OUTPUT_UNSUPPORTED)
		return code;
	if (media_tls_certificate_refused()) {
		blog(LOG_WARNING, "Could not connect to %s: the server's certificate could not be verified",
		     log_name.c_str());
		vuk_output_set_last_error(stream->output, plugin_text("Output.CertificateNotVerified"));
		return VUK_OUTPUT_CONNECT_FAILED;
	}
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(writer->open_error(), text, sizeof(text));
	blog(LOG_WARNING, "Could not connect to %s: %s", log_name.c_str(), text);
	vuk_output_set_last_error(stream->output, text);
	return VUK_OUTPUT_CONNECT_FAILED;
}

// Writes until the queue is drained after a stop, a write fails or the run is aborted.
int send_packets(stream_output *stream, stream_writer &writer, const std::string &log_name)
{
	for (;;) {
		std::unique_lock lock(stream->mutex);
		stream->wake.wait(lock, [&] { return !stream->queue.empty() || stream->draining || stream->abort; });
		if (stream->abort)
			return 0;
		vuk_encoder_packet packet = {};
		if (!stream->queue.pop(packet))
			return stream->encoder_failure;
		lock.unlock();
		const int code = writer.write(packet);
		vuk_encoder_packet_release(&packet);
		stream->total_bytes = writer.bytes_written();
		if (code) {
			if (stream->abort)
				return 0;
			blog(LOG_WARNING, "Lost the connection to %s", log_name.c_str());
			return VUK_OUTPUT_DISCONNECTED;
		}
	}
}

void run_stream(stream_output *stream)
{
	os_set_thread_name("stream-output");
	if (!vuk_output_can_begin_data_capture(stream->output, 0)) {
		std::lock_guard lock(stream->mutex);
		stream->running = false;
		return;
	}
	if (!vuk_output_initialize_encoders(stream->output, 0)) {
		vuk_output_set_last_error(stream->output, plugin_text("Output.EncodersFailed"));
		finish_run(stream, VUK_OUTPUT_ERROR);
		return;
	}
	vuk_data *settings = vuk_output_get_settings(stream->output);
	const int64_t drop_threshold_ms = vuk_data_get_int(settings, "drop_threshold_ms");
	vuk_data_release(settings);
	std::unique_ptr<stream_writer> writer;
	stream_route route;
	int code = connect_stream(stream, writer, route, drop_threshold_ms);
	const std::string &log_name = route.destination.log_name;
	if (code) {
		// A stop while connecting ends the run as asked, not as a failure.
		finish_run(stream, stream->abort ? VUK_OUTPUT_SUCCESS : code);
		return;
	}
	{
		std::lock_guard lock(stream->mutex);
		stream->queue.restart(drop_threshold_ms * 1000);
		stream->capturing = true;
		stream->draining = false;
		stream->encoder_failure = 0;
		stream->stop_point.reset();
	}
	if (!vuk_output_begin_data_capture(stream->output, 0)) {
		writer->close();
		vuk_output_set_last_error(stream->output, plugin_text("Output.EncodersFailed"));
		finish_run(stream, VUK_OUTPUT_ERROR);
		return;
	}
	code = send_packets(stream, *writer, log_name);
	// A lost peer or an abort has no use for the trailer, and might not take it.
	if (!code && !stream->abort) {
		writer->close();
		if (route.relay)
			route.relay->wait_flushed(relay_flush_timeout);
	}
	stream->abort = true;
	writer->close();
	route.relay.reset();
	blog(LOG_INFO, "Disconnected from %s", log_name.c_str());
	finish_run(stream, code);
}

void join_run(stream_output *stream)
{
	if (stream->run_thread.joinable() && stream->run_thread.get_id() != std::this_thread::get_id())
		stream->run_thread.join();
}

bool stream_output_start(void *data)
{
	stream_output *stream = static_cast<stream_output *>(data);
	{
		std::lock_guard lock(stream->mutex);
		if (stream->running)
			return false;
	}
	join_run(stream);
	stream->abort = false;
	stream->total_bytes = 0;
	stream->running = true;
	stream->run_thread = std::thread(run_stream, stream);
	return true;
}

void stream_output_stop(void *data, uint64_t ts)
{
	stream_output *stream = static_cast<stream_output *>(data);
	std::unique_lock lock(stream->mutex);
	if (!stream->running) {
		// Nothing runs to report the stop: the core waits for one.
		lock.unlock();
		vuk_output_end_data_capture(stream->output);
		return;
	}
	if (!stream->capturing || !ts)
		stream->abort = true;
	else
		stream->stop_point.ask(ts);
	stream->wake.notify_all();
}

void stream_output_packet(void *data, vuk_encoder_packet *packet)
{
	stream_output *stream = static_cast<stream_output *>(data);
	std::lock_guard lock(stream->mutex);
	if (!stream->capturing || stream->draining)
		return;
	if (!packet) {
		stream->encoder_failure = VUK_OUTPUT_ENCODE_ERROR;
		stream->draining = true;
	} else if (stream->stop_point.reached(*packet)) {
		stream->draining = true;
	} else {
		stream->queue.push(*packet);
	}
	stream->wake.notify_all();
}

void stream_output_destroy(void *data)
{
	stream_output *stream = static_cast<stream_output *>(data);
	stream->abort = true;
	{
		std::lock_guard lock(stream->mutex);
		stream->wake.notify_all();
	}
	join_run(stream);
	delete stream;
}

} // namespace

std::string service_server(vuk_service *service)
{
	const char *server = service ? vuk_service_get_connect_info(service, 0) : nullptr;
	return server ? server : "";
}

std::string service_key(vuk_service *service)
{
	const char *key = service ? vuk_service_get_connect_info(service, 2) : nullptr;
	return key ? key : "";
}

void register_stream_output(const stream_output_kind &kind)
{
	vuk_output_info info = {};
	info.id = kind.id;
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_SERVICE;
	// A kind with a writer of its own can carry every video track; the others take the first.
	if (kind.writer_for)
		info.flags |= VUK_OUTPUT_MULTI_TRACK_VIDEO;
	info.type_data = const_cast<stream_output_kind *>(&kind);
	info.get_name = [](void *type_data) {
		return plugin_text(static_cast<stream_output_kind *>(type_data)->display_key);
	};
	info.create = [](vuk_data *, vuk_output *output) -> void * {
		stream_output *stream = new stream_output;
		stream->kind = static_cast<const stream_output_kind *>(vuk_output_get_type_data(output));
		stream->output = output;
		return stream;
	};
	info.destroy = stream_output_destroy;
	info.start = stream_output_start;
	info.stop = stream_output_stop;
	info.encoded_packet = stream_output_packet;
	info.get_defaults = kind.get_defaults;
	info.get_properties = kind.get_properties;
	info.get_total_bytes = [](void *data) { return static_cast<stream_output *>(data)->total_bytes.load(); };
	info.get_frames_dropped = [](void *data) {
		stream_output *stream = static_cast<stream_output *>(data);
		std::lock_guard lock(stream->mutex);
		return stream->queue.dropped_frames();
	};
	info.get_congestion = [](void *data) {
		stream_output *stream = static_cast<stream_output *>(data);
		std::lock_guard lock(stream->mutex);
		return stream->queue.congestion();
	};
	info.get_connect_time_ms = [](void *data) {
		return static_cast<stream_output *>(data)->connect_time_ms.load();
	};
	info.supported_video_codecs = kind.video_codecs;
	info.supported_audio_codecs = kind.audio_codecs;
	info.protocols = kind.protocols;
	vuk_register_output(&info);
}
