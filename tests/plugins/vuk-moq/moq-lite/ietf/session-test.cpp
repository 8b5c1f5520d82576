// The session: how the control reader ends and with which close code, the dispatch of the
// messages that only the session itself handles, and the announce loop.
#include "peer.hpp"

using namespace ietf_test;

namespace {

// One way for the control stream to end, with the close it must lead to.
struct EndingCase {
	const char *name;
	// Pushed to the session as they are, so a case can also stop in the middle of a message.
	ByteList bytes;
	// Whether the peer ends its stream after the bytes. Where this is false, the message itself
	// has to bring the session down.
	bool finish;
	// Zero also selects the expected log line: "session closed" for 0, "session error" for other
	// codes.
	uint32_t code;
	// Sent in the close and, for a code other than 0, also expected in the err field of the log.
	std::string reason;
	bool received; // logged as a received control message first
};

} // namespace

TEST(IetfSession, TheControlReaderEndsTheSessionWithTheRightCode)
{
	// A message is a varint type, a two-byte length and the body. A lone 40 announces a second
	// type byte that never comes, and 03 00 10 01 promises 16 bytes but brings one. The
	// trailing-bytes case decodes 0a and is left with 01, so it counts as received before it
	// fails, whereas a body that cannot be decoded does not.
	const EndingCase cases[] = {
		{"a clean end between messages", frame(0x07, {0x00}), true, 0, "", true},
		{"an end inside the type", {0x40}, true, 5, "decode error: short buffer", false},
		{"an end after the type", {0x07}, true, 5, "decode error: short buffer", false},
		{"an end inside the length", {0x07, 0x00}, true, 5, "decode error: short buffer", false},
		{"an end inside the body", {0x03, 0x00, 0x10, 0x01}, true, 5, "decode error: short buffer", false},
		{"trailing bytes", frame(0x15, {0x0a, 0x01}), false, 14, "wrong frame size", true},
		{"a body that does not decode",
		 frame(0x03, ByteList{0x01, 0x00} + text("t") + ByteList{0x00, 0x02, 0x00, 0x02, 0x00}), false, 5,
		 "decode error: unsupported", false},
		{"a one-field message without its field", frame(0x0a, {}), false, 5, "decode error: short buffer",
		 false},
		{"TrackStatus", frame(0x0d, ByteList{0x01, 0x00} + text("t") + ByteList{0x00, 0x02, 0x01, 0x02, 0x00}),
		 false, 17, "unsupported", true},
		{"GoAway", frame(0x10, text("https://elsewhere")), false, 17, "unsupported", true},
		{"SubscribeNamespaceOk", frame(0x12, {0x01}), false, 17, "unsupported", true},
		{"SubscribeNamespaceError", frame(0x13, ByteList{0x01, 0x02} + text("no")), false, 17, "unsupported",
		 true},
		{"FetchOk", frame(0x18, {0x01, 0x02, 0x00, 0x00, 0x00, 0x00}), false, 17, "unsupported", true},
		{"FetchError", frame(0x19, ByteList{0x01, 0x02} + text("no")), false, 17, "unsupported", true},
		{"type 0x0", frame(0x00, {}), false, 16, "unexpected message", false},
		{"type 0x1", frame(0x01, {0x01}), false, 16, "unexpected message", false},
		{"type 0xe", frame(0x0e, {0x01, 0x02}), false, 16, "unexpected message", false},
		{"type 0x1c", frame(0x1c, {}), false, 16, "unexpected message", false},
		{"a second set-up", frame(0x20, {0x01, 0x02}), false, 16, "unexpected message", false},
		{"an unknown namespace withdrawn", frame(0x09, ByteList{0x01} + text("nobody")), false, 13, "not found",
		 true},
	};
	for (const auto &c : cases) {
		// Each case gets its own capture and session, since an ended session cannot take another
		// message and the events are counted.
		log::Capture capture;
		SessionHarness harness;
		harness.peer().push(c.bytes);
		if (c.finish)
			harness.peer().finish();
		auto close = harness.wait_close();
		ASSERT_TRUE(close.has_value()) << c.name;
		EXPECT_EQ(close->code, c.code) << c.name;
		EXPECT_EQ(close->reason, c.reason) << c.name;
		EXPECT_EQ(capture.count("received control message") > 0, c.received) << c.name;

		// Read without waiting, so the event must have been logged by the time the close is seen.
		const auto ended = capture.find(c.code == 0 ? "session closed" : "session error");
		ASSERT_EQ(ended.size(), 1u) << c.name;
		EXPECT_EQ(ended[0].target, "moq_lite::ietf::session") << c.name;
		EXPECT_EQ(ended[0].level, c.code == 0 ? log::Level::Info : log::Level::Warn) << c.name;
		if (c.code != 0) {
			EXPECT_EQ(ended[0].field("err"), c.reason) << c.name;
		}
	}
}

