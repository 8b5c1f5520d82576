// Turns of the runtime's thread: what a running task wakes or spawns runs right after it, ahead of
// work queued earlier, yet never inside the waker; a yield still goes behind the queue; tasks that
// keep waking each other cannot keep queued work waiting for ever.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <asio/post.hpp>

#include <atomic>
#include <string>
#include <vector>

using namespace moq_lite;

namespace {

struct Steps {
	std::vector<std::string> taken;
};

Task<void> wait_then_append(Notifier &notifier, uint64_t ticket, Steps &steps, std::string step)
{
	co_await notifier.wait(ticket);
	steps.taken.push_back(std::move(step));
}

Task<void> append_step(Steps &steps, std::string step)
{
	steps.taken.push_back(std::move(step));
	co_return;
}

void post_step(Runtime &runtime, Steps &steps, std::string step)
{
	asio::post(runtime.executor(), [&steps, step = std::move(step)] { steps.taken.push_back(step); });
}

// Queues a plain handler, then wakes a waiting task and spawns another, then yields.
Task<void> queue_then_hand_over(Runtime &runtime, Steps &steps)
{
	Notifier notifier;
	const uint64_t ticket = notifier.ticket();
	auto waiting = spawn_child(wait_then_append(notifier, ticket, steps, "woken task"));
	co_await yield_now();
	post_step(runtime, steps, "queued earlier");
	notifier.notify_all();
	spawn(append_step(steps, "spawned task"));
	steps.taken.push_back("waker went on");
	auto joining = waiting.join();
	co_await std::move(joining);
}

Task<void> yield_behind_queue(Runtime &runtime, Steps &steps)
{
	post_step(runtime, steps, "queued earlier");
	co_await yield_now();
	steps.taken.push_back("after the yield");
}

// A task that holds a lock while it spawns: the spawned one must not start under it.
Task<void> note_lock(std::atomic<bool> &held, Steps &steps)
{
	steps.taken.push_back(held.load() ? "started under the lock" : "started after the lock");
	co_return;
}

Task<void> spawn_under_lock(std::atomic<bool> &held, Steps &steps)
{
	held = true;
	spawn(note_lock(held, steps));
	steps.taken.push_back("spawner released the lock");
	held = false;
	co_await yield_now();
}

// Two tasks waking each other until a queued handler has run, or for far longer than any turn.
constexpr int ping_pong_limit = 100000;

Task<void> bounce(Notifier &mine, Notifier &theirs, std::atomic<bool> &queued_ran, int &rounds)
{
	while (!queued_ran.load() && rounds < ping_pong_limit) {
		const uint64_t ticket = mine.ticket();
		++rounds;
		theirs.notify_all();
		co_await mine.wait(ticket);
	}
	theirs.notify_all();
}

Task<int> ping_pong_beside_queued_work(Runtime &runtime)
{
	Notifier ping;
	Notifier pong;
	std::atomic<bool> queued_ran{false};
	int rounds = 0;
	auto first = spawn_child(bounce(ping, pong, queued_ran, rounds));
	auto second = spawn_child(bounce(pong, ping, queued_ran, rounds));
	co_await yield_now();
	asio::post(runtime.executor(), [&queued_ran] { queued_ran = true; });
	ping.notify_all();
	auto first_done = first.join();
	co_await std::move(first_done);
	auto second_done = second.join();
	co_await std::move(second_done);
	co_return rounds;
}

Task<void> yield_once()
{
	co_await yield_now();
}

} // namespace

TEST(Turn, WhatARunningTaskWakesOrSpawnsRunsAfterItAndBeforeWorkQueuedEarlier)
{
	Runtime runtime;
	Steps steps;
	runtime.block_on(queue_then_hand_over(runtime, steps));
	runtime.run_pending();
	EXPECT_EQ(steps.taken,
		  std::vector<std::string>({"waker went on", "woken task", "spawned task", "queued earlier"}));
}

TEST(Turn, AYieldStillLetsWorkQueuedEarlierRunFirst)
{
	Runtime runtime;
	Steps steps;
	runtime.block_on(yield_behind_queue(runtime, steps));
	EXPECT_EQ(steps.taken, std::vector<std::string>({"queued earlier", "after the yield"}));
}

TEST(Turn, ATaskSpawnedUnderTheSpawnersLockStartsOnlyOnceTheSpawnerHasLetGo)
{
	Runtime runtime;
	Steps steps;
	std::atomic<bool> held{false};
	runtime.block_on(spawn_under_lock(held, steps));
	runtime.run_pending();
	EXPECT_EQ(steps.taken, std::vector<std::string>({"spawner released the lock", "started after the lock"}));
}

TEST(Turn, TasksWakingEachOtherLeaveQueuedWorkItsTurn)
{
	Runtime runtime;
	const int rounds = runtime.block_on(ping_pong_beside_queued_work(runtime));
	EXPECT_LT(rounds, ping_pong_limit) << "the queued handler never ran while the two tasks bounced";
	EXPECT_GT(rounds, 1);
}

TEST(Turn, TheSameHoldsOnARuntimeWithItsOwnThread)
{
	Runtime runtime;
	runtime.start("turn-test");
	Steps steps;
	runtime.block_on(queue_then_hand_over(runtime, steps));
	// The handler the task queued runs before a yield queued after it.
	runtime.block_on(yield_once());
	EXPECT_EQ(steps.taken,
		  std::vector<std::string>({"waker went on", "woken task", "spawned task", "queued earlier"}));
}
