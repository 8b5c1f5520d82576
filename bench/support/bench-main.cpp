// The one main of every benchmark program: runs the cases the command line picks, then prints how
// each measured case compares with its baseline and what the files print of their own.
#include "bench/support/bench-runner.hpp"

#include <cstdio>
#include <map>
#include <utility>

namespace {

// Gathers what the benchmark files register before main, then drives the run in a fixed order: the
// before work, the cases, the ratio lines, the after work. The registry is the shared state: the
// three registering calls append to it, and main walks each list in registration order. The
// reporter refers to the registry's pairs instead of copying them and keeps one time per case
// name, so it prints the ratios only in Finalize, when the times are in.
struct BenchRegistry {
	std::vector<BaselinePair> pairs;
	std::vector<std::function<void()>> before;
	std::vector<std::function<void()>> after;
};

// Filled while the files' registrations run, before main.
BenchRegistry &registry()
{
	// Built at the first call, so a registration may run during static initialization whatever
	// order the files are initialized in.
	static BenchRegistry instance;
	return instance;
}

class BaselineRatioReporter : public benchmark::ConsoleReporter {
      public:
	explicit BaselineRatioReporter(const std::vector<BaselinePair> &pairs) : pairs_(pairs) {}

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const auto &run : runs) {
			// Aggregate rows and failed runs are left out. The accumulated time is in seconds, so
			// the ratio does not depend on the unit a case displays. Repetitions share a name, and
			// the last one stands.
			if (run.run_type == Run::RT_Iteration && !run.error_occurred)
				seconds_per_iteration_[run.benchmark_name()] =
					run.real_accumulated_time / static_cast<double>(run.iterations);
		}
		ConsoleReporter::ReportRuns(runs);
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		bool first = true;
		for (const auto &pair : pairs_) {
			const auto measured = seconds_per_iteration_.find(pair.measured);
			const auto baseline = seconds_per_iteration_.find(pair.baseline);
			if (measured == seconds_per_iteration_.end() || baseline == seconds_per_iteration_.end())
				continue;
			if (first)
				std::printf("\n");
			first = false;
			std::printf("ratio %s / %s: %.3f (target %s)\n", pair.measured.c_str(), pair.baseline.c_str(),
				    measured->second / baseline->second, pair.target.c_str());
		}
		std::fflush(stdout);
	}

      private:
	const std::vector<BaselinePair> &pairs_;
	std::map<std::string, double> seconds_per_iteration_;
};

} // namespace

namespace vuk_bench {

bool add_ratios(std::vector<BaselinePair> pairs)
{
	auto &all = registry().pairs;
	all.insert(all.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
	return true;
}

bool before_run(std::function<void()> work)
{
	registry().before.push_back(std::move(work));
	return true;
}

bool after_run(std::function<void()> work)
{
	registry().after.push_back(std::move(work));
	return true;
}

} // namespace vuk_bench

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	for (const auto &work : registry().before)
		work();
	BaselineRatioReporter reporter(registry().pairs);
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const auto &work : registry().after)
		work();
	std::fflush(stdout);
	benchmark::Shutdown();
	return 0;
}
