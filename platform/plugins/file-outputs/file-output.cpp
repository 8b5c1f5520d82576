// "ffmpeg_muxer", "mp4_output", "mov_output" and "flv_output": record the encoders' packets to a file, the
// container from the path's extension or fixed by the type. A run may split into further files by
// time or size at video keyframes; a stop with a time writes on until the packets reach it, then
// writes the trailer and only then ends data capture. "mp4_output" and "mov_output" record hybrid
// files: fragmented while written, rewritten as ordinary files before they are announced as done.
#include "file-names.hpp"
#include "file-outputs.hpp"
#include "hybrid-recording.hpp"
#include "recording-finisher.hpp"
#include "support/media-file-writer.hpp"
#include "support/run-stop-point.hpp"
#include "support/module-locale.hpp"

#include "libvuk/vuk.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct file_output_kind {
	const char *id;
	const char *display_key;
	// Null takes the container from the path's extension.
	const char *format_name;
	bool hybrid;
};

constexpr file_output_kind muxer_kind = {"ffmpeg_muxer", "FileOutput", nullptr, false};
constexpr file_output_kind mp4_kind = {"mp4_output", "Mp4Output", "mp4", true};
constexpr file_output_kind mov_kind = {"mov_output", "MovOutput", "mov", true};
constexpr file_output_kind flv_kind = {"flv_output", "FlvOutput", "flv", false};

struct file_output {
	const file_output_kind *kind;
	vuk_output *output;
	std::thread start_thread;

	std::mutex mutex;
	media_file_writer writer;
	std::vector<media_stream> streams;
	std::string muxer_settings;
	vuk_data *settings = nullptr;
	bool capturing = false;
	run_stop_point stop_point;
	bool split = false;
	int64_t max_time_usec = 0;
	uint64_t max_size_bytes = 0;
	// The current file's first keyframe: its decode time dates the file's packets, its
	// presentation time measures the file's length.
	int64_t file_base_usec = 0;
	int64_t file_start_usec = 0;
	uint64_t bytes_of_closed_files = 0;
	// This run writes fragments and rewrites each finished file.
	bool rewrites = false;
	// Last, so that it is gone, with its follow-ups run, before the rest of the output.
	recording_finisher finisher;
};

void *file_output_create(const file_output_kind *kind, vuk_output *output)
{
	file_output *file = new file_output;
	file->kind = kind;
	file->output = output;
	signal_handler_add(vuk_output_get_signal_handler(output), "void file_changed(string next_file)");
	return file;
}

void join_start(file_output *file)
{
	if (file->start_thread.joinable() && file->start_thread.get_id() != std::this_thread::get_id())
		file->start_thread.join();
}

void file_output_destroy(void *data)
{
	file_output *file = static_cast<file_output *>(data);
	join_start(file);
	file->writer.close();
	vuk_data_release(file->settings);
	delete file;
}

// The recording plays but could not be rewritten: the stop tells the user, whatever ends the run.
void report_not_rewritten(file_output *file, const std::string &path)
{
	std::string message = plugin_text("Output.NotRewritten");
	const size_t marker = message.find("%1");
	if (marker != std::string::npos)
		message.replace(marker, 2, path);
	vuk_output_set_last_error(file->output, message.c_str());
}

// Queues the finished file's rewrite (none for an empty path), then what has to wait for it.
void finish_hybrid_file(file_output *file, const std::string &path, std::function<void()> then)
{
	file->finisher.finish(path, file->kind->format_name, [file, path, then = std::move(then)](bool rewritten) {
		if (!rewritten)
			report_not_rewritten(file, path);
		then();
	});
}

void end_run(file_output *file, int code)
{
	if (code == VUK_OUTPUT_NO_SPACE)
		vuk_output_set_last_error(file->output, plugin_text("Output.NoSpace"));
	if (code)
		vuk_output_signal_stop(file->output, code);
	else
		vuk_output_end_data_capture(file->output);
}

// Ends the run with the lock held on entry and released on return: the trailer first, then data
// capture, with the failure's code when there was one. A hybrid file is rewritten in between, on the
// finisher's thread; not on a full disk, where the copy could only fail.
void finish_run(file_output *file, std::unique_lock<std::mutex> &lock, int code)
{
	file->capturing = false;
	file->stop_point.reset();
	const int close_code = file->writer.close();
	if (!code)
		code = close_code;
	if (!file->rewrites) {
		lock.unlock();
		end_run(file, code);
		return;
	}
	finish_hybrid_file(file, code == VUK_OUTPUT_NO_SPACE ? std::string() : file->writer.path(),
			   [file, code] { end_run(file, code); });
	lock.unlock();
}

