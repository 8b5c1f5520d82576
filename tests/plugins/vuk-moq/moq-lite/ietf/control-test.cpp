// Control: queuing encoded frames with their traces, refusals, and request ids within the limit.
#include <gtest/gtest.h>

#include "moq-lite/ietf/control.hpp"
#include "moq-lite/ietf/publish.hpp"
#include "moq-lite/ietf/subscribe.hpp"
#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/spawn.hpp"

#include <string>
#include <vector>

using namespace moq_lite;
using namespace moq_lite::ietf;

namespace {

// The tests take a Control and its ControlQueue from one Control::open call, whose arguments are
// the starting request id limit and whether the ids are the client's. Messages go in through send
// on any copy of the Control and come out of the queue as whole encoded frames, with log::Capture
// recording what was logged on the way. Request ids are awaited from the same Control, and a
// waiter parks until set_max_request_id raises the limit or the queue is dropped. Tests with a
// parked waiter run as one coroutine that spawns the wait, settles, changes the state and then
// joins.
Task<std::optional<EncodedMessage>> next_frame(ControlQueue &queue)
{
	co_return co_await queue.recv();
}

// Takes the Control by value, so the coroutine frame holds its own copy for as long as the spawned
// wait lasts.
Task<Result<uint64_t>> take_id(Control control)
{
	co_return co_await control.next_request_id();
}

// Runs the tasks a little: enough for a waiter to park.
Task<void> settle()
{
	// A parked waiter gives no signal to wait for, so a fixed number of yields stands in for one.
	for (int i = 0; i < 8; ++i)
		co_await yield_now();
}

// The code stays at 500 because these tests vary only the id and the length of the reason.
SubscribeError subscribe_error(uint64_t id, std::string reason)
{
	return request_error<SubscribeError>(id, 500, std::move(reason));
}

} // namespace

TEST(Control, QueuesTheWholeFrameAndTracesIt)
{
	Runtime runtime;
	log::Capture capture;
	auto [control, queue] = Control::open(0, true);
	ASSERT_TRUE(control.send(SubscribeOk{1, 1}).ok());

	const auto frame = runtime.block_on(next_frame(queue));
	ASSERT_TRUE(frame.has_value());
	// Type 4, then the 16-bit length 6, then six body bytes that begin with the request id and the
	// track alias, both 1.
	EXPECT_EQ(*frame, (EncodedMessage{0x04, 0x00, 0x06, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00}));

	const auto sending = capture.find("sending control message");
	ASSERT_EQ(sending.size(), 1u);
	EXPECT_EQ(sending[0].target, "moq_lite::ietf::control");
	EXPECT_EQ(sending[0].level, log::Level::Debug);
	EXPECT_EQ(sending[0].field("message"), "SubscribeOk { request_id: RequestId(1), track_alias: 1 }");

	const auto encoded = capture.find("encoded control message");
	ASSERT_EQ(encoded.size(), 1u);
	EXPECT_EQ(encoded[0].level, log::Level::Trace);
	EXPECT_EQ(encoded[0].field("id"), "4");
	// The traced size is the whole frame, 1 type byte + 2 length bytes + 6 body bytes = 9, and the
	// hex covers the same nine bytes.
	EXPECT_EQ(encoded[0].field("size"), "9");
	EXPECT_EQ(encoded[0].field("hex"), "040006010100020000");
}

TEST(Control, FramesOfOneSenderKeepTheirOrder)
{
	Runtime runtime;
	auto [control, queue] = Control::open(0, true);
	// A copy feeds the same queue, so sends through either handle must come out in the order they
	// were made.
	Control copy = control;
	ASSERT_TRUE(control.send(PublishNamespaceOk{1}).ok());
	ASSERT_TRUE(copy.send(PublishNamespaceOk{2}).ok());
	ASSERT_TRUE(control.send(PublishNamespaceOk{3}).ok());
	// The counter is a uint8_t so that it can stand in the byte list without a narrowing
	// conversion.
	for (uint8_t id = 1; id <= 3; ++id)
		EXPECT_EQ(runtime.block_on(next_frame(queue)), (EncodedMessage{0x07, 0x00, 0x01, id}));
}

TEST(Control, SendingAfterTheWriterEndedIsAClosedChannel)
{
	log::Capture capture;
	auto [control, queue] = Control::open(0, true);
	{
		// The binding itself lives until the test ends, so the queue is moved into a local that
		// dies at the closing brace.
		ControlQueue gone = std::move(queue);
	}
	auto result = control.send(subscribe_error(1, ""));
	ASSERT_FALSE(result.ok());
	EXPECT_EQ(result.error().kind(), Error::Kind::Transport);
	EXPECT_EQ(to_string(result.error()), "transport error: channel closed");
	EXPECT_EQ(capture.count("sending control message"), 1u) << "logged before the queue refused it";
}

TEST(Control, ATooLargeBodyIsRefusedAndNothingIsQueued)
{
	Runtime runtime;
	log::Capture capture;
	auto [control, queue] = Control::open(0, true);
	// The body length is a 16-bit field, so a reason of 70000 bytes cannot fit below its maximum
	// of 65535.
	auto result = control.send(subscribe_error(1, std::string(70000, 'x')));
	ASSERT_FALSE(result.ok());
	EXPECT_EQ(result.error(), Error::TooLarge);

	const auto warnings = capture.find("message too large");
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].target, "moq_lite::ietf::control");
	EXPECT_EQ(warnings[0].level, log::Level::Warn);
	// The id in the warning is the message type, 5 for SubscribeError, not the request id, which
	// is 1 here.
	EXPECT_EQ(warnings[0].field("id"), "5");
	EXPECT_EQ(capture.count("encoded control message"), 0u);

	ASSERT_TRUE(control.send(PublishNamespaceOk{9}).ok()) << "the control state goes on";
	// This is the first frame read from the queue, so it also proves that the refused message left
	// no partial frame ahead of it.
	EXPECT_EQ(runtime.block_on(next_frame(queue)), (EncodedMessage{0x07, 0x00, 0x01, 0x09}));
}

