// The program idle with a 1080p30 scene of a few sources in its preview: nothing records or
// streams, and a display on an X11 window of 1280x720 draws the main mix's picture scaled to fit,
// as the main window's preview does (30 s). Needs an X server (DISPLAY, e.g. Xvfb). Beside it the
// same program without a display. Reports the process's CPU seconds per second (goal: under one
// core with the preview) and per frame drawn; the graphics thread's per-pass times (render_video,
// render_displays and their parts) are logged at the end of each.
#include "few-sources-scene.hpp"
#include "idle-run.hpp"

#include "bench/support/bench-runner.hpp"

#include <cstdio>
#include <optional>

namespace {

using plugin_bench::count_main_frame;
using plugin_bench::frame_counter;
using plugin_bench::measure_idle;
using plugin_bench::preview_window;

// CPU seconds per second with the preview and without it, once each case ran.
std::optional<double> idle_cpu_per_second[2];

void BM_IdleWith1080p30SceneInThePreview(benchmark::State &state)
{
	const preview_window window;
	if (!plugin_bench::preview_window_shown(state, window))
		return;
	plugin_bench::few_sources_program program(state);
	if (program.scene)
		plugin_bench::measure_idle_in_the_preview(state, window, idle_cpu_per_second[0]);
}
BENCHMARK(BM_IdleWith1080p30SceneInThePreview)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The baseline: the same program with no display, so that what the preview adds shows beside it.
void BM_IdleWith1080p30SceneAndNoPreview(benchmark::State &state)
{
	plugin_bench::few_sources_program program(state);
	if (!program.scene)
		return;
	frame_counter frames;
	vuk_add_main_rendered_callback(count_main_frame, &frames);
	measure_idle(state, frames, idle_cpu_per_second[1]);
	vuk_remove_main_rendered_callback(count_main_frame, &frames);
}
BENCHMARK(BM_IdleWith1080p30SceneAndNoPreview)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool idle_preview_figures = vuk_bench::after_run([] {
	if (idle_cpu_per_second[0] && idle_cpu_per_second[1] && *idle_cpu_per_second[1] > 0)
		std::printf("idle 1080p30 CPU per second with the preview / without: %.3f (%.2f s against %.2f s; "
			    "goal under 1 s with the preview)\n",
			    *idle_cpu_per_second[0] / *idle_cpu_per_second[1], *idle_cpu_per_second[0],
			    *idle_cpu_per_second[1]);
});
