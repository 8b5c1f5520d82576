// One-shot channels: the value, a sender dropped unsent, a receiver gone.
#include <gtest/gtest.h>

#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <memory>
#include <string>

using namespace moq_lite;

namespace {

Task<std::optional<std::string>> receive(OneshotReceiver<std::string> receiver)
{
	co_return co_await receiver.recv();
}

Task<void> send_soon(OneshotSender<std::string> sender)
{
	sender.send("ready");
	co_return;
}

Task<std::optional<std::string>> wait_for_sender(OneshotReceiver<std::string> receiver,
						 OneshotSender<std::string> sender)
{
	// The sender goes to a task of its own while this one keeps the receiver, so the value has to
	// cross from one task to the other.
	spawn(send_soon(std::move(sender)));
	co_return co_await receiver.recv();
}

} // namespace

TEST(Oneshot, DeliversTheValueSentFromAnotherTask)
{
	Runtime runtime;
	auto [sender, receiver] = oneshot<std::string>();
	EXPECT_EQ(runtime.block_on(wait_for_sender(std::move(receiver), std::move(sender))), "ready");
}

TEST(Oneshot, ASenderDroppedUnsentGivesNothing)
{
	Runtime runtime;
	auto [sender, receiver] = oneshot<std::string>();
	{
		// Destroys the sender at the end of the block without a send. The receiver must then
		// complete with nothing instead of waiting for ever.
		auto gone = std::move(sender);
	}
	EXPECT_EQ(runtime.block_on(receive(std::move(receiver))), std::nullopt);
}

TEST(Oneshot, SendingAfterTheReceiverWentFails)
{
	auto [sender, receiver] = oneshot<std::shared_ptr<int>>();
	{
		auto gone = std::move(receiver);
	}
	EXPECT_TRUE(sender.is_closed());
	auto value = std::make_shared<int>(1);
	EXPECT_FALSE(sender.send(value));
	// The channel does not hold on to a value it could not deliver; only the test's own reference
	// is left.
	EXPECT_EQ(value.use_count(), 1);
	// The sender is spent even though the send failed, so a second attempt with it is not
	// possible.
	EXPECT_FALSE(sender) << "sending gives the sender up";
}

TEST(Oneshot, AnEmptySignalCarriesNoValue)
{
	auto [sender, receiver] = oneshot();
	EXPECT_TRUE(sender.send({}));
	auto receiving = receiver.recv();
	auto got = receiving.poll();
	// There are two layers: the outer optional says that the receive has completed, the inner one
	// that a value was sent and the sender was not merely dropped.
	ASSERT_TRUE(got.has_value());
	EXPECT_TRUE(got->has_value());
}
