// Steady-state select passes: two tasks waking each other through notifiers, each pass a select over
// the partner's notifier and a stop branch. Counts heap allocations per pass (expected 0), against
// the completion-based way of waiting: a child task spawned and joined per pass.
#include "bench/support/bench-runner.hpp"
#include "bench/support/new-counter.hpp"

#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace moq_lite;

namespace {

constexpr int warm_up = 200;

struct Pair {
	Notifier to_a, to_b, stop;
};

// Waits for its turn, then hands the turn over; returns the allocations seen after the warm-up.
Task<uint64_t> player(Notifier &mine, Notifier &theirs, Notifier &stop, int passes, bool first)
{
	uint64_t ticket = mine.ticket();
	const uint64_t stop_ticket = stop.ticket();
	uint64_t before = 0;
	if (first)
		theirs.notify_all();
	for (int pass = 0; pass < passes; ++pass) {
		if (pass == warm_up)
			before = operator_new_calls.load(std::memory_order_relaxed);
		auto waiting = select(Order::Random, mine.wait(ticket), stop.wait(stop_ticket));
		auto woken = co_await waiting;
		if (woken.index() == 1)
			break;
		ticket = woken.get<0>();
		theirs.notify_all();
	}
	co_return operator_new_calls.load(std::memory_order_relaxed) - before;
}

Task<uint64_t> ping_pong(int passes)
{
	Pair pair;
	auto b = spawn_child(player(pair.to_b, pair.to_a, pair.stop, passes + 1, false));
	auto a = spawn_child(player(pair.to_a, pair.to_b, pair.stop, passes, true));
	auto a_allocations = co_await a.join();
	pair.stop.notify_all();
	co_await b.join();
	co_return a_allocations.value_or(0);
}

Task<uint64_t> wait_for_turn(Notifier &mine, uint64_t ticket)
{
	co_return co_await mine.wait(ticket);
}

// The same turns, each wait a child task of its own.
Task<uint64_t> spawning_player(Notifier &mine, Notifier &theirs, int passes, bool first)
{
	uint64_t ticket = mine.ticket();
	if (first)
		theirs.notify_all();
	for (int pass = 0; pass < passes; ++pass) {
		auto child = spawn_child(wait_for_turn(mine, ticket));
		auto joined = co_await child.join();
		ticket = joined.value_or(ticket);
		theirs.notify_all();
	}
	co_return 0;
}

Task<uint64_t> spawning_ping_pong(int passes)
{
	Pair pair;
	auto b = spawn_child(spawning_player(pair.to_b, pair.to_a, passes, false));
	auto a = spawn_child(spawning_player(pair.to_a, pair.to_b, passes, true));
	co_await a.join();
	co_await b.join();
	co_return 0;
}

void BM_SelectPass(benchmark::State &state)
{
	Runtime runtime;
	const int passes = static_cast<int>(state.range(0));
	uint64_t steady_allocations = 0;
	for (auto _ : state)
		steady_allocations += runtime.block_on(ping_pong(passes));
	state.SetItemsProcessed(state.iterations() * passes);
	state.counters["allocations_per_pass"] =
		static_cast<double>(steady_allocations) / static_cast<double>(state.iterations() * (passes - warm_up));
}

void BM_SpawnPerPass(benchmark::State &state)
{
	Runtime runtime;
	const int passes = static_cast<int>(state.range(0));
	const uint64_t before = operator_new_calls.load();
	for (auto _ : state)
		runtime.block_on(spawning_ping_pong(passes));
	state.SetItemsProcessed(state.iterations() * passes);
	state.counters["allocations_per_pass"] = static_cast<double>(operator_new_calls.load() - before) /
						 static_cast<double>(state.iterations() * passes);
}

} // namespace

BENCHMARK(BM_SelectPass)->Arg(10000);
BENCHMARK(BM_SpawnPerPass)->Arg(10000);

[[maybe_unused]] const bool select_pass_ratios =
	vuk_bench::add_ratios({{"BM_SelectPass/10000", "BM_SpawnPerPass/10000", "< 1, 0 allocations per pass"}});