TEST(IetfSession, PublishOkAndPublishErrorAreNotDecoded)
{
	for (uint64_t type : {0x1e, 0x1f}) {
		log::Capture capture;
		SessionHarness harness;
		// The body is filler. A decoder that looked at it could fail with another code, but the
		// session must close with 17 on the type alone.
		harness.peer().push(frame(type, {0x01, 0x02, 0x03}));
		auto close = harness.wait_close();
		ASSERT_TRUE(close.has_value());
		EXPECT_EQ(close->code, 17u);
		const auto unsupported = capture.find("received control message (unsupported)");
		ASSERT_EQ(unsupported.size(), 1u);
		// The id is logged in decimal: 0x1e appears as "30" and 0x1f as "31".
		EXPECT_EQ(unsupported[0].field("message_id"), std::to_string(type));
		// The capture matches the whole message text, otherwise the "(unsupported)" event would be
		// counted here too.
		EXPECT_EQ(capture.count("received control message"), 0u);
	}
}

TEST(IetfSession, ALostConnectionTerminatesTheSession)
{
	log::Capture capture;
	SessionHarness harness;
	// The text given for the loss does not reach the close, which has code 1 and an empty reason.
	// The log tells this case apart from a clean end and from an error by a line of its own.
	harness.client().lose_connection("cable pulled");
	auto close = harness.wait_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 1u);
	EXPECT_EQ(close->reason, "");
	const auto terminated = capture.find("session terminated");
	ASSERT_EQ(terminated.size(), 1u);
	EXPECT_EQ(terminated[0].level, log::Level::Info);
}

TEST(IetfSession, QuietMessagesLeaveTheSessionRunningAndSendNothing)
{
	log::Capture capture;
	SessionHarness harness;
	// The five messages arrive in one piece, so the reader also has to find the boundaries between
	// them.
	harness.peer().push(frame(0x11, {0x01, 0x00, 0x00}) + frame(0x14, {0x01}) + frame(0x07, {0x00}) +
			    frame(0x17, {0x05}) + frame(0x1a, {0x09}));
	ASSERT_TRUE(wait_until([&] { return capture.count("received control message") == 5; }));
	// Each warning is logged after its message was received.
	ASSERT_TRUE(wait_until(
		[&] { return capture.count("fetch cancel") == 1 && capture.count("ignoring requests blocked") == 1; }));
	EXPECT_FALSE(harness.client().sent_close().has_value());

	const auto fetch_cancel = capture.find("fetch cancel");
	ASSERT_EQ(fetch_cancel.size(), 1u);
	EXPECT_EQ(fetch_cancel[0].target, "moq_lite::ietf::publisher");
	EXPECT_EQ(fetch_cancel[0].level, log::Level::Warn);
	// The body 05 of message 0x17 is the request id. The same goes for 09 in message 0x1a.
	EXPECT_EQ(fetch_cancel[0].field("msg"), "FetchCancel { request_id: RequestId(5) }");
	const auto blocked = capture.find("ignoring requests blocked");
	ASSERT_EQ(blocked.size(), 1u);
	EXPECT_EQ(blocked[0].field("msg"), "RequestsBlocked { request_id: RequestId(9) }");

	// A clean end comes first, so that the check for answers covers the whole life of the session
	// and not just the moment after the last message.
	harness.peer().finish();
	auto close = harness.wait_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 0u);
	EXPECT_TRUE(harness.peer().frames().empty()) << "nothing was answered";
}

TEST(IetfSession, ASubscribeUpdateIsRefusedAndTheSessionGoesOn)
{
	SessionHarness harness;
	// The refusal must carry the request id 3, the first byte of this body. The bytes 41 F4 in the
	// answer are the varint for 500.
	harness.peer().push(frame(0x02, {0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
	ASSERT_TRUE(harness.peer().wait_frames(SubscribeError::id, 1));
	EXPECT_EQ(harness.peer().frames_of(SubscribeError::id)[0].body,
		  (ByteList{0x03, 0x41, 0xF4} + text("subscribe update not supported")));
	// In contrast to the unsupported messages above, this one must not close the session.
	EXPECT_FALSE(harness.client().sent_close().has_value());
}

TEST(IetfSession, TheTraceEventsShowEachFrame)
{
	log::Capture capture;
	SessionHarness harness;
	harness.peer().push(frame(0x07, {0x02}));
	// This event comes last of the three, so the other two can be read afterwards without waiting.
	ASSERT_TRUE(wait_until([&] { return capture.count("received control message") == 1; }));
	const auto reading = capture.find("reading control message");
	ASSERT_EQ(reading.size(), 1u);
	EXPECT_EQ(reading[0].field("id"), "7");
	// The size is that of the body, here the single byte 02, without type and length.
	EXPECT_EQ(reading[0].field("size"), "1");
	const auto decoding = capture.find("decoding control message");
	ASSERT_EQ(decoding.size(), 1u);
	EXPECT_EQ(decoding[0].field("hex"), "02");
	EXPECT_EQ(capture.find("received control message")[0].field("message"),
		  "PublishNamespaceOk { request_id: RequestId(2) }");
}

// Checks that the peer's limit on request ids holds announcements back and that raising it
// releases them.
TEST(IetfSession, AnnouncementsWaitForRequestIds)
{
	log::Capture capture;
	SessionHarness::Options options;
	// The limit is exclusive and ids grow in steps of two: 0 is below 2 and may be used, while the
	// next id, 2, has to wait.
	options.max_request_id = 2;
	SessionHarness harness(options);
	// Both producers stay in scope to the end, as a broadcast that lost its producer would be
	// withdrawn.
	auto [first, first_consumer] = BroadcastProducer::new_pair();
	auto [second, second_consumer] = BroadcastProducer::new_pair();
	harness.publish_origin.publish_broadcast("one", std::move(first_consumer));
	harness.publish_origin.publish_broadcast("two", std::move(second_consumer));

	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespace::id, 1));
	// Leaves time for a second announcement that ignores the limit to appear.
	std::this_thread::sleep_for(50ms);
	auto announced = harness.peer().frames_of(PublishNamespace::id);
	ASSERT_EQ(announced.size(), 1u) << "the second waits for the peer's limit";
	EXPECT_EQ(announced[0].body, (ByteList{0x00, 0x01} + text("one") + ByteList{0x00}));

	// Raises the limit to 4, which frees id 2 but not yet id 4.
	harness.peer().push(frame(MaxRequestId::id, {0x04}));
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespace::id, 2));
	EXPECT_EQ(harness.peer().frames_of(PublishNamespace::id)[1].body,
		  (ByteList{0x02, 0x01} + text("two") + ByteList{0x00}));
	const auto logged = capture.find("announce");
	ASSERT_EQ(logged.size(), 2u);
	EXPECT_EQ(logged[0].target, "moq_lite::ietf::publisher");
	EXPECT_EQ(logged[0].field("broadcast"), "one");
}

