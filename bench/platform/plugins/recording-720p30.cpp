// A 720p30 recording through the file output in real time: a 1280x720 NV12 test pattern and a tone
// encoded by "vuk_x264" ("veryfast", CBR 2500 kb/s) and "ffmpeg_aac" (160 kb/s) into an MP4 by
// "ffmpeg_muxer". Run on two cores (taskset -c 2,3). Reports the frames the video skipped for
// encoding lag (the count of "Video stopped, number of skipped frames due to encoding lag"), the
// frames the output dropped, the mix's lagged frames, the process's CPU seconds per second of video
// and how long the stop took.
#include "recording-run.hpp"

namespace {

constexpr uint32_t recording_width = 1280, recording_height = 720;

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
	const plugin_bench::pass_times times;
	plugin_bench::started_core core(ovi);
	if (!core.ready || !show_recording_picture(core)) {
		state.SkipWithError("the core, the back-end or the source modules did not start");
		return;
	}
	plugin_bench::recording_figures figures;
	if (!plugin_bench::record(state, core, ovi, 2500, seconds, figures))
		return;
	state.counters["video_frames"] = figures.video_frames;
	state.counters["skipped_for_encoding_lag"] = figures.skipped_for_encoding_lag;
	state.counters["output_frames"] = figures.output_frames;
	state.counters["output_dropped"] = figures.output_dropped;
	state.counters["mix_lagged"] = figures.mix_lagged;
	state.counters["cpu_s_per_video_s"] = figures.cpu_seconds / figures.video_seconds;
	state.counters["cpu_cores_busy"] = figures.cpu_seconds / figures.wall_seconds;
	state.counters["stop_s"] = figures.stop_seconds;
	state.counters["file_mib"] = figures.file_mib;
}
BENCHMARK(BM_Record720p30ThroughTheFileOutput)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
