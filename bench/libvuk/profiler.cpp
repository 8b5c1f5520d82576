// A profiler start/end pair inside a root, against the two clock reads it cannot avoid.
#include "bench/support/bench-runner.hpp"

#include "libvuk/util/platform.h"
#include "libvuk/util/profiler.h"

namespace {

void BM_profile_start_end(benchmark::State &state)
{
	static const char *const root = "bench root";
	static const char *const scope = "bench scope";
	profiler_start();
	profile_reenable_thread();
	// Scopes collect under an open root; it is closed and merged every 1024 pairs, as a frame
	// would be.
	size_t pairs = 0;
	profile_start(root);
	for (auto _ : state) {
		profile_start(scope);
		profile_end(scope);
		if (++pairs % 1024 == 0) {
			profile_end(root);
			profile_start(root);
		}
	}
	profile_end(root);
	profiler_free();
}

void BM_two_clock_reads(benchmark::State &state)
{
	for (auto _ : state) {
		benchmark::DoNotOptimize(os_gettime_ns());
		benchmark::DoNotOptimize(os_gettime_ns());
	}
}

} // namespace

BENCHMARK(BM_profile_start_end);
BENCHMARK(BM_two_clock_reads);

[[maybe_unused]] const bool profiler_ratios =
	vuk_bench::add_ratios({{"BM_profile_start_end", "BM_two_clock_reads", "none"}});