void fail_start(file_output *file, int code, const char *message_key)
{
	vuk_output_set_last_error(file->output, plugin_text(message_key));
	vuk_output_signal_stop(file->output, code);
}

void start_run(file_output *file)
{
	if (!vuk_output_can_begin_data_capture(file->output, 0))
		return;
	if (!vuk_output_initialize_encoders(file->output, 0)) {
		fail_start(file, VUK_OUTPUT_ERROR, "Output.EncodersFailed");
		return;
	}
	std::unique_lock lock(file->mutex);
	vuk_data_release(file->settings);
	file->settings = vuk_output_get_settings(file->output);
	vuk_data *settings = file->settings;
	const std::string path = vuk_data_get_string(settings, "path");
	file->muxer_settings = vuk_data_get_string(settings, "muxer_settings");
	file->rewrites = file->kind->hybrid && !muxer_settings_choose_movflags(file->muxer_settings);
	if (file->rewrites)
		file->muxer_settings = fragmented_muxer_settings(file->muxer_settings);
	else if (file->kind->hybrid)
		blog(LOG_WARNING,
		     "Custom muxer settings choose movflags: '%s' is written with them, not as a hybrid file",
		     path.c_str());
	file->split = vuk_data_get_bool(settings, "split_file");
	file->max_time_usec = vuk_data_get_int(settings, "max_time_sec") * 1000000;
	file->max_size_bytes = static_cast<uint64_t>(vuk_data_get_int(settings, "max_size_mb")) * 1024 * 1024;
	file->streams = describe_output_streams(file->output);
	file->file_base_usec = 0;
	file->file_start_usec = 0;
	file->bytes_of_closed_files = 0;
	file->stop_point.reset();
	const int code = file->writer.open(path, file->kind->format_name, file->muxer_settings, file->streams);
	if (code) {
		lock.unlock();
		fail_start(file, code, code == VUK_OUTPUT_NO_SPACE ? "Output.NoSpace" : "Output.BadPath");
		return;
	}
	file->capturing = true;
	lock.unlock();
	blog(LOG_INFO, "Writing file '%s'...", path.c_str());
	if (!vuk_output_begin_data_capture(file->output, 0)) {
		lock.lock();
		file->capturing = false;
		file->writer.close();
		lock.unlock();
		fail_start(file, VUK_OUTPUT_ERROR, "Output.EncodersFailed");
	}
}

bool file_output_start(void *data)
{
	file_output *file = static_cast<file_output *>(data);
	join_start(file);
	// Opening encoders and the file takes a while: the caller gets "start" or "stop" signals.
	file->start_thread = std::thread(start_run, file);
	return true;
}

void file_output_stop(void *data, uint64_t ts)
{
	file_output *file = static_cast<file_output *>(data);
	join_start(file);
	std::unique_lock lock(file->mutex);
	if (!file->capturing)
		return;
	if (ts)
		file->stop_point.ask(ts);
	else
		finish_run(file, lock, 0);
}

bool split_due(const file_output *file, const vuk_encoder_packet &packet, bool has_video)
{
	if (!file->split || (has_video && (packet.type != VUK_ENCODER_VIDEO || !packet.keyframe)))
		return false;
	// A keyframe is due by when it is shown: its decode time runs ahead of that by the reordering.
	if (file->max_time_usec && packet_presentation_usec(packet) - file->file_start_usec >= file->max_time_usec)
		return true;
	return file->max_size_bytes && file->writer.bytes_written() >= file->max_size_bytes;
}

// Closes the file and opens the next one dated from this packet; the new path, or empty on failure.
std::string split_file(file_output *file, const vuk_encoder_packet &packet, int &code)
{
	file->bytes_of_closed_files += file->writer.bytes_written();
	code = file->writer.close();
	if (code)
		return {};
	const std::string path = generate_file_path(file->settings);
	code = file->writer.open(path, file->kind->format_name, file->muxer_settings, file->streams);
	if (code)
		return {};
	file->file_base_usec = packet_stream_usec(packet);
	file->file_start_usec = packet_presentation_usec(packet);
	blog(LOG_INFO, "Writing file '%s'...", path.c_str());
	return path;
}

