// Screen capture of a moving display (moving-display.hpp): the "xshm_input" source of the whole
// 1920x1080 screen, pointer drawn, on a 1080p canvas recorded in real time through "vuk_x264"
// ("veryfast", CBR 6000 kb/s) for 30 s; beside it the ffmpeg program's x11grab of the same display
// encoded with the same x264 and AAC settings. Run on four cores (taskset), the display on others
// (VUK_BENCH_DISPLAY_CPUS). Reports the lagged frames (goal at most 0.5 %), the distinct pictures of
// both files, the CPU seconds per second of video of both and their ratio (goal 1.2).
#include "moving-display.hpp"
#include "moving-scene.hpp"

#include "bench/support/bench-runner.hpp"

#include <cstdio>
#include <optional>

namespace {

constexpr unsigned capture_seconds = 30;

std::optional<plugin_bench::moving_figures> captured, grabbed;

vuk_scene *build_screen_capture_scene(plugin_bench::started_core &core)
{
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "monitor_id", "screen");
	vuk_data_set_bool(settings, "show_cursor", true);
	vuk_source *screen = core.source("xshm_input", "Screen", settings);
	vuk_data_release(settings);
	if (!screen)
		return nullptr;
	vuk_scene *scene = vuk_scene_create("Screen");
	vuk_scene_add(scene, screen);
	vuk_set_output_source(0, vuk_scene_get_source(scene));
	return scene;
}

// The display, with DISPLAY naming it while the case runs, so the capture module registers.
class display_for_the_case {
      public:
	explicit display_for_the_case(benchmark::State &state)
	{
		if (display.name.empty()) {
			state.SkipWithError("Xvfb or the ffplay program is missing, or the display did not play");
			return;
		}
		if (const char *before = getenv("DISPLAY"))
			saved = before;
		setenv("DISPLAY", display.name.c_str(), 1);
	}
	~display_for_the_case()
	{
		if (saved)
			setenv("DISPLAY", saved->c_str(), 1);
		else
			unsetenv("DISPLAY");
	}
	display_for_the_case(const display_for_the_case &) = delete;
	display_for_the_case &operator=(const display_for_the_case &) = delete;

	bool ready() const { return !display.name.empty(); }
	const std::string &name() const { return display.name; }

      private:
	plugin_bench::moving_display display;
	std::optional<std::string> saved;
};

void BM_RecordScreenCapture(benchmark::State &state)
{
	const display_for_the_case display(state);
	if (!display.ready())
		return;
	plugin_bench::moving_scene_program program(state, 1080, build_screen_capture_scene);
	if (!program.scene)
		return;
	// The painter changes the screen at every frame of its 30.
	captured = plugin_bench::record_moving(state, program, capture_seconds, "vuk-screen-capture-");
}
BENCHMARK(BM_RecordScreenCapture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The ffmpeg program's x11grab of the same display (its pointer drawn too) and encode.
void BM_FfmpegGrabsTheScreen(benchmark::State &state)
{
	const display_for_the_case display(state);
	if (!display.ready())
		return;
	const std::filesystem::path file =
		std::filesystem::temp_directory_path() / ("vuk-screen-grab-" + std::to_string(getpid()) + ".mp4");
	std::optional<double> cpu;
	for (auto _ : state)
		cpu = plugin_bench::run_ffmpeg("-f x11grab -framerate 30 -video_size 1920x1080 -i " + display.name() +
					       plugin_bench::baseline_silence_input + " -t " +
					       std::to_string(capture_seconds) +
					       plugin_bench::baseline_encoder_arguments + file.string());
	const std::optional<long> distinct = plugin_bench::distinct_pictures_then_remove(file);
	if (!cpu) {
		state.SkipWithError("the ffmpeg program failed");
		return;
	}
	plugin_bench::moving_figures &kept = grabbed.emplace();
	kept.cpu_per_video_second = *cpu / capture_seconds;
	kept.distinct = distinct.value_or(-1);
	kept.source_distinct = long(capture_seconds) * plugin_bench::moving_fps;
	state.counters["distinct_pictures"] = double(kept.distinct);
	state.counters["cpu_s_per_video_s"] = kept.cpu_per_video_second;
}
BENCHMARK(BM_FfmpegGrabsTheScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

[[maybe_unused]] const bool screen_capture_recording_figures = vuk_bench::after_run([] {
	if (!captured)
		return;
	std::printf("screen capture 1080p: lagged %.2f %% (goal 0.5), distinct pictures %ld of %ld frames, "
		    "CPU per second of video %.2f s",
		    captured->lagged_percent, captured->distinct, captured->source_distinct,
		    captured->cpu_per_video_second);
	if (grabbed && grabbed->cpu_per_video_second > 0)
		std::printf(" against x11grab's %.2f s (its distinct pictures %ld of %ld): %.3f (goal 1.2)",
			    grabbed->cpu_per_video_second, grabbed->distinct, grabbed->source_distinct,
			    captured->cpu_per_video_second / grabbed->cpu_per_video_second);
	std::printf("\n");
});
