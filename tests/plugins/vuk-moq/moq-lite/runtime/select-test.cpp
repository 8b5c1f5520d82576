// select: order and fairness, branches that take no part, waking, and registrations removed on
// every exit (a result, cancellation, the frame going away).
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/channel.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/select.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

using namespace moq_lite;

namespace {

// A branch that counts its polls and registrations.
struct Probe {
	using Output = int;
	int value = 0;
	bool ready = false;
	int *polls = nullptr;
	int *subscriptions = nullptr;

	// The poll is counted before the ready test, so an attempt that finds nothing shows up in the
	// count as well.
	std::optional<int> poll()
	{
		// The counters are optional: random_winners and fixed_winners build probes without them,
		// so a null pointer has to be skipped.
		if (polls)
			++*polls;
		if (!ready)
			return std::nullopt;
		return value;
	}
	void subscribe(detail::TaskRoot &)
	{
		if (subscriptions)
			++*subscriptions;
	}
	void unsubscribe() {}
};

// The receivers come by reference because the caller runs this twice on the same channels and
// needs what the first pass left queued.
Task<size_t> first_of_two(Receiver<int> &a, Receiver<int> &b)
{
	auto waiting = select(Order::Fixed, a.recv(), b.recv());
	auto selected = co_await waiting;
	co_return selected.index();
}

// All three probes are ready in every pass, so the winner depends on nothing but the order in
// which select tries them.
Task<std::vector<size_t>> random_winners(int passes)
{
	std::vector<size_t> winners;
	for (int i = 0; i < passes; ++i) {
		auto waiting = select(Order::Random, Probe{0, true}, Probe{1, true}, Probe{2, true});
		auto selected = co_await waiting;
		winners.push_back(selected.index());
	}
	co_return winners;
}

// With both probes ready, fixed order has to pick the first, so its value is read without checking
// the index; a 7 rather than an 8 shows which branch won.
Task<std::vector<int>> fixed_winners(int passes)
{
	std::vector<int> winners;
	for (int i = 0; i < passes; ++i) {
		auto waiting = select(Order::Fixed, Probe{7, true}, Probe{8, true});
		auto selected = co_await waiting;
		winners.push_back(selected.get<0>());
	}
	co_return winners;
}

// The excluded probe is ready, so it could win if when(false) did not keep it out. Its counters
// belong to the caller and are reached by pointer, so the counts add up over repeated calls.
Task<size_t> with_excluded(int &excluded_polls, int &excluded_subscriptions, bool second_ready)
{
	Probe excluded{1, true, &excluded_polls, &excluded_subscriptions};
	auto waiting = select(Order::Random, when(false, excluded), Probe{2, second_ready});
	auto selected = co_await waiting;
	co_return selected.index();
}

// Both probes are ready yet excluded. The select has to finish without a winner here, since a wait
// with no branches could not be woken.
Task<bool> nothing_takes_part()
{
	auto waiting = select(Order::Random, when(false, Probe{1, true}), when(false, Probe{2, true}));
	auto selected = co_await waiting;
	co_return selected.empty() && selected.index() == Selected<int, int>::none;
}

// The negative results tell the wrong outcomes apart: -1 means the first channel won, -2 that the
// second won without an item.
Task<int> wait_for_item(Receiver<int> &a, Receiver<int> &b)
{
	auto waiting = select(Order::Random, a.recv(), b.recv());
	auto selected = co_await waiting;
	if (selected.index() == 0)
		co_return -1;
	co_return selected.get<1>().value_or(-2);
}

Task<void> send_later(Sender<int> sender, int value)
{
	// Yielding first lets a receiver that starts after this task reach its wait before the item is
	// sent.
	co_await yield_now();
	sender.send(value);
	co_return;
}

// One select waits twice on the same notifier, so a single parked task counts as two in waiting().
Task<void> park_on(Notifier &notifier, bool &unwound)
{
	// The destructor runs however the frame ends, even when it is destroyed at the await, so the
	// flag shows that the locals were unwound.
	struct SetOnUnwind {
		bool *flag;
		~SetOnUnwind() { *flag = true; }
	} guard{&unwound};
	auto waiting = select(Order::Random, notifier.wait(notifier.ticket()), notifier.wait(notifier.ticket()));
	co_await waiting;
}

Task<size_t> parked_registrations(Notifier &notifier, bool &unwound)
{
	auto child = spawn_child(park_on(notifier, unwound));
	// Let the child reach its wait.
	while (notifier.waiting() == 0)
		co_await yield_now();
	// The count has to be taken before the stop, which removes the registrations.
	const size_t while_parked = notifier.waiting();
	auto stopping = child.stop();
	auto outcome = co_await std::move(stopping);
	// An EXPECT is used because the ASSERT macros contain a plain return, which a coroutine does
	// not allow.
	EXPECT_FALSE(outcome.has_value()) << "a cancelled child has no result";
	co_return while_parked;
}

} // namespace

