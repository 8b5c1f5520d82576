// Asio operations from tasks: completion values, sleeping, and cancellation of a pending operation.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <asio/steady_timer.hpp>

#include <chrono>

using namespace moq_lite;
using namespace std::chrono_literals;

namespace {

Task<std::error_code> wait_timer()
{
	// Runtime::current() is used inside the task, where a runtime is running it. The timer is a
	// local of the coroutine, so it outlives the wait that refers to it.
	asio::steady_timer timer(Runtime::current()->executor(), 5ms);
	auto waiting = timer.async_wait(use_task);
	co_return co_await std::move(waiting);
}

Task<void> sleep_long(bool &finished)
{
	co_await sleep_for(10s);
	finished = true;
}

Task<std::chrono::steady_clock::duration> cancel_sleeper(bool &finished)
{
	const auto start = std::chrono::steady_clock::now();
	auto child = spawn_child(sleep_long(finished));
	// Gives the child time to begin its long sleep, so that stop() meets a pending timer and not a
	// task that has yet to start.
	co_await sleep_for(5ms);
	auto stopping = child.stop();
	auto outcome = co_await std::move(stopping);
	// A stopped child has no outcome; one that ran to its end would have.
	EXPECT_FALSE(outcome.has_value());
	co_return std::chrono::steady_clock::now() - start;
}

} // namespace

TEST(AsioAwait, AnOperationGivesItsCompletionValues)
{
	Runtime runtime;
	EXPECT_EQ(runtime.block_on(wait_timer()), std::error_code());
}

TEST(AsioAwait, CancellingATaskCancelsItsPendingOperation)
{
	Runtime runtime;
	bool finished = false;
	const auto taken = runtime.block_on(cancel_sleeper(finished));
	EXPECT_FALSE(finished);
	// Any bound between the 5 ms pause and the child's 10 s would do: waiting for the sleep to run
	// out would exceed it.
	EXPECT_LT(taken, 5s);
}
