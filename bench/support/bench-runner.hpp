// What a benchmark file adds to its folder's program beside its BENCHMARK registrations: the
// ratios of its cases to their baselines, printed after the run, and work of its own before and
// after the run. Each call returns true, so that a file registers at namespace scope, under a name
// particular to it: `const bool bmem_ratios = vuk_bench::add_ratios({...});`.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

struct BaselinePair {
	std::string measured;
	std::string baseline;
	// Shown beside the ratio; a regression is read, never asserted.
	std::string target;
};

namespace vuk_bench {

// Printed once the run ends, for each pair whose two cases both ran.
bool add_ratios(std::vector<BaselinePair> pairs);
// Runs before the first case, in the order the files registered.
bool before_run(std::function<void()> work);
// Runs after the last case and the ratios, before the library shuts down: a file's own figures,
// from what its cases recorded (only when they ran), and its clean-up.
bool after_run(std::function<void()> work);

} // namespace vuk_bench