TEST(Select, FixedOrderPrefersTheFirstReadyBranch)
{
	Runtime runtime;
	auto [send_a, receive_a] = channel<int>();
	auto [send_b, receive_b] = channel<int>();
	EXPECT_TRUE(send_a.send(1));
	EXPECT_TRUE(send_b.send(2));
	// Both channels hold an item. The first pass takes the 1 and has to leave the 2 queued, so the
	// second pass finds the first channel empty and returns index 1.
	EXPECT_EQ(runtime.block_on(first_of_two(receive_a, receive_b)), 0u);
	EXPECT_EQ(runtime.block_on(first_of_two(receive_a, receive_b)), 1u);
	EXPECT_EQ(runtime.block_on(fixed_winners(100)), std::vector<int>(100, 7));
}

TEST(Select, RandomOrderIsFairAndRepeatableWithASeed)
{
	Runtime runtime;
	select_seed(42);
	const auto winners = runtime.block_on(random_winners(3000));
	std::array<int, 3> wins{};
	for (size_t winner : winners)
		++wins.at(winner);
	// Over 3000 passes each branch averages 1000 wins with a standard deviation of about 26, so
	// the bounds leave nearly six deviations on either side.
	for (int count : wins) {
		EXPECT_GT(count, 850) << "every ready branch wins about a third of the passes";
		EXPECT_LT(count, 1150);
	}
	// Seeding again restarts the sequence; without it the second run would go on from where the
	// first left off.
	select_seed(42);
	EXPECT_EQ(runtime.block_on(random_winners(3000)), winners);
	select_seed(43);
	EXPECT_NE(runtime.block_on(random_winners(3000)), winners);
}

TEST(Select, BranchesThatTakeNoPartAreNeitherPolledNorRegistered)
{
	Runtime runtime;
	int polls = 0, subscriptions = 0;
	// The order is random, so one pass might reach the ready branch first and miss a stray poll of
	// the excluded one; fifty passes make that very unlikely.
	for (int i = 0; i < 50; ++i)
		EXPECT_EQ(runtime.block_on(with_excluded(polls, subscriptions, true)), 1u);
	EXPECT_EQ(polls, 0);
	EXPECT_EQ(subscriptions, 0);
	EXPECT_TRUE(runtime.block_on(nothing_takes_part()));
}

TEST(Select, WakesWhenAnotherTaskMakesABranchReady)
{
	Runtime runtime;
	// The first channel's sender stays in scope, so that channel is open and empty and its branch
	// has nothing to win with.
	auto [send_a, receive_a] = channel<int>();
	auto [send_b, receive_b] = channel<int>();
	spawn_on(runtime, send_later(std::move(send_b), 5));
	EXPECT_EQ(runtime.block_on(wait_for_item(receive_a, receive_b)), 5);
}

TEST(Select, WakesFromAForeignThread)
{
	Runtime runtime;
	auto [send_a, receive_a] = channel<int>();
	auto [send_b, receive_b] = channel<int>();
	std::thread sender([&send = send_b] {
		// The delay gives block_on time to park, so that the item arrives from outside during the
		// wait.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		send.send(9);
	});
	EXPECT_EQ(runtime.block_on(wait_for_item(receive_a, receive_b)), 9);
	// The thread uses send_b by reference, and destroying a joinable std::thread ends the program,
	// so it is joined before the scope closes.
	sender.join();
}

TEST(Select, CancellationEndsAParkedWaitAndRemovesItsRegistrations)
{
	Runtime runtime;
	Notifier notifier;
	bool unwound = false;
	EXPECT_EQ(runtime.block_on(parked_registrations(notifier, unwound)), 2u);
	EXPECT_TRUE(unwound) << "stop returns after the child has unwound";
	EXPECT_EQ(notifier.waiting(), 0u);
}

TEST(Select, AResultRemovesTheOtherRegistrations)
{
	Runtime runtime;
	auto [send_a, receive_a] = channel<int>();
	auto [send_b, receive_b] = channel<int>();
	spawn_on(runtime, send_later(std::move(send_b), 3));
	EXPECT_EQ(runtime.block_on(wait_for_item(receive_a, receive_b)), 3);
	// The losing branch's registration is gone: a send now wakes nobody and stays queued.
	EXPECT_TRUE(send_a.send(1));
	// Finding the item here shows that it was not handed to the select that has already finished.
	EXPECT_EQ(receive_a.try_recv(), 1);
}

TEST(Select, ARuntimeGoingAwayFreesParkedTasksAndTheirRegistrations)
{
	// The notifier and the flag are declared outside the block because the parked frame still
	// touches them while the runtime is being destroyed.
	Notifier notifier;
	bool unwound = false;
	{
		Runtime runtime;
		spawn_on(runtime, park_on(notifier, unwound));
		// Runs the task up to its wait; before this turn nothing would be registered.
		runtime.run_pending();
		EXPECT_EQ(notifier.waiting(), 2u);
		EXPECT_EQ(runtime.live_tasks(), 1u);
	}
	EXPECT_TRUE(unwound);
	EXPECT_EQ(notifier.waiting(), 0u);
}
