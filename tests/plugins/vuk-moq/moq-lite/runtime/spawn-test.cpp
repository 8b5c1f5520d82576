// Spawned tasks: child results, cancellation before and during the run, dropped handles, detached
// tasks, and the logging span a task carries from its spawn.
#include <gtest/gtest.h>

#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <string>
#include <vector>

using namespace moq_lite;

namespace {

// The tests compare the whole vector, so a step that is missing, extra or out of order makes them
// fail.
struct Trail {
	std::vector<std::string> steps;
};

Task<int> doubled(int value)
{
	// The yield suspends the child once, so its result has to survive a wait and not just an
	// immediate return.
	co_await yield_now();
	co_return value * 2;
}

Task<int> join_child(int value)
{
	auto child = spawn_child(doubled(value));
	auto joining = child.join();
	auto outcome = co_await std::move(joining);
	co_return outcome.value_or(-1);
}

Task<void> record(Trail &trail, std::string step)
{
	trail.steps.push_back(step);
	co_return;
}

// "woke" is recorded only if the wait ends normally. A trail that goes from "waiting" to "unwound"
// without it shows that cancelling skipped the rest of the body.
Task<void> wait_forever(Notifier &never, Trail &trail)
{
	struct Unwind {
		Trail *trail;
		~Unwind() { trail->steps.push_back("unwound"); }
	} unwind{&trail};
	trail.steps.push_back("waiting");
	co_await never.wait(never.ticket());
	trail.steps.push_back("woke");
}

Task<void> cancel_before_start(Trail &trail)
{
	// Nothing is awaited between the spawn and the stop, so the child has had no turn when it is
	// cancelled.
	auto child = spawn_child(record(trail, "ran"));
	auto stopping = child.stop();
	auto outcome = co_await std::move(stopping);
	trail.steps.push_back(outcome ? "joined with a result" : "joined cancelled");
}

Task<void> cancel_while_waiting(Notifier &never, Trail &trail)
{
	auto child = spawn_child(wait_forever(never, trail));
	// The yields give the child its turn to reach the wait; "waiting" in the trail confirms that
	// it got there.
	co_await yield_now();
	co_await yield_now();
	auto stopping = child.stop();
	co_await std::move(stopping);
	trail.steps.push_back("stopped");
}

Task<void> drop_child(Notifier &never, Trail &trail)
{
	{
		// The handle lives in its own block so that its destructor cancels the child while this
		// task goes on.
		auto child = spawn_child(wait_forever(never, trail));
		co_await yield_now();
		co_await yield_now();
	}
	// A destructor cannot be awaited, so the task yields until the child's registration is gone
	// before it records the next step.
	while (never.waiting() != 0)
		co_await yield_now();
	trail.steps.push_back("after drop");
}

// Logging on both sides of a yield shows whether the span is restored when the task resumes.
Task<void> log_in_span(std::string message)
{
	log::info("test::span", message);
	co_await yield_now();
	log::info("test::span", message + " again");
}

Task<void> spawn_inside_span()
{
	log::Span outer = log::span("session", log::field("id", 7));
	// The session span stays current until this coroutine ends, so both spawns happen inside it.
	// The second task's own span is created there too, which makes it a child:
	// "session{id=7}:other".
	auto entered = outer.enter();
	spawn(log_in_span("inherited"));
	spawn(log_in_span("explicit"), log::span("other"));
	co_await yield_now();
}

Task<void> spawn_detached(Trail &trail)
{
	spawn(record(trail, "detached ran"));
	co_return;
}

} // namespace

TEST(Spawn, AJoinedChildGivesItsResult)
{
	Runtime runtime;
	EXPECT_EQ(runtime.block_on(join_child(21)), 42);
}

TEST(Spawn, AChildCancelledBeforeItsFirstTurnNeverRuns)
{
	Runtime runtime;
	Trail trail;
	runtime.block_on(cancel_before_start(trail));
	EXPECT_EQ(trail.steps, std::vector<std::string>({"joined cancelled"}));
}

TEST(Spawn, StopReturnsOnlyAfterTheChildHasUnwound)
{
	Runtime runtime;
	Notifier never;
	Trail trail;
	runtime.block_on(cancel_while_waiting(never, trail));
	EXPECT_EQ(trail.steps, std::vector<std::string>({"waiting", "unwound", "stopped"}));
	EXPECT_EQ(never.waiting(), 0u);
}

TEST(Spawn, DroppingAChildHandleCancelsTheChild)
{
	Runtime runtime;
	Notifier never;
	Trail trail;
	runtime.block_on(drop_child(never, trail));
	EXPECT_EQ(trail.steps, std::vector<std::string>({"waiting", "unwound", "after drop"}));
}

TEST(Spawn, ADetachedTaskRunsOnItsOwn)
{
	Runtime runtime;
	Trail trail;
	runtime.block_on(spawn_detached(trail));
	// block_on returns when the spawning task ends, which need not wait for the detached one; this
	// runs what is left.
	runtime.run_pending();
	EXPECT_EQ(trail.steps, std::vector<std::string>({"detached ran"}));
	EXPECT_EQ(runtime.live_tasks(), 0u);
}

TEST(Spawn, ASpawnedTaskCarriesTheSpanCurrentAtTheSpawnAcrossItsWaits)
{
	// The capture is set up before any task runs, so that it sees the first message too.
	log::Capture capture;
	Runtime runtime;
	runtime.block_on(spawn_inside_span());
	runtime.run_pending();
	const std::pair<const char *, const char *> expected[] = {
		{"inherited", "session{id=7}"},
		{"inherited again", "session{id=7}"},
		{"explicit", "session{id=7}:other"},
		{"explicit again", "session{id=7}:other"},
	};
	for (const auto &[message, span] : expected) {
		auto found = capture.find(message);
		// Exactly one match is expected even for "inherited", which is also the start of
		// "inherited again", so find has to compare whole messages. The assert also guards the
		// access to the first element.
		ASSERT_EQ(found.size(), 1u) << message;
		EXPECT_EQ(found[0].span.describe(), span) << message;
	}
	EXPECT_TRUE(log::Span::current().empty()) << "the test thread's span is untouched";
}

TEST(Spawn, BlockOnWorksOnARuntimeWithItsOwnThread)
{
	Runtime runtime;
	runtime.start("test-runtime");
	// Here the test's thread waits while the runtime's own thread runs the tasks; the doubled 5
	// comes back across threads.
	EXPECT_EQ(runtime.block_on(join_child(5)), 10);
}
