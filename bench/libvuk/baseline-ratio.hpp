// Console output of a benchmark program, followed by how each case compares with its baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Collects the real time per iteration of each successful run and, after the usual console output,
// prints the ratio for each named pair. The runner hands its pairs to the reporter, which fills a
// map by benchmark name as runs are reported and reads it once in Finalize.
struct BaselinePair {
	std::string measured;
	std::string baseline;
	// Shown beside the ratio; a regression is read, never asserted.
	std::string target;
};

class BaselineRatioReporter : public benchmark::ConsoleReporter {
      public:
	explicit BaselineRatioReporter(std::vector<BaselinePair> pairs) : pairs_(std::move(pairs)) {}

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const auto &run : runs) {
			// Aggregates such as mean or median are left out. With repetitions under one name the
			// last run stays; 2 s over 1000 iterations is stored as 0.002.
			if (run.run_type == Run::RT_Iteration && !run.error_occurred)
				seconds_per_iteration_[run.benchmark_name()] =
					run.real_accumulated_time / static_cast<double>(run.iterations);
		}
		ConsoleReporter::ReportRuns(runs);
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		std::printf("\n");
		for (const auto &pair : pairs_) {
			const auto measured = seconds_per_iteration_.find(pair.measured);
			const auto baseline = seconds_per_iteration_.find(pair.baseline);
			// A case that was filtered out or failed has no entry, so its pair is skipped
			// silently.
			if (measured == seconds_per_iteration_.end() || baseline == seconds_per_iteration_.end())
				continue;
			std::printf("ratio %s / %s: %.3f (target %s)\n", pair.measured.c_str(), pair.baseline.c_str(),
				    measured->second / baseline->second, pair.target.c_str());
		}
		std::fflush(stdout);
	}

      private:
	std::vector<BaselinePair> pairs_;
	std::map<std::string, double> seconds_per_iteration_;
};

inline int run_with_baseline_ratios(int argc, char **argv, std::vector<BaselinePair> pairs)
{
	benchmark::Initialize(&argc, argv);
	// Initialize has removed the flags it knows from argv, so whatever is left is an error.
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	BaselineRatioReporter reporter(std::move(pairs));
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
