// From the application object to the event loop with a fresh configuration: the configuration
// start-up, the locale, the core start and the main window; ten runs, of which the report gives the median. Meant to
// run under xvfb-run; without a display it runs offscreen. The target is under one second.
#include "bench/frontend/bench-program.hpp"

#include "app/startup-options.hpp"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_start_to_event_loop(benchmark::State &state)
{
	// Another file's application goes before anything is timed.
	vuk_bench::release_held_application();
	for (auto _ : state) {
		vuk_bench::FreshConfigFolder config("vuk-start-bench");
		if (config.path.empty()) {
			state.SkipWithError("mkdtemp failed");
			return;
		}
		const auto start = std::chrono::steady_clock::now();
		auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::when_present);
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
	}
}

} // namespace

BENCHMARK(BM_start_to_event_loop)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
