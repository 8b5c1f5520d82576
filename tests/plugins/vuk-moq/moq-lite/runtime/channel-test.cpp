// Unbounded channels: order, closing by the last sender or receiver, receiver close, and several
// receivers sharing the items.
#include <gtest/gtest.h>

#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/channel.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <memory>
#include <set>
#include <vector>

using namespace moq_lite;

namespace {

// Receives until the channel ends; a receiver that yields after each item lets others take turns.
template <class R> Task<std::vector<int>> drain(R &receiver, bool yield_between = false)
{
	std::vector<int> items;
	for (;;) {
		// An empty item means that the channel has ended: it is closed and nothing is left in the
		// queue.
		auto receiving = receiver.recv();
		auto item = co_await std::move(receiving);
		if (!item)
			co_return items;
		items.push_back(*item);
		if (yield_between)
			co_await yield_now();
	}
}

// Owns its receiver, because drain only refers to one; this frame keeps it alive until drain has
// returned.
Task<std::vector<int>> drain_shared(MultiReceiver<int> receiver)
{
	co_return co_await drain(receiver, true);
}

Task<void> send_range(Sender<int> sender, int from, int to)
{
	for (int i = from; i < to; ++i) {
		sender.send(i);
		// Lets the receivers run between items, so that both are taking from the queue while it is
		// being filled.
		co_await yield_now();
	}
}

Task<std::vector<int>> share_between_two(MultiReceiver<int> receiver, Sender<int> sender)
{
	auto first = spawn_child(drain_shared(receiver));
	// One child gets a copy and the other the original, and the sender moves away as well. No
	// handle stays in this frame, so the stream ends when send_range returns, and both drains can
	// finish.
	auto second = spawn_child(drain_shared(std::move(receiver)));
	auto sending = spawn_child(send_range(std::move(sender), 0, 100));
	co_await sending.join();
	auto a = co_await first.join();
	auto b = co_await second.join();
	std::vector<int> all = a.value_or(std::vector<int>{});
	all.insert(all.end(), b->begin(), b->end());
	co_return all;
}

} // namespace

TEST(Channel, ItemsArriveInOrderAndTheLastSenderEndsTheStream)
{
	Runtime runtime;
	auto [sender, receiver] = channel<int>();
	auto copy = sender;
	sender.send(1);
	copy.send(2);
	sender.release();
	// The channel is still open after the first release because the copy is a sender too; only the
	// second release ends it, after the three queued items.
	copy.send(3);
	copy.release();
	EXPECT_EQ(runtime.block_on(drain(receiver)), std::vector<int>({1, 2, 3}));
}

TEST(Channel, TheLastReceiverGoingRefusesSendsAndReleasesTheQueue)
{
	auto [sender, receiver] = channel<std::shared_ptr<int>>();
	auto item = std::make_shared<int>(4);
	EXPECT_TRUE(sender.send(item));
	// One reference is the test's own and the other is in the queue, which makes the count a way
	// to see when the queue lets go.
	EXPECT_EQ(item.use_count(), 2);
	{
		// Moving the receiver into a local of this block destroys it at the closing brace.
		auto gone = std::move(receiver);
	}
	EXPECT_EQ(item.use_count(), 1) << "queued items go with the last receiver";
	EXPECT_TRUE(sender.is_closed());
	EXPECT_FALSE(sender.send(item));
	// A refused item is not kept anywhere: the count is back to the test's own reference.
	EXPECT_EQ(item.use_count(), 1);
}

TEST(Channel, ClosingTheReceiverRefusesSendsButKeepsTheQueue)
{
	Runtime runtime;
	auto [sender, receiver] = channel<int>();
	sender.send(1);
	sender.send(2);
	receiver.close();
	EXPECT_FALSE(sender.send(3));
	// Items queued before the close can still be taken, here 1 directly and then 2 through the
	// waiting path.
	EXPECT_EQ(receiver.try_recv(), 1);
	EXPECT_EQ(runtime.block_on(drain(receiver)), std::vector<int>({2})) << "closed and empty ends the wait";
}

TEST(Channel, SharedReceiversEachTakeDistinctItems)
{
	Runtime runtime;
	auto [sender, receiver] = multi_channel<int>();
	auto all = runtime.block_on(share_between_two(std::move(receiver), std::move(sender)));
	EXPECT_EQ(all.size(), 100u);
	// 100 received items and 100 different values among them: none was lost and none was delivered
	// twice.
	EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 100u) << "no item reaches two receivers";
}
