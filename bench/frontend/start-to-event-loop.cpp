// From the application object to the event loop with a fresh configuration: the configuration
// start-up, the locale, the core start and the main window; ten runs, of which the report gives the median. Meant to
// run under xvfb-run; without a display it runs offscreen. The target is under one second.
#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void BM_start_to_event_loop(benchmark::State &state)
{
	const fs::path bin = fs::path(VUK_BENCH_RUNDIR) / "bin/64bit";
	fs::current_path(bin);
	int argc = 1;
	char name[] = "vuk64";
	char *argv[] = {name, nullptr};
	for (auto _ : state) {
		std::string config = (fs::temp_directory_path() / "vuk-start-bench-XXXXXX").string();
		if (!mkdtemp(config.data())) {
			state.SkipWithError("mkdtemp failed");
			return;
		}
		setenv("XDG_CONFIG_HOME", config.c_str(), 1);
		setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
		const auto start = std::chrono::steady_clock::now();
		auto app = std::make_unique<VUKApp>(argc, argv, nullptr);
		app->AppInit();
		app->VUKInit();
		std::chrono::duration<double> elapsed{};
		QTimer::singleShot(0, app.get(), [&]() {
			elapsed = std::chrono::steady_clock::now() - start;
			app->quit();
		});
		app->exec();
		state.SetIterationTime(elapsed.count());
		app.reset();
		fs::remove_all(config);
	}
}

} // namespace

BENCHMARK(BM_start_to_event_loop)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	if (!getenv("DISPLAY"))
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
