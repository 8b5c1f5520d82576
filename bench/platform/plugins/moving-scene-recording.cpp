// The moving scene (moving-scene.hpp) recorded in real time through "vuk_x264" ("veryfast", CBR
// 6000 kb/s), "ffmpeg_aac" and "ffmpeg_muxer" for 60 s, at 1080p output and at 720p output scaled
// from the 1080p canvas; beside each, the ffmpeg program decoding the same file, drawing the same
// text and box (and scaling) and encoding 60 s with the same x264 and AAC settings. Run on four cores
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

std::map<int, plugin_bench::moving_figures> recorded;
std::map<int, double> baseline_cpu_per_video_second;

void BM_RecordMovingScene(benchmark::State &state)
{
	const int height = int(state.range(0));
	plugin_bench::moving_scene_program program(state, uint32_t(height));
	if (!program.scene)
		return;
	if (const auto figures = plugin_bench::record_moving(state, program, recorded_seconds, "vuk-moving-recording-"))
		recorded[height] = *figures;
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
			"-stream_loop -1 -i " + source->string() + plugin_bench::baseline_tone_input + " -t " +
			std::to_string(recorded_seconds) + " -vf \"" + plugin_bench::baseline_filters(height) + "\"" +
			plugin_bench::baseline_encoder_arguments + file.string());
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