TEST(IetfSession, AnAnnouncementThatGoesAwayIsWithdrawnAfterItWentOut)
{
	SessionHarness::Options options;
	// No id is available at all, so the announcement has to wait from the start.
	options.max_request_id = 0;
	SessionHarness harness(options);
	{
		auto [broadcast, consumer] = BroadcastProducer::new_pair();
		harness.publish_origin.publish_broadcast("gone", std::move(consumer));
		// Lets the announce loop pick up the broadcast before the end of the block destroys its
		// producer.
		std::this_thread::sleep_for(20ms);
	}
	std::this_thread::sleep_for(20ms);
	EXPECT_TRUE(harness.peer().frames().empty());
	// A limit of 10 makes id 0 available, although the broadcast is gone by now.
	harness.peer().push(frame(MaxRequestId::id, {0x0a}));
	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespaceDone::id, 1));
	const auto &frames = harness.peer().frames();
	// Exactly two messages, in this order: the waiting announcement still goes out, and its
	// withdrawal must follow so that the peer is not left with a dead broadcast.
	ASSERT_EQ(frames.size(), 2u);
	EXPECT_EQ(frames[0],
		  (ControlFrame{PublishNamespace::id, ByteList{0x00, 0x01} + text("gone") + ByteList{0x00}}));
	// The withdrawal names the namespace and carries no request id, unlike the announcement, which
	// starts with 00.
	EXPECT_EQ(frames[1], (ControlFrame{PublishNamespaceDone::id, ByteList{0x01} + text("gone")}));
}

TEST(IetfSession, AnAnnouncementTooLargeToSendLeavesTheSessionRunning)
{
	log::Capture capture;
	SessionHarness harness;
	auto [large, large_consumer] = BroadcastProducer::new_pair();
	// A name of 70000 bytes cannot fit into a message whose two-byte length ends at 65535.
	harness.publish_origin.publish_broadcast(std::string(70000, 'x'), std::move(large_consumer));
	auto [small, small_consumer] = BroadcastProducer::new_pair();
	harness.publish_origin.publish_broadcast("small", std::move(small_consumer));

	ASSERT_TRUE(harness.peer().wait_frames(PublishNamespace::id, 1));
	// Id 2 shows that the failed announcement used up id 0 and that the loop went on to the next
	// broadcast.
	EXPECT_EQ(harness.peer().frames_of(PublishNamespace::id)[0].body,
		  (ByteList{0x02, 0x01} + text("small") + ByteList{0x00}))
		<< "the large one took id 0 and failed alone";
	EXPECT_EQ(capture.count("message too large"), 1u);
	EXPECT_FALSE(harness.client().sent_close().has_value());
}

TEST(IetfSession, ControlMessagesLeaveInQueuingOrder)
{
	SessionHarness harness;
	// Two refused updates in one piece, with ids 1 and 5. The answers must keep that order, which
	// the first byte of each body shows.
	harness.peer().push(frame(0x02, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) +
			    frame(0x02, {0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
	ASSERT_TRUE(harness.peer().wait_frames(SubscribeError::id, 2));
	const auto refusals = harness.peer().frames_of(SubscribeError::id);
	EXPECT_EQ(refusals[0].body[0], 0x01);
	EXPECT_EQ(refusals[1].body[0], 0x05);
}
