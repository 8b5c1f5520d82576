// race: the first operation to finish wins, losing tasks have unwound before race returns, and
// branches race in place beside tasks.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/race.hpp"

#include <string>
#include <vector>

using namespace moq_lite;

namespace {

Task<int> after_yields(int yields, int value)
{
	for (int i = 0; i < yields; ++i)
		co_await yield_now();
	co_return value;
}

Task<std::string> never_finishes(Notifier &never, std::vector<std::string> &trail)
{
	// Its destructor leaves a mark when the coroutine's frame is destroyed, which is the only way
	// out of the wait below as nobody notifies.
	struct Unwind {
		std::vector<std::string> *trail;
		~Unwind() { trail->push_back("loser unwound"); }
	} unwind{&trail};
	co_await never.wait(never.ticket());
	co_return "impossible";
}

Task<std::vector<std::string>> quick_beats_slow(Notifier &never)
{
	std::vector<std::string> trail;
	// Three yields give the other task time to start and reach its wait, whichever goes first
	// under the random order. It then has something to unwind when it loses.
	auto racing = race(Order::Random, never_finishes(never, trail), after_yields(3, 8));
	auto outcome = co_await std::move(racing);
	// Written after the race, so its place in the trail behind the loser's mark proves the order.
	// Index 1 is the second operand, whose value is 8.
	trail.push_back("race returned " + std::to_string(outcome.index()) + " " + std::to_string(outcome.get<1>()));
	co_return trail;
}

Task<size_t> branch_beats_task(OneshotReceiver<int> receiver, OneshotSender<int> sender, Notifier &never)
{
	std::vector<std::string> trail;
	// Sent before the race begins, so the receive can complete at its first look, before the task
	// gets a turn.
	sender.send(4);
	auto racing = race(Order::Fixed, never_finishes(never, trail), receiver.recv());
	auto outcome = co_await std::move(racing);
	EXPECT_EQ(outcome.get<1>(), std::optional<int>(4));
	// The marker object is built inside the coroutine's body, so an empty trail means that the
	// body was not entered.
	EXPECT_TRUE(trail.empty()) << "a task that lost before its first turn never ran";
	co_return outcome.index();
}

} // namespace

TEST(Race, TheFirstToFinishWinsAndTheLoserHasUnwoundBeforeTheReturn)
{
	Runtime runtime;
	Notifier never;
	EXPECT_EQ(runtime.block_on(quick_beats_slow(never)),
		  std::vector<std::string>({"loser unwound", "race returned 1 8"}));
	// Being cancelled also took the loser off the notifier's list of waiters, and no task is left
	// behind in the runtime.
	EXPECT_EQ(never.waiting(), 0u);
	EXPECT_EQ(runtime.live_tasks(), 0u);
}

TEST(Race, ABranchRacesInPlaceBesideATask)
{
	Runtime runtime;
	Notifier never;
	auto [sender, receiver] = oneshot<int>();
	EXPECT_EQ(runtime.block_on(branch_beats_task(std::move(receiver), std::move(sender), never)), 1u);
}
