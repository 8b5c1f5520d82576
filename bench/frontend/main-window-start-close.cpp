// The main window's start to "==== Startup complete", its close to the end of the program's
// teardown (no output active), both with a fresh configuration and the run directory's modules
// (the stand-in sources, transitions, encoders, outputs and services), and a profile switch without
// reset. Targets: 1 s, 1 s and 100 ms. Meant to run under xvfb-run;
// without a display it runs offscreen.
#include "bench/frontend/bench-program.hpp"

#include "libvuk/vuk-encoder.h"
#include "main-window/vuk-basic.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

namespace {

// Notes when the start-up's last line is logged; everything else is dropped.
bench_clock::time_point startup_complete;
void note_startup_complete(int, const char *format, va_list args, void *)
{
	char line[128];
	vsnprintf(line, sizeof(line), format, args);
	if (strncmp(line, "==== Startup complete", 21) == 0)
		startup_complete = bench_clock::now();
}

void BM_start_to_startup_complete(benchmark::State &state)
{
	// Another file's application goes before anything is timed.
	vuk_bench::release_held_application();
	for (auto _ : state) {
		vuk_bench::FreshConfigFolder config("vuk-main-window-bench");
		const auto start = bench_clock::now();
		auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::when_present);
		app->AppInit();
		base_set_log_handler(note_startup_complete, nullptr);
		app->VUKInit();
		state.SetIterationTime(std::chrono::duration<double>(startup_complete - start).count());
		const bool modules_loaded = vuk_encoder_get_display_name("vuk_x264") != nullptr;
		app.reset();
		base_set_log_handler(nullptr, nullptr);
		// A start without the stand-in modules is quicker and would measure the wrong thing.
		if (!modules_loaded) {
			state.SkipWithError("the run directory holds no media-encoders module");
			break;
		}
	}
}

void BM_close_to_exit(benchmark::State &state)
{
	// Another file's application goes before anything is timed.
	vuk_bench::release_held_application();
	for (auto _ : state) {
		vuk_bench::FreshConfigFolder config("vuk-main-window-bench");
		auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::when_present);
		app->AppInit();
		base_set_log_handler(note_startup_complete, nullptr);
		app->VUKInit();
		bench_clock::time_point start;
		QTimer::singleShot(0, app.get(), [&]() {
			start = bench_clock::now();
			app->GetMainWindow()->close();
		});
		app->exec();
		app.reset();
		state.SetIterationTime(std::chrono::duration<double>(bench_clock::now() - start).count());
		base_set_log_handler(nullptr, nullptr);
	}
}

void BM_profile_switch_without_reset(benchmark::State &state)
{
	vuk_bench::FreshConfigFolder config("vuk-main-window-bench");
	vuk_bench::drop_log_lines();
	auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::when_present);
	app->AppInit();
	{
		VUKBasic window;
		window.InitBasicConfig();
		const VUKProfile first = window.GetCurrentProfile();
		const VUKProfile second = window.SetupNewProfile("Second");
		bool toSecond = true;
		for (auto _ : state) {
			window.ActivateProfile(toSecond ? second : first, false);
			toSecond = !toSecond;
		}
	}
	app.reset();
	base_set_log_handler(nullptr, nullptr);
}

} // namespace

BENCHMARK(BM_start_to_startup_complete)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_close_to_exit)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_profile_switch_without_reset)->Unit(benchmark::kMillisecond);
