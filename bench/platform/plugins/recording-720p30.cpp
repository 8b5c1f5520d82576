// A 720p30 recording through the file output in real time: a 1280x720 NV12 test pattern and a tone
// encoded by "vuk_x264" ("veryfast", CBR 2500 kb/s) and "ffmpeg_aac" (160 kb/s) into an MP4 by
// "ffmpeg_muxer". Run on two cores (taskset -c 2,3). Reports the frames the video skipped for
// encoding lag (the count of "Video stopped, number of skipped frames due to encoding lag"), the
// frames the output dropped, the mix's lagged frames, the process's CPU seconds per second of video
// and how long the stop took.
#include "plugin-bench-core.hpp"

#include "util/calldata.h"
#include "util/signal.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

constexpr uint32_t recording_width = 1280, recording_height = 720;

// The output's "activate" and "stop", waited for with a long deadline.
struct recording_signals {
	std::mutex mutex;
	std::condition_variable changed;
	bool active = false;
	bool stopped = false;
	long long stop_code = 0;

	static void on_activate(void *data, calldata *)
	{
		auto *self = static_cast<recording_signals *>(data);
		std::lock_guard lock(self->mutex);
		self->active = true;
		self->changed.notify_all();
	}
	static void on_stop(void *data, calldata *params)
	{
		auto *self = static_cast<recording_signals *>(data);
		std::lock_guard lock(self->mutex);
		self->stopped = true;
		self->stop_code = calldata_int(params, "code");
		self->changed.notify_all();
	}
	bool wait_for(const bool &flag)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(60), [&] { return flag || stopped; }) && flag;
	}
};

double process_cpu_seconds()
{
	rusage usage = {};
	getrusage(RUSAGE_SELF, &usage);
	return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

vuk_encoder *recording_video_encoder()
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "rate_control", "CBR");
	vuk_data_set_int(settings, "bitrate", 2500);
	vuk_data_set_int(settings, "keyint_sec", 2);
	vuk_data_set_string(settings, "preset", "veryfast");
	vuk_encoder *encoder = vuk_video_encoder_create("vuk_x264", "video", settings, nullptr);
	vuk_data_release(settings);
	return encoder;
}

vuk_encoder *recording_audio_encoder()
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "bitrate", 160);
	vuk_encoder *encoder = vuk_audio_encoder_create("ffmpeg_aac", "audio", settings, 0, nullptr);
	vuk_data_release(settings);
	return encoder;
}

// The pattern on channel 0 and the tone on channel 1; false when a type is missing.
bool show_recording_picture(plugin_bench::started_core &core)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_int(settings, "format", VIDEO_FORMAT_NV12);
	vuk_data_set_int(settings, "width", recording_width);
	vuk_data_set_int(settings, "height", recording_height);
	vuk_source *pattern = core.source("test_pattern_source", "Pattern", settings);
	vuk_data_release(settings);
	vuk_source *tone = core.source("tone_source", "Tone", nullptr);
	if (!pattern || !tone)
		return false;
	vuk_set_output_source(0, pattern);
	vuk_set_output_source(1, tone);
	return true;
}

void BM_Record720p30ThroughTheFileOutput(benchmark::State &state)
{
	const auto seconds = static_cast<unsigned>(state.range(0));
	vuk_video_info ovi = vuk_test::hd_to_720p_video_info("libvuk-opengl", VIDEO_FORMAT_NV12);
	ovi.base_width = recording_width;
	ovi.base_height = recording_height;
	plugin_bench::started_core core(ovi);
	if (!core.ready || !show_recording_picture(core)) {
		state.SkipWithError("the core, the back-end or the source modules did not start");
		return;
	}
	vuk_encoder *video = recording_video_encoder();
	vuk_encoder *audio = recording_audio_encoder();
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / ("vuk-recording-bench-" + std::to_string(getpid()) + ".mp4");
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "path", file.c_str());
	vuk_output *output = vuk_output_create("ffmpeg_muxer", "recording", settings, nullptr);
	vuk_data_release(settings);
	for (vuk_encoder *encoder : {video, audio})
		if (encoder)
			core.encoders.push_back(encoder);
	if (output)
		core.outputs.push_back(output);
	if (!video || !audio || !output) {
		state.SkipWithError("the encoder or output modules did not load");
		return;
	}
	vuk_encoder_set_video(video, vuk_get_video());
	vuk_encoder_set_audio(audio, vuk_get_audio());
	vuk_output_set_video_encoder(output, video);
	vuk_output_set_audio_encoder(output, audio, 0);
	recording_signals signals;
	signal_handler *handler = vuk_output_get_signal_handler(output);
	signal_handler_connect(handler, "activate", recording_signals::on_activate, &signals);
	signal_handler_connect(handler, "stop", recording_signals::on_stop, &signals);

	// Counted from the start, so the encoders' opening is in the CPU time.
	const uint32_t lagged_before = vuk_get_lagged_frames();
	const double cpu_before = process_cpu_seconds();
	const auto wall_before = std::chrono::steady_clock::now();
	if (!vuk_output_start(output) || !signals.wait_for(signals.active)) {
		state.SkipWithError("the recording did not start");
		return;
	}
	for (auto _ : state)
		sleep(seconds);
	const auto stop_called = std::chrono::steady_clock::now();
	vuk_output_stop(output);
	const bool stopped = signals.wait_for(signals.stopped);
	const auto stop_ended = std::chrono::steady_clock::now();
	const double wall = std::chrono::duration<double>(stop_ended - wall_before).count();
	const double cpu = process_cpu_seconds() - cpu_before;
	const uint32_t skipped = video_output_get_skipped_frames(vuk_get_video());
	const uint32_t video_frames = video_output_get_total_frames(vuk_get_video());
	signal_handler_disconnect(handler, "activate", recording_signals::on_activate, &signals);
	signal_handler_disconnect(handler, "stop", recording_signals::on_stop, &signals);
	if (!stopped || signals.stop_code != 0)
		state.SkipWithError("the recording did not stop cleanly");

	const int output_frames = vuk_output_get_total_frames(output);
	const double video_seconds = output_frames > 0 ? output_frames * double(ovi.fps_den) / ovi.fps_num : 1.0;
	state.counters["video_frames"] = video_frames;
	state.counters["skipped_for_encoding_lag"] = skipped;
	state.counters["output_frames"] = output_frames;
	state.counters["output_dropped"] = vuk_output_get_frames_dropped(output);
	state.counters["mix_lagged"] = vuk_get_lagged_frames() - lagged_before;
	state.counters["cpu_s_per_video_s"] = cpu / video_seconds;
	state.counters["cpu_cores_busy"] = cpu / wall;
	// Long when the encoders fell behind and the output drains what they still hold.
	state.counters["stop_s"] = std::chrono::duration<double>(stop_ended - stop_called).count();
	state.counters["file_mib"] = static_cast<double>(vuk_output_get_total_bytes(output)) / (1024.0 * 1024.0);
	std::error_code ignored;
	std::filesystem::remove(file, ignored);
}
BENCHMARK(BM_Record720p30ThroughTheFileOutput)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
