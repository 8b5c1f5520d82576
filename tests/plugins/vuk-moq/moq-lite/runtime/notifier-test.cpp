// The wake-all notifier: tickets make a notification between the look and the wait count.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/notifier.hpp"
#include "moq-lite/runtime/spawn.hpp"

using namespace moq_lite;

namespace {

Task<void> wait_and_count(Notifier &notifier, uint64_t ticket, int &woken)
{
	co_await notifier.wait(ticket);
	++woken;
}

Task<int> wake_all_of(Notifier &notifier)
{
	int woken = 0;
	// One ticket for all three, taken before any of them runs, so the single notification below
	// counts for each.
	const uint64_t ticket = notifier.ticket();
	auto first = spawn_child(wait_and_count(notifier, ticket, woken));
	auto second = spawn_child(wait_and_count(notifier, ticket, woken));
	auto third = spawn_child(wait_and_count(notifier, ticket, woken));
	// Waits until all three are registered, so the test shows waiters being woken and not tickets
	// that were already out of date.
	while (notifier.waiting() < 3)
		co_await yield_now();
	notifier.notify_all();
	// Each child writes to the counter in this frame, so all must be joined before it goes away.
	co_await first.join();
	co_await second.join();
	co_await third.join();
	co_return woken;
}

} // namespace

TEST(Notifier, ANotificationAfterTheTicketIsNotLost)
{
	Notifier notifier;
	const uint64_t ticket = notifier.ticket();
	auto waiting = notifier.wait(ticket);
	EXPECT_FALSE(waiting.poll().has_value());
	notifier.notify_all();
	// One notification moves the ticket on by one, and the wait gives the new number.
	EXPECT_EQ(waiting.poll(), ticket + 1);
	EXPECT_FALSE(notifier.wait(notifier.ticket()).poll().has_value()) << "a fresh ticket waits again";
}

TEST(Notifier, WakesEveryWaiter)
{
	Runtime runtime;
	Notifier notifier;
	EXPECT_EQ(runtime.block_on(wake_all_of(notifier)), 3);
	EXPECT_EQ(notifier.waiting(), 0u);
}
