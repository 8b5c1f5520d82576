// The publisher's announce streams: the list of what is active under the prefix, then updates,
// and how the task ends.
#include "lite-peer.hpp"

using namespace lite_test;

namespace {

ByteList announce_request(const char *prefix)
{
	// The leading 0x01 is the stream type that routes a bidirectional stream to the announce task;
	// the encoded request follows it.
	return ByteList{0x01} + encoded([&](BytesMut &b) { lite_encode_announce_request(Path(prefix), b); });
}

ByteList list_of(const std::vector<Path> &paths)
{
	return encoded([&](BytesMut &b) { lite_encode_announce_list(paths, b); });
}

ByteList update(const Announce &announce)
{
	return encoded([&](BytesMut &b) { lite_encode_announce(announce, b); });
}

// The caller has to hold the returned producer, since closing it is what ends the broadcast for
// those following the origin.
BroadcastProducer publish(LiteHarness &harness, const char *path)
{
	auto [producer, consumer] = BroadcastProducer::new_pair();
	harness.publish_origin.publish_broadcast(Path(path), std::move(consumer));
	return producer;
}

// Does no work itself: its completion shows that the runtime has got round to a task queued after
// the earlier ones.
Task<bool> runtime_turn()
{
	co_return true;
}

} // namespace

TEST(LitePublisherAnnounce, ListsThenFollowsTheBroadcastsUnderThePrefix)
{
	log::Capture capture;
	LiteHarness harness;
	auto a = publish(harness, "room/a");
	// Lies outside the requested prefix, so it must show up neither in the bytes nor in the log.
	auto elsewhere = publish(harness, "other/x");
	auto stream = harness.server().open_bi_raw();
	stream.send->push(announce_request("room"));
	Taken answer{*stream.recv, {}};
	// Paths go out relative to the prefix: "room/a" is sent as "a", while the log field keeps the
	// full path.
	ByteList wanted = list_of({Path("a")});
	ASSERT_TRUE(answer.wait_size(wanted.size()));
	EXPECT_EQ(answer.now(), wanted);
	const auto start = capture.find("announcing start");
	ASSERT_EQ(start.size(), 1u);
	EXPECT_EQ(start[0].level, log::Level::Trace);
	EXPECT_EQ(start[0].field("root"), "room");
	const auto listed = capture.find("announce");
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_EQ(listed[0].field("broadcast"), "room/a");
	EXPECT_EQ(listed[0].level, log::Level::Debug);

	auto b = publish(harness, "room/b");
	// The answer collects every byte since the stream opened, so the expected bytes grow with each
	// update instead of starting again.
	wanted = wanted + update(Announce::Active(Path("b")));
	ASSERT_TRUE(answer.wait_size(wanted.size()));
	b.close();
	wanted = wanted + update(Announce::Ended(Path("b")));
	ASSERT_TRUE(answer.wait_size(wanted.size()));
	// Leaves time for surplus bytes to arrive; the exact comparison after it would otherwise miss
	// them.
	std::this_thread::sleep_for(10ms);
	EXPECT_EQ(answer.now(), wanted);
	EXPECT_EQ(capture.count("unannounce"), 1u);

	// The peer finishing its side is the normal end, which has to be answered with a finish and
	// without a reset code.
	stream.send->finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("announcing complete") == 1; }));
	EXPECT_EQ(capture.find("announcing complete")[0].field("prefix"), "room");
	EXPECT_TRUE(wait_until([&] { return stream.recv->finished(); }));
	EXPECT_FALSE(stream.recv->reset_code().has_value());
}

TEST(LitePublisherAnnounce, APeerFinishingItsSideIsAnsweredWithAFinishThatIsNeverReset)
{
	log::Capture capture;
	LiteHarness harness;
	// Holds the acknowledgement back until the test gives it, which keeps the time between finish
	// and acknowledgement open for the checks.
	harness.server().set_options({.acknowledge = MemoryAcknowledge::Late});
	auto stream = harness.server().open_bi_raw();
	stream.send->push(announce_request(""));
	Taken answer{*stream.recv, {}};
	// The origin is empty, so the list is the two bytes 0x01 0x00.
	ASSERT_TRUE(answer.wait_size(2));
	stream.send->finish();
	ASSERT_TRUE(wait_until([&] { return stream.recv->finished(); }, 30s));
	// Runs after the step that finished the stream, so whatever that step did is done.
	ASSERT_EQ(harness.run(runtime_turn(), 30s), true);
	// Goes through the recorded events and not just the final state, so that an effective reset at
	// any moment is caught.
	const auto no_reset = [&] {
		for (const MemoryEvent &event : stream.recv->events())
			EXPECT_FALSE(event.kind == MemoryEvent::Kind::Reset && event.effective) << to_string(event);
	};
	no_reset();
	EXPECT_FALSE(stream.recv->sender_released()) << "released before the peer acknowledged";
	stream.recv->acknowledge();
	ASSERT_TRUE(wait_until([&] { return stream.recv->sender_released(); }, 30s));
	EXPECT_EQ(stream.recv->reset_code(), std::nullopt);
	// Checked again because letting go of the sender after the acknowledgement must not turn the
	// finish into a reset either.
	no_reset();
	EXPECT_EQ(capture.count("announcing complete"), 1u);
}

TEST(LitePublisherAnnounce, AnEmptyOriginListsNothing)
{
	LiteHarness harness;
	auto stream = harness.server().open_bi_raw();
	stream.send->push(announce_request(""));
	Taken answer{*stream.recv, {}};
	ASSERT_TRUE(answer.wait_size(2));
	EXPECT_EQ(answer.now(), (ByteList{0x01, 0x00}));
}

TEST(LitePublisherAnnounce, AByteAfterTheRequestEndsTheTaskWithAResetOfFive)
{
	log::Capture capture;
	LiteHarness harness;
	auto stream = harness.server().open_bi_raw();
	// The peer may only finish its side after the request. Any further byte is an error, even one
	// that could begin another message.
	stream.send->push(announce_request("") + ByteList{0x01});
	ASSERT_TRUE(wait_until([&] { return capture.count("announcing error") == 1; }));
	const auto failed = capture.find("announcing error")[0];
	EXPECT_EQ(failed.level, log::Level::Warn);
	EXPECT_EQ(failed.target, "moq_lite::lite::publisher");
	// Waited for on its own, as the log line does not show that the reset is already out.
	EXPECT_TRUE(wait_until([&] { return stream.recv->reset_code() == 5u; }));
}

TEST(LitePublisherAnnounce, APeerResetIsLoggedAsCancelled)
{
	log::Capture capture;
	LiteHarness harness;
	auto stream = harness.server().open_bi_raw();
	stream.send->push(announce_request(""));
	Taken answer{*stream.recv, {}};
	ASSERT_TRUE(answer.wait_size(2));
	// The peer's code 1 is not echoed: the publisher resets its own side with 4, its code for a
	// cancel.
	stream.send->reset(1);
	ASSERT_TRUE(wait_until([&] { return capture.count("announcing cancelled") == 1; }));
	EXPECT_EQ(capture.find("announcing cancelled")[0].level, log::Level::Debug);
	EXPECT_TRUE(wait_until([&] { return stream.recv->reset_code() == 4u; }));
}
