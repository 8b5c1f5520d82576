// The program idle with the moving scene (moving-scene.hpp), nothing recording, 30 s each: with
// nothing receiving the main mix (no output, no view), with the mix received but not shown, and
// with a display on an X11 window of 1280x720 showing it as the preview does (needs DISPLAY, e.g.
// Xvfb). Beside them the ffmpeg program decoding the same file in real time, the sources' own
// share. Reports the CPU seconds per second of each, what the idle program spends beyond the
// decode (goal 0.05) and what the preview adds to the mix (goal 0.2).
#include "idle-run.hpp"
#include "moving-scene.hpp"

#include "bench/support/bench-runner.hpp"

#include <cstdio>
#include <optional>

namespace {

using plugin_bench::frame_counter;
using plugin_bench::measure_idle;

constexpr unsigned idle_seconds = 30;

std::optional<double> nothing_receiving, mixed_unseen, in_the_preview, decode_alone;

void BM_IdleMovingSceneWithNothingReceivingTheMix(benchmark::State &state)
{
	plugin_bench::moving_scene_program program(state, 1080);
	if (!program.scene)
		return;
	frame_counter frames;
	measure_idle(state, frames, nothing_receiving, false);
}
BENCHMARK(BM_IdleMovingSceneWithNothingReceivingTheMix)
	->Arg(idle_seconds)
	->Iterations(1)
	->Unit(benchmark::kSecond)
	->UseRealTime();

void BM_IdleMovingSceneMixedButNotShown(benchmark::State &state)
{
	plugin_bench::moving_scene_program program(state, 1080);
	if (!program.scene)
		return;
	frame_counter frames;
	vuk_add_main_rendered_callback(plugin_bench::count_main_frame, &frames);
	measure_idle(state, frames, mixed_unseen);
	vuk_remove_main_rendered_callback(plugin_bench::count_main_frame, &frames);
}
BENCHMARK(BM_IdleMovingSceneMixedButNotShown)
	->Arg(idle_seconds)
	->Iterations(1)
	->Unit(benchmark::kSecond)
	->UseRealTime();

void BM_IdleMovingSceneInThePreview(benchmark::State &state)
{
	const plugin_bench::preview_window window;
	if (!plugin_bench::preview_window_shown(state, window))
		return;
	plugin_bench::moving_scene_program program(state, 1080);
	if (program.scene)
		plugin_bench::measure_idle_in_the_preview(state, window, in_the_preview);
}
BENCHMARK(BM_IdleMovingSceneInThePreview)->Arg(idle_seconds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The sources' own share: the same file decoded in real time by the ffmpeg program.
void BM_FfmpegDecodesTheMovingSourceInRealTime(benchmark::State &state)
{
	const std::optional<std::filesystem::path> source = plugin_bench::moving_source_file();
	if (!source) {
		state.SkipWithError("the ffmpeg program is missing");
		return;
	}
	std::optional<double> cpu;
	for (auto _ : state)
		cpu = plugin_bench::run_ffmpeg("-re -stream_loop -1 -i " + source->string() + " -t " +
					       std::to_string(idle_seconds) + " -an -f null -");
	if (!cpu) {
		state.SkipWithError("the ffmpeg program failed");
		return;
	}
	decode_alone = *cpu / idle_seconds;
	state.counters["cpu_s_per_s"] = *decode_alone;
}
BENCHMARK(BM_FfmpegDecodesTheMovingSourceInRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool moving_scene_idle_figures = vuk_bench::after_run([] {
	if (nothing_receiving && decode_alone)
		std::printf("idle moving scene, nothing receiving the mix: %.3f CPU s/s, %.3f beyond ffmpeg's decode "
			    "(%.3f; goal 0.05)\n",
			    *nothing_receiving, *nothing_receiving - *decode_alone, *decode_alone);
	if (in_the_preview && mixed_unseen)
		std::printf("idle moving scene in the preview: %.3f CPU s/s, %.3f beyond the mix alone (%.3f; goal "
			    "0.2)\n",
			    *in_the_preview, *in_the_preview - *mixed_unseen, *mixed_unseen);
});
