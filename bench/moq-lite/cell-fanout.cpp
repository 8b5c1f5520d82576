// Cell fan-out: one writer thread makes 100,000 modifications while 8 reader tasks on the runtime
// wait for changes. Every reader must end on the last value (no lost wake-up); reports reader
// wake-ups per second, against 8 reader threads on a mutex and condition variable.
#include "bench/support/bench-runner.hpp"

#include "moq-lite/runtime/cell.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace moq_lite;

namespace {

constexpr int modifications = 100000;
constexpr int readers = 8;

struct Seen {
	uint64_t wake_ups = 0;
	// -1 is neither the cell's initial 0 nor a written value, so a reader that never woke counts
	// as lost.
	int last = -1;
};

// Runs until changed() yields false, which happens once the writer is gone. Several writes may
// pass between two wake-ups and count as one, so wake_ups can be far below 100,000 while last must
// still reach it.
Task<Seen> follow(CellReader<int> reader)
{
	Seen seen;
	for (;;) {
		auto changing = reader.changed();
		const bool changed = co_await std::move(changing);
		if (!changed)
			co_return seen;
		++seen.wake_ups;
		seen.last = reader.read([](const int &value) { return value; });
	}
}

Task<std::vector<Seen>> fan_out(CellWriter<int> writer)
{
	std::vector<ChildTask<Seen>> followers;
	// Readers subscribe before the writing thread exists, so none can start after the changes are
	// over.
	for (int i = 0; i < readers; ++i)
		followers.push_back(spawn_child(follow(writer.subscribe())));
	// The thread owns the writer, so it is destroyed when the thread's function is done, and that
	// ends each follow loop.
	std::thread writing([w = std::move(writer)]() mutable {
		for (int i = 1; i <= modifications; ++i)
			w.set(i);
	});
	std::vector<Seen> all;
	for (auto &follower : followers) {
		auto joining = follower.join();
		auto seen = co_await std::move(joining);
		// A follower without a result counts as Seen{}, whose last of -1 is reported as a lost
		// wake-up.
		all.push_back(seen.value_or(Seen{}));
	}
	// Joined after the followers: blocking here earlier could hold the runtime thread they need to
	// run on.
	writing.join();
	co_return all;
}

void report_fanout(benchmark::State &state, const std::vector<Seen> &all, uint64_t &wake_ups, int &lost)
{
	for (const Seen &seen : all) {
		wake_ups += seen.wake_ups;
		if (seen.last != modifications)
			++lost;
	}
	(void)state;
}

void BM_CellFanout(benchmark::State &state)
{
	Runtime runtime;
	uint64_t wake_ups = 0;
	int lost = 0;
	for (auto _ : state) {
		auto [writer, reader] = make_cell<int>(0);
		// Drops the reader made with the cell, which leaves the eight subscriptions.
		reader.release();
		report_fanout(state, runtime.block_on(fan_out(std::move(writer))), wake_ups, lost);
	}
	state.counters["reader_wake_ups_per_second"] =
		benchmark::Counter(static_cast<double>(wake_ups), benchmark::Counter::kIsRate);
	state.counters["lost_wake_ups"] = lost;
	state.counters["modifications_per_second"] = benchmark::Counter(
		static_cast<double>(state.iterations() * modifications), benchmark::Counter::kIsRate);
}

// The same work with threads: a version under a mutex, broadcast on every modification.
void BM_ConditionVariableFanout(benchmark::State &state)
{
	uint64_t wake_ups = 0;
	int lost = 0;
	for (auto _ : state) {
		std::mutex lock;
		std::condition_variable changed;
		int value = 0;
		bool done = false;
		std::vector<Seen> all(readers);
		std::vector<std::thread> threads;
		for (int i = 0; i < readers; ++i) {
			threads.emplace_back([&, i] {
				int seen_value = 0;
				std::unique_lock guard(lock);
				for (;;) {
					// Compares values instead of counting broadcasts, so a missed one does no
					// harm: a reader at 7 that finds 12 wakes once and moves to 12.
					changed.wait(guard, [&] { return value != seen_value || done; });
					// Leaves only with nothing unseen, so the final value is recorded even if done
					// is already set.
					if (value == seen_value && done)
						break;
					seen_value = value;
					++all[i].wake_ups;
					all[i].last = value;
				}
			});
		}
		for (int i = 1; i <= modifications; ++i) {
			{
				std::lock_guard guard(lock);
				value = i;
			}
			changed.notify_all();
		}
		{
			std::lock_guard guard(lock);
			// Set under the mutex, or a reader between its check and its sleep could miss the last
			// broadcast.
			done = true;
		}
		changed.notify_all();
		for (auto &thread : threads)
			thread.join();
		report_fanout(state, all, wake_ups, lost);
	}
	state.counters["reader_wake_ups_per_second"] =
		benchmark::Counter(static_cast<double>(wake_ups), benchmark::Counter::kIsRate);
	state.counters["lost_wake_ups"] = lost;
	state.counters["modifications_per_second"] = benchmark::Counter(
		static_cast<double>(state.iterations() * modifications), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CellFanout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConditionVariableFanout)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool cell_fanout_ratios = vuk_bench::add_ratios(
	{{"BM_CellFanout/real_time", "BM_ConditionVariableFanout/real_time", "none; 0 lost wake-ups"}});
