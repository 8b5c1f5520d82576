// "ffmpeg_output": records the raw programme itself, with the libavcodec encoders and the container
// its settings name (the lossless AVI of UT Video and PCM, or any custom format, codec and address).
#include "raw-media-recorder.hpp"
#include "stream-address.hpp"
#include "stream-outputs.hpp"
#include "support/module-locale.hpp"

#include <atomic>
#include <bit>
#include <thread>

namespace {

// Passes raw video frames and audio blocks to a raw_media_recorder and tells the core how the run
// starts, fails and ends. Start launches start_run on its own thread, which reads the settings,
// opens the recorder, sets the conversions it asks for and then begins data capture. The capturing
// flag gates the frame callbacks, and whichever of stop and fail_run turns it from true to false
// closes the recorder and reports the end. Start, stop and destroy join an earlier start thread
// before they touch the recorder, unless they run on that thread themselves.
struct ffmpeg_output {
	vuk_output *output;
	std::thread start_thread;
	raw_media_recorder recorder;
	std::atomic<bool> capturing{false};
	size_t mixers = 0;
};

recorder_settings read_settings(vuk_output *output, size_t mixers)
{
	vuk_data *settings = vuk_output_get_settings(output);
	recorder_settings read;
	read.url = vuk_data_get_string(settings, "url");
	read.format_name = vuk_data_get_string(settings, "format_name");
	read.muxer_settings = vuk_data_get_string(settings, "muxer_settings");
	read.video_encoder = vuk_data_get_string(settings, "video_encoder");
	read.video_settings = vuk_data_get_string(settings, "video_settings");
	read.audio_encoder = vuk_data_get_string(settings, "audio_encoder");
	read.audio_settings = vuk_data_get_string(settings, "audio_settings");
	read.video_encoder_id = static_cast<int>(vuk_data_get_int(settings, "video_encoder_id"));
	read.audio_encoder_id = static_cast<int>(vuk_data_get_int(settings, "audio_encoder_id"));
	read.gop_size = static_cast<int>(vuk_data_get_int(settings, "gop_size"));
	read.video_bitrate_kbps = vuk_data_get_int(settings, "video_bitrate");
	read.audio_bitrate_kbps = vuk_data_get_int(settings, "audio_bitrate");
	const int64_t scale_width = vuk_data_get_int(settings, "scale_width");
	const int64_t scale_height = vuk_data_get_int(settings, "scale_height");
	vuk_data_release(settings);

	video_t *video = vuk_output_video(output);
	const video_output_info *info = video_output_get_info(video);
	// Scaling needs both sizes: 1280 by 0 keeps the video's own width and height.
	const bool scaled = scale_width > 0 && scale_height > 0;
	read.width = scaled ? static_cast<uint32_t>(scale_width) : info->width;
	read.height = scaled ? static_cast<uint32_t>(scale_height) : info->height;
	read.format = info->format;
	read.fps_num = info->fps_num;
	read.fps_den = info->fps_den;
	read.colorspace = info->colorspace;
	read.range = info->range;
	audio_t *audio = vuk_output_audio(output);
	read.sample_rate = audio_output_get_sample_rate(audio);
	read.channels = static_cast<uint32_t>(audio_output_get_channels(audio));
	// One track for each set bit: mixers 0b101 gives two. With no bit set there is still one,
	// which matches the track 0 that the audio callback then uses.
	read.audio_tracks = mixers ? static_cast<size_t>(std::popcount(mixers)) : 1;
	return read;
}

void fail_start(ffmpeg_output *ffmpeg, int code)
{
	// Codes other than these two show the bad-path text, but the code itself reaches the core
	// unchanged.
	const char *key = code == VUK_OUTPUT_UNSUPPORTED ? "Output.CodecFailed"
			  : code == VUK_OUTPUT_NO_SPACE  ? "Output.NoSpace"
							 : "Output.BadPath";
	// The text goes in before the signal, so it is there for whoever handles the stop.
	vuk_output_set_last_error(ffmpeg->output, plugin_text(key));
	vuk_output_signal_stop(ffmpeg->output, code);
}

void start_run(ffmpeg_output *ffmpeg)
{
	if (!vuk_output_can_begin_data_capture(ffmpeg->output, 0))
		return;
	ffmpeg->mixers = vuk_output_get_mixers(ffmpeg->output);
	const recorder_settings settings = read_settings(ffmpeg->output, ffmpeg->mixers);
	if (settings.url.empty()) {
		fail_start(ffmpeg, VUK_OUTPUT_BAD_PATH);
		return;
	}
	if (const int code = ffmpeg->recorder.open(settings)) {
		fail_start(ffmpeg, code);
		return;
	}
	// The conversions are set before capture begins, so that the first frames already come in the
	// form the recorder asked for.
	const video_scale_request video = ffmpeg->recorder.video_request();
	const audio_convert_request audio = ffmpeg->recorder.audio_request();
	vuk_output_set_video_conversion(ffmpeg->output, &video);
	vuk_output_set_audio_conversion(ffmpeg->output, &audio);
	// Set before capture begins: frames may arrive before that call returns, and the callbacks
	// drop them while this is false. The store also publishes mixers, a plain field, to the audio
	// callback.
	ffmpeg->capturing = true;
	blog(LOG_INFO, "Writing to '%s'...", address_for_log(settings.url).c_str());
	if (!vuk_output_begin_data_capture(ffmpeg->output, 0)) {
		ffmpeg->capturing = false;
		ffmpeg->recorder.close();
		vuk_output_set_last_error(ffmpeg->output, plugin_text("Output.EncodersFailed"));
		vuk_output_signal_stop(ffmpeg->output, VUK_OUTPUT_ERROR);
	}
}

void join_start(ffmpeg_output *ffmpeg)
{
	// A thread cannot join itself, so the start thread passes through here if one of its own
	// signals leads it back to stop or destroy.
	if (ffmpeg->start_thread.joinable() && ffmpeg->start_thread.get_id() != std::this_thread::get_id())
		ffmpeg->start_thread.join();
}

// The first failure ends the run; what was written stays a readable file.
void fail_run(ffmpeg_output *ffmpeg, int code)
{
	// The exchange lets one caller through: if a video and an audio write fail together, or a
	// failure meets a stop, the recorder is closed and the end reported once.
	if (!ffmpeg->capturing.exchange(false))
		return;
	ffmpeg->recorder.close();
	vuk_output_signal_stop(ffmpeg->output, code);
}

bool ffmpeg_output_start(void *data)
{
	ffmpeg_output *ffmpeg = static_cast<ffmpeg_output *>(data);
	// A finished thread stays joinable until joined, and assigning over a joinable std::thread
	// ends the process.
	join_start(ffmpeg);
	// Opening the encoders and the file takes a while: the caller gets "start" or "stop".
	ffmpeg->start_thread = std::thread(start_run, ffmpeg);
	// True says only that the thread runs; a failed open arrives later as a stop signal.
	return true;
}

void ffmpeg_output_stop(void *data, uint64_t)
{
	ffmpeg_output *ffmpeg = static_cast<ffmpeg_output *>(data);
	// A stop during opening waits here, so the flag read next is the one start_run left behind.
	join_start(ffmpeg);
	if (!ffmpeg->capturing.exchange(false)) {
		// Nothing runs to report the stop: the core waits for one.
		vuk_output_end_data_capture(ffmpeg->output);
		return;
	}
	// Closing can fail too, and its code then takes the place of a normal end.
	if (const int code = ffmpeg->recorder.close())
		vuk_output_signal_stop(ffmpeg->output, code);
	else
		vuk_output_end_data_capture(ffmpeg->output);
}

void ffmpeg_output_video(void *data, video_data *frame)
{
	ffmpeg_output *ffmpeg = static_cast<ffmpeg_output *>(data);
	if (!ffmpeg->capturing)
		return;
	if (const int code = ffmpeg->recorder.write_video(*frame))
		fail_run(ffmpeg, code);
}

void ffmpeg_output_audio(void *data, size_t mix, audio_data *frames)
{
	ffmpeg_output *ffmpeg = static_cast<ffmpeg_output *>(data);
	if (!ffmpeg->capturing)
		return;
	// Tracks follow the mixes in order: the mix's place among the chosen ones.
	const size_t below = ffmpeg->mixers & ((size_t(1) << mix) - 1);
	// With mixers 0b1010, mix 3 masks with 0b111, leaves 0b0010 and gets track 1; mix 1 leaves
	// nothing and gets track 0.
	const size_t track = ffmpeg->mixers ? static_cast<size_t>(std::popcount(below)) : 0;
	if (const int code = ffmpeg->recorder.write_audio(track, *frames))
		fail_run(ffmpeg, code);
}

void ffmpeg_output_destroy(void *data)
{
	ffmpeg_output *ffmpeg = static_cast<ffmpeg_output *>(data);
	join_start(ffmpeg);
	// Runs also after a recorder that was already closed or never opened, so close must bear being
	// called again.
	ffmpeg->recorder.close();
	delete ffmpeg;
}

} // namespace

void register_ffmpeg_output()
{
	vuk_output_info info = {};
	info.id = "ffmpeg_output";
	info.flags = VUK_OUTPUT_AV | VUK_OUTPUT_MULTI_TRACK;
	info.get_name = [](void *) { return plugin_text("FFmpegOutput"); };
	// The initialisers follow the order of the struct's fields, so a new field needs its place
	// here as well.
	info.create = [](vuk_data *, vuk_output *output) -> void * { return new ffmpeg_output{output, {}, {}, {}, 0}; };
	info.destroy = ffmpeg_output_destroy;
	info.start = ffmpeg_output_start;
	info.stop = ffmpeg_output_stop;
	info.raw_video = ffmpeg_output_video;
	info.raw_audio2 = ffmpeg_output_audio;
	info.get_total_bytes = [](void *data) { return static_cast<ffmpeg_output *>(data)->recorder.bytes_written(); };
	vuk_register_output(&info);
}