TEST(Control, TheQueueEndsWhenEveryControlIsGone)
{
	Runtime runtime;
	auto [control, queue] = Control::open(0, true);
	ASSERT_TRUE(control.send(PublishNamespaceOk{1}).ok());
	{
		// No copy was made in this test, so destroying this one Control removes the last sender.
		Control gone = std::move(control);
	}
	EXPECT_TRUE(runtime.block_on(next_frame(queue)).has_value()) << "queued frames drain first";
	EXPECT_FALSE(runtime.block_on(next_frame(queue)).has_value());
}

TEST(RequestIds, TheClientTakesEvenIdsUpToTheLimit)
{
	Runtime runtime;
	auto [control, queue] = Control::open(10, true);
	runtime.block_on([](Control control) -> Task<void> {
		// The limit is exclusive: with 10, the ids 0 to 8 are handed out at once and the next one,
		// 10, has to wait.
		for (uint64_t expected : {0, 2, 4, 6, 8}) {
			auto id = co_await control.next_request_id();
			EXPECT_EQ(id.value(), expected);
		}
		auto sixth = spawn_child(take_id(control));
		co_await settle();
		EXPECT_FALSE(sixth.finished()) << "10 is not below the limit";
		// 11 is the smallest limit that admits id 10.
		control.set_max_request_id(11);
		auto id = co_await sixth.join();
		EXPECT_TRUE(id.has_value());
		// The ASSERT macros use a plain return, which a coroutine does not allow, so a failed
		// expectation is followed by co_return.
		if (!(id.has_value()))
			co_return;
		EXPECT_EQ(id->value(), 10u);
	}(control));
}

TEST(RequestIds, TheServerTakesOddIds)
{
	Runtime runtime;
	auto [control, queue] = Control::open(100, false);
	for (uint64_t expected : {1, 3, 5})
		EXPECT_EQ(runtime.block_on(take_id(control)).value(), expected);
}

TEST(RequestIds, ALimitOfZeroWaitsForTheFirstRaise)
{
	Runtime runtime;
	auto [control, queue] = Control::open(0, true);
	runtime.block_on([](Control control) -> Task<void> {
		// The client's first id is 0, which is not below a limit of 0, so even the first request
		// parks. A limit of 1 then admits just that id.
		auto first = spawn_child(take_id(control));
		co_await settle();
		EXPECT_FALSE(first.finished());
		control.set_max_request_id(1);
		auto id = co_await first.join();
		EXPECT_TRUE(id.has_value());
		if (!(id.has_value()))
			co_return;
		EXPECT_EQ(id->value(), 0u);
	}(control));
}

TEST(RequestIds, ARaiseWakesEveryWaiterAndEachGetsItsOwnId)
{
	Runtime runtime;
	auto [control, queue] = Control::open(8, true);
	runtime.block_on([](Control control) -> Task<void> {
		// Uses up 0, 2, 4 and 6, so the next id, 8, meets the limit of 8 and both waiters park.
		for (int i = 0; i < 4; ++i)
			(void)co_await control.next_request_id();
		auto one = spawn_child(take_id(control));
		auto two = spawn_child(take_id(control));
		co_await settle();
		control.set_max_request_id(6);
		co_await settle();
		EXPECT_FALSE(one.finished() || two.finished()) << "a lower limit is stored, nobody gets an id";
		// 12 leaves room for exactly the two ids awaited, 8 and 10.
		control.set_max_request_id(12);
		auto a = co_await one.join();
		auto b = co_await two.join();
		EXPECT_TRUE(a.has_value() && b.has_value());
		if (!(a.has_value() && b.has_value()))
			co_return;
		// Which waiter is served first is not part of the contract, so the two ids are compared in
		// sorted order.
		const uint64_t low = std::min(a->value(), b->value());
		const uint64_t high = std::max(a->value(), b->value());
		EXPECT_EQ(low, 8u);
		EXPECT_EQ(high, 10u);
	}(control));
}

TEST(RequestIds, TheEndOfTheSessionCancelsAWaitWithoutTakingAnId)
{
	Runtime runtime;
	auto [control, queue] = Control::open(2, true);
	// The queue is moved into the coroutine so that it can be destroyed while the wait is parked.
	runtime.block_on([](Control control, ControlQueue queue) -> Task<void> {
		EXPECT_EQ((co_await control.next_request_id()).value(), 0u);
		auto waiting = spawn_child(take_id(control));
		co_await settle();
		{
			ControlQueue gone = std::move(queue);
		}
		auto result = co_await waiting.join();
		EXPECT_TRUE(result.has_value());
		if (!(result.has_value()))
			co_return;
		// Two layers are checked: the optional says that the task ran to its end, the Result
		// inside it carries the cancellation.
		EXPECT_FALSE(result->ok());
		if (result->ok())
			co_return;
		EXPECT_EQ(result->error(), Error::Cancel);
		control.set_max_request_id(10);
		// The id is 2 and not 4, so the cancelled wait did not use it up. An id below the limit is
		// still given out although the queue is gone.
		EXPECT_EQ((co_await control.next_request_id()).value(), 2u);
	}(control, std::move(queue)));
}
