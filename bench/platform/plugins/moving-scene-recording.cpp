// The moving scene (moving-scene.hpp) recorded in real time through "vuk_x264" ("veryfast", CBR
// 6000 kb/s), "ffmpeg_aac" and "ffmpeg_muxer" for 60 s, at 1080p output and at 720p output scaled
// from the 1080p canvas; beside each, the ffmpeg program decoding the same file, drawing the same
// text and box (and scaling) and encoding 60 s with the same x264 settings. Run on four cores
// (taskset). Reports the lagged frames (goal at most 0.5 %), the recording's distinct pictures
// against the source's (goal within 1 %), the CPU seconds per second of video of both and their
// ratio (goal 1.3).
#include "moving-scene.hpp"

#include "bench/support/bench-runner.hpp"

#include "media-io/video-io.h"
#include "vuk-video.h"

#include <cstdio>
#include <map>

namespace {

constexpr unsigned recorded_seconds = 60;

struct moving_figures {
	double cpu_per_video_second = 0;
	double lagged_percent = 0;
	long distinct = 0;
	long source_distinct = 0;
};
std::map<int, moving_figures> recorded;
std::map<int, double> baseline_cpu_per_video_second;

void BM_RecordMovingScene(benchmark::State &state)
{
	const int height = int(state.range(0));
	plugin_bench::moving_scene_program program(state, uint32_t(height));
	if (!program.scene)
		return;
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / ("vuk-moving-recording-" + std::to_string(getpid()) + ".mp4");
	plugin_bench::recording_figures figures;
	const bool done =
		plugin_bench::record(state, program.core, program.ovi, 6000, recorded_seconds, figures, &file);
	const std::optional<long> distinct = done ? plugin_bench::distinct_pictures(file) : std::nullopt;
	std::error_code ignored;
	std::filesystem::remove(file, ignored);
	if (!done)
		return;
	moving_figures &kept = recorded[height];
	kept.cpu_per_video_second = figures.cpu_seconds / figures.video_seconds;
	kept.lagged_percent = figures.video_frames ? 100.0 * figures.mix_lagged / figures.video_frames : 0.0;
	kept.distinct = distinct.value_or(-1);
	// Every frame of the test picture differs from the one before it.
	kept.source_distinct = long(figures.video_seconds * plugin_bench::moving_fps + 0.5);
	state.counters["output_frames"] = figures.output_frames;
	state.counters["mix_lagged"] = figures.mix_lagged;
	state.counters["lagged_percent"] = kept.lagged_percent;
	state.counters["distinct_pictures"] = double(kept.distinct);
	state.counters["source_pictures"] = double(kept.source_distinct);
	state.counters["cpu_s_per_video_s"] = kept.cpu_per_video_second;
}
BENCHMARK(BM_RecordMovingScene)->Arg(1080)->Arg(720)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The ffmpeg program's decode, overlay and encode of as many seconds of the same file.
void BM_FfmpegRecordsTheMovingScene(benchmark::State &state)
{
	const int height = int(state.range(0));
	const std::optional<std::filesystem::path> source = plugin_bench::moving_source_file();
	if (!source) {
		state.SkipWithError("the ffmpeg program is missing");
		return;
	}
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / ("vuk-moving-baseline-" + std::to_string(getpid()) + ".mp4");
	std::optional<double> cpu;
	for (auto _ : state)
		cpu = plugin_bench::run_ffmpeg(
			"-stream_loop -1 -i " + source->string() + " -t " + std::to_string(recorded_seconds) +
			" -vf \"" + plugin_bench::baseline_filters(height) +
			"\" -c:v libx264 -preset veryfast -b:v 6000k -maxrate 6000k -bufsize 6000k -x264-params "
			"filler=1 -g 60 -pix_fmt nv12 -an " +
			file.string());
	std::error_code ignored;
	std::filesystem::remove(file, ignored);
	if (!cpu) {
		state.SkipWithError("the ffmpeg program failed");
		return;
	}
	baseline_cpu_per_video_second[height] = *cpu / recorded_seconds;
	state.counters["cpu_s_per_video_s"] = *cpu / recorded_seconds;
}
BENCHMARK(BM_FfmpegRecordsTheMovingScene)->Arg(1080)->Arg(720)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool moving_scene_recording_figures = vuk_bench::after_run([] {
	for (const auto &[height, figures] : recorded) {
		const auto baseline = baseline_cpu_per_video_second.find(height);
		std::printf("moving scene %dp: lagged %.2f %% (goal 0.5), distinct pictures %ld of the source's %ld "
			    "(goal within 1 %%), CPU per second of video %.2f s",
			    height, figures.lagged_percent, figures.distinct, figures.source_distinct,
			    figures.cpu_per_video_second);
		if (baseline != baseline_cpu_per_video_second.end() && baseline->second > 0)
			std::printf(" against ffmpeg's %.2f s: %.3f (goal 1.3)", baseline->second,
				    figures.cpu_per_video_second / baseline->second);
		std::printf("\n");
	}
});