void announce_next_file(file_output *file, const std::string &path)
{
	calldata params;
	calldata_init(&params);
	calldata_set_string(&params, "next_file", path.c_str());
	signal_handler_signal(vuk_output_get_signal_handler(file->output), "file_changed", &params);
	calldata_free(&params);
}

void file_output_packet(void *data, vuk_encoder_packet *packet)
{
	file_output *file = static_cast<file_output *>(data);
	std::unique_lock lock(file->mutex);
	if (!file->capturing)
		return;
	// An encoder failed: what is written so far stays a readable file.
	if (!packet) {
		finish_run(file, lock, VUK_OUTPUT_ENCODE_ERROR);
		return;
	}
	if (file->stop_point.reached(*packet)) {
		finish_run(file, lock, 0);
		return;
	}
	const bool has_video = !file->streams.empty() && file->streams.front().type == VUK_ENCODER_VIDEO;
	std::string next_file;
	if (split_due(file, *packet, has_video)) {
		const std::string finished_file = file->writer.path();
		int code = 0;
		next_file = split_file(file, *packet, code);
		if (code) {
			finish_run(file, lock, code);
			return;
		}
		if (file->rewrites) {
			// Announced once the finished file is ordinary: the front end may open it at once.
			finish_hybrid_file(file, finished_file,
					   [file, next_file] { announce_next_file(file, next_file); });
			next_file.clear();
		}
	}
	const int code = file->writer.write(*packet, file->file_base_usec);
	if (code) {
		finish_run(file, lock, code);
		return;
	}
	lock.unlock();
	if (!next_file.empty())
		announce_next_file(file, next_file);
}

uint64_t file_output_total_bytes(void *data)
{
	file_output *file = static_cast<file_output *>(data);
	std::lock_guard lock(file->mutex);
	return file->bytes_of_closed_files + file->writer.bytes_written();
}

void file_output_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "path", "");
	vuk_data_set_default_string(settings, "muxer_settings", "");
	vuk_data_set_default_bool(settings, "split_file", false);
	vuk_data_set_default_int(settings, "max_time_sec", 0);
	vuk_data_set_default_int(settings, "max_size_mb", 0);
	vuk_data_set_default_bool(settings, "allow_spaces", true);
	vuk_data_set_default_bool(settings, "allow_overwrite", false);
}

vuk_properties *file_output_properties(void *)
{
	vuk_properties *props = vuk_properties_create();
	vuk_properties_add_path(props, "path", plugin_text("FilePath"), VUK_PATH_FILE_SAVE, nullptr, nullptr);
	vuk_properties_add_text(props, "muxer_settings", plugin_text("MuxerSettings"), VUK_TEXT_DEFAULT);
	return props;
}

void register_file_output(const file_output_kind &kind, void *(*create)(vuk_data *, vuk_output *))
{
	vuk_output_info info = {};
	info.id = kind.id;
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK | VUK_OUTPUT_CAN_PAUSE;
	info.type_data = const_cast<file_output_kind *>(&kind);
	info.get_name = [](void *type_data) {
		return plugin_text(static_cast<file_output_kind *>(type_data)->display_key);
	};
	info.create = create;
	info.destroy = file_output_destroy;
	info.start = file_output_start;
	info.stop = file_output_stop;
	info.encoded_packet = file_output_packet;
	info.get_defaults = file_output_defaults;
	info.get_properties = file_output_properties;
	info.get_total_bytes = file_output_total_bytes;
	info.supported_video_codecs = "h264;hevc;av1";
	info.supported_audio_codecs = "aac;opus";
	vuk_register_output(&info);
}

} // namespace

void register_file_outputs()
{
	register_file_output(muxer_kind,
			     [](vuk_data *, vuk_output *output) { return file_output_create(&muxer_kind, output); });
	register_file_output(mp4_kind,
			     [](vuk_data *, vuk_output *output) { return file_output_create(&mp4_kind, output); });
	register_file_output(mov_kind,
			     [](vuk_data *, vuk_output *output) { return file_output_create(&mov_kind, output); });
	register_file_output(flv_kind,
			     [](vuk_data *, vuk_output *output) { return file_output_create(&flv_kind, output); });
}
