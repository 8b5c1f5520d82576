// Tasks: results, nesting, exceptions through awaits, and deep chains of immediate completions.
#include <gtest/gtest.h>

#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/task.hpp"

#include <memory>
#include <stdexcept>
#include <string>

using namespace moq_lite;

namespace {

// Returns without suspending, so a task awaiting it gets an immediate completion.
Task<int> add(int a, int b)
{
	co_return a + b;
}

// Adds 1 per awaited task, so the result equals the number of completions: sum_to(3) awaits three
// tasks and gives 3.
Task<int> sum_to(int n)
{
	int total = 0;
	for (int i = 0; i < n; ++i) {
		auto step = add(total, 1);
		total = co_await std::move(step);
	}
	co_return total;
}

Task<std::unique_ptr<std::string>> make_text()
{
	co_return std::make_unique<std::string>("moved");
}

Task<void> fail()
{
	throw std::runtime_error("inner failure");
	// This is not reached, but it makes the function a coroutine. Without it the exception would
	// leave the call itself and not the await.
	co_return;
}

Task<std::string> catch_inner()
{
	try {
		auto failing = fail();
		co_await std::move(failing);
	} catch (const std::runtime_error &error) {
		co_return std::string(error.what());
	}
	co_return std::string("nothing thrown");
}

} // namespace

TEST(Task, ReturnsTheValueOfNestedTasks)
{
	Runtime runtime;
	EXPECT_EQ(runtime.block_on(add(2, 3)), 5);
	auto text = runtime.block_on(make_text());
	ASSERT_TRUE(text);
	EXPECT_EQ(*text, "moved");
}

TEST(Task, ImmediateCompletionsDoNotGrowTheStack)
{
	Runtime runtime;
	// If each completion left a frame on the stack, a million of them in one loop would overflow
	// it.
	EXPECT_EQ(runtime.block_on(sum_to(1000000)), 1000000);
}

TEST(Task, ExceptionsCrossAwaitsInsideATask)
{
	Runtime runtime;
	EXPECT_EQ(runtime.block_on(catch_inner()), "inner failure");
}

TEST(TaskDeathTest, AnExceptionLeavingATaskStopsTheProgram)
{
	// The block runs in a child process, which has to die by SIGABRT with the exception's text in
	// its error output.
	EXPECT_EXIT(
		{
			Runtime runtime;
			runtime.block_on(fail());
		},
		testing::KilledBySignal(SIGABRT), "a task ended with an exception: inner failure");
}
