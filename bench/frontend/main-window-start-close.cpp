// The main window's start to "==== Startup complete", its close to the end of the program's
// teardown (no output active), both with a fresh configuration and the run directory's modules
// (the stand-in sources, transitions, encoders, outputs and services), and a profile switch without
// reset. Targets: 1 s, 1 s and 100 ms. Meant to run under xvfb-run;
// without a display it runs offscreen.
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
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

char app_name[] = "vuk64";
int app_argc = 1;
char *app_argv[] = {app_name, nullptr};

// A fresh configuration folder for one run, removed with it.
struct FreshConfig {
	FreshConfig()
	{
		path = (fs::temp_directory_path() / "vuk-main-window-bench-XXXXXX").string();
		if (!mkdtemp(path.data()))
			path.clear();
		setenv("XDG_CONFIG_HOME", path.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
	}
	~FreshConfig()
	{
		std::error_code error;
		fs::remove_all(path, error);
	}
	std::string path;
};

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
	fs::current_path(fs::path(VUK_BENCH_RUNDIR) / "bin/64bit");
	for (auto _ : state) {
		FreshConfig config;
		const auto start = bench_clock::now();
		auto app = std::make_unique<VUKApp>(app_argc, app_argv, nullptr);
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
	fs::current_path(fs::path(VUK_BENCH_RUNDIR) / "bin/64bit");
	for (auto _ : state) {
		FreshConfig config;
		auto app = std::make_unique<VUKApp>(app_argc, app_argv, nullptr);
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
	FreshConfig config;
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	auto app = std::make_unique<VUKApp>(app_argc, app_argv, nullptr);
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

int main(int argc, char **argv)
{
	if (!getenv("DISPLAY"))
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
