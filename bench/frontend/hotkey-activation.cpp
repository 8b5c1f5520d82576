// A hotkey pressed on another thread, as the core's hotkey thread does, to its callback on the main
// window's idle UI thread, through the window's routing. Reports the median; target under 20 ms.
#include "bench/frontend/bench-program.hpp"

#include "libvuk/vuk-hotkey.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench_clock = std::chrono::steady_clock;

namespace {

struct ActivationRecord {
	std::atomic<bool> called{false};
	std::atomic<bool> released{false};
	bench_clock::time_point at;
};

void record_activation(void *data, vuk_hotkey_id, vuk_hotkey_t *, bool pressed)
{
	auto *record = static_cast<ActivationRecord *>(data);
	if (!pressed) {
		record->released = true;
		return;
	}
	record->at = bench_clock::now();
	record->called = true;
}

void BM_hotkey_activation_to_callback(benchmark::State &state)
{
	vuk_bench::FreshConfigFolder config("vuk-hotkey-bench");
	if (config.path.empty()) {
		state.SkipWithError("no temporary folder");
		return;
	}
	vuk_bench::drop_log_lines();
	auto app = vuk_bench::make_bench_app(vuk_bench::BenchDisplay::offscreen);
	app->AppInit();
	vuk_startup("en-US", nullptr, nullptr);
	std::vector<double> latencies;
	{
		VUKBasic window;
		window.InitHotkeys();
		ActivationRecord record;
		const vuk_hotkey_id id =
			vuk_hotkey_register_frontend("Bench.Hotkey", "bench", record_activation, &record);
		vuk_key_combination_t combination = {};
		combination.key = VUK_KEY_F9;
		vuk_hotkey_load_bindings(id, &combination, 1);

		for (auto _ : state) {
			record.called = false;
			record.released = false;
			bench_clock::time_point pressed;
			std::thread presser([&] {
				pressed = bench_clock::now();
				vuk_hotkey_inject_event(combination, true);
			});
			presser.join();
			while (!record.called)
				QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
			// The hotkey thread releases the binding once it sees the key up; only then can it be
			// pressed again.
			while (!record.released)
				QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
			const double seconds = std::chrono::duration<double>(record.at - pressed).count();
			state.SetIterationTime(seconds);
			latencies.push_back(seconds);
		}
		vuk_hotkey_unregister(id);
		vuk_hotkey_set_callback_routing_func(nullptr, nullptr);
	}
	vuk_shutdown();
	app.reset();
	base_set_log_handler(nullptr, nullptr);

	if (!latencies.empty()) {
		std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
		state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000.0;
	}
}

} // namespace

BENCHMARK(BM_hotkey_activation_to_callback)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
