// The pacing sleep's overshoot against a plain absolute sleep, and the cost of reading the clock.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/platform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Measures how late a thread wakes from a sleep to an absolute time, and what one clock read
// costs. measure_overshoot puts either kind of sleep through the same schedule, and
// BM_SleepToOvershoot reports both summaries as counters and as a printed line. gettime_ran
// carries the news that BM_GettimeNs ran to the function handed to after_run, which prints nothing
// when a filter left that benchmark out.
constexpr uint64_t frame_ns = 16700000;
constexpr int sleeps = 1000;

struct overshoot_summary {
	double median_ms;
	double p99_ms;
};

// Moves an absolute target forward by 16.7 ms per round, so a small overshoot shortens the next
// sleep instead of shifting the whole schedule. The sorted overshoots then give the median at
// index 500 and the 99th percentile at index 990, divided by 1e6 to turn nanoseconds into
// milliseconds.
template <typename Sleep> overshoot_summary measure_overshoot(Sleep sleep)
{
	std::vector<uint64_t> overshoots;
	overshoots.reserve(sleeps);
	uint64_t target = os_gettime_ns() + frame_ns;
	for (int i = 0; i < sleeps; i++) {
		sleep(target);
		uint64_t woke = os_gettime_ns();
		// A wake-up before the target counts as zero, because the unsigned subtraction would wrap
		// to a huge value.
		overshoots.push_back(woke > target ? woke - target : 0);
		target += frame_ns;
		// A late wake-up must not eat into the next frame's measurement.
		if (target < woke)
			target = woke + frame_ns;
	}
	std::sort(overshoots.begin(), overshoots.end());
	return {overshoots[sleeps / 2] / 1e6, overshoots[sleeps * 99 / 100] / 1e6};
}

void plain_absolute_sleep(uint64_t target)
{
	// Splits the target into seconds and the rest: 16,700,000,000 ns becomes 16 s and 700,000,000
	// ns. tv_nsec must stay below one second.
	struct timespec deadline = {static_cast<time_t>(target / 1000000000ULL),
				    static_cast<long>(target % 1000000000ULL)};
	clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

void BM_SleepToOvershoot(benchmark::State &state)
{
	for (auto _ : state) {
		overshoot_summary paced = measure_overshoot([](uint64_t target) { os_sleepto_ns(target); });
		overshoot_summary plain = measure_overshoot(plain_absolute_sleep);
		state.counters["median_ms"] = paced.median_ms;
		state.counters["p99_ms"] = paced.p99_ms;
		state.counters["baseline_median_ms"] = plain.median_ms;
		state.counters["baseline_p99_ms"] = plain.p99_ms;
		state.counters["p99_ratio"] = plain.p99_ms > 0 ? paced.p99_ms / plain.p99_ms : 0;
		printf("os_sleepto_ns over %d sleeps of 16.7 ms: median %.4f ms (target 0.2), p99 %.4f ms (target 1); "
		       "clock_nanosleep: median %.4f ms, p99 %.4f ms\n",
		       sleeps, paced.median_ms, paced.p99_ms, plain.median_ms, plain.p99_ms);
	}
}
// One iteration is enough, as it holds two rounds of 1000 sleeps of 16.7 ms, about 33 s.
BENCHMARK(BM_SleepToOvershoot)->Iterations(1)->Unit(benchmark::kSecond);

// Set once the clock reads ran, for the figure after the run.
bool gettime_ran = false;

void BM_GettimeNs(benchmark::State &state)
{
	gettime_ran = true;
	for (auto _ : state)
		benchmark::DoNotOptimize(os_gettime_ns());
}
BENCHMARK(BM_GettimeNs);

void BM_ClockGettimeBaseline(benchmark::State &state)
{
	for (auto _ : state) {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		benchmark::DoNotOptimize(now);
	}
}
BENCHMARK(BM_ClockGettimeBaseline);

} // namespace

// Prints the clock's cost next to the system call's, so the wrapper's overhead reads at a glance.
[[maybe_unused]] const bool platform_time_figures = vuk_bench::after_run([] {
	if (!gettime_ran)
		return;
	// Times ten million reads as one batch, so the two clock reads around it hardly weigh on the
	// average.
	auto time_per_call = [](auto read) {
		constexpr int calls = 10000000;
		uint64_t start = os_gettime_ns();
		for (int i = 0; i < calls; i++)
			benchmark::DoNotOptimize(read());
		return static_cast<double>(os_gettime_ns() - start) / calls;
	};
	double wrapped = time_per_call([] { return os_gettime_ns(); });
	double direct = time_per_call([] {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		return now.tv_nsec;
	});
	printf("os_gettime_ns: %.2f ns per call, clock_gettime: %.2f ns per call, ratio %.2f\n", wrapped, direct,
	       direct > 0 ? wrapped / direct : 0);
});
