// The publisher's subscriptions: the answer per version, the reset codes, the group streams with
// their bytes and priorities, and the abort of stale groups.
#include "lite-peer.hpp"
#include "plugins/vuk-moq/moq-lite/group-delivery.hpp"

#include <thread>

using namespace lite_test;

namespace {

ByteList subscribe_request(uint64_t id, const char *broadcast, const char *track, uint8_t priority)
{
	const Subscribe subscribe{id, Path(broadcast), track, priority};
	// The leading 0x02 is the stream type that routes the stream to the subscribe task.
	return ByteList{0x02} + encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); });
}

// A broadcast "room" with one track "video" of priority 7 in the harness's publish origin.
struct Published {
	// Both producers are members so that the broadcast and its track stay open as long as the test
	// holds this object.
	BroadcastProducer broadcast;
	TrackProducer track;

	explicit Published(LiteHarness &harness)
	{
		auto [producer, consumer] = BroadcastProducer::new_pair();
		auto [track_producer, track_consumer] = Track{"video", 7}.produce();
		// The track goes in before the broadcast is published, so a subscriber that finds "room"
		// also finds "video".
		producer.insert_track(track_consumer);
		harness.publish_origin.publish_broadcast(Path("room"), std::move(consumer));
		broadcast = std::move(producer);
		track = std::move(track_producer);
	}
};

} // namespace

TEST(LitePublisherSubscribe, AMissingBroadcastIsResetWithNotFound)
{
	log::Capture capture;
	LiteHarness harness;
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(3, "nobody", "video", 1));
	ASSERT_TRUE(wait_until([&] { return stream.recv->reset_code().has_value(); }));
	EXPECT_EQ(stream.recv->reset_code(), 13u);
	// The failure comes before the answer, so the peer sees a bare reset and no reply bytes.
	EXPECT_TRUE(stream.recv->written().empty());
	ASSERT_EQ(capture.count("subscribed started"), 1u);
	const auto started = capture.find("subscribed started")[0];
	EXPECT_EQ(started.level, log::Level::Info);
	EXPECT_EQ(started.field("id"), "3");
	EXPECT_EQ(started.field("broadcast"), "nobody");
	EXPECT_EQ(started.field("track"), "video");
	// The error line is waited for separately, because the reset seen above does not prove that it
	// has been logged yet.
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed error") == 1; }));
	const auto failed = capture.find("subscribed error")[0];
	EXPECT_EQ(failed.level, log::Level::Warn);
	EXPECT_EQ(failed.field("err"), "not found");
}

TEST(LitePublisherSubscribe, AnswersWithTheTracksOwnPriorityUnderTheFirstVersion)
{
	struct Case {
		uint64_t version;
		ByteList reply;
	};
	// The second version answers with a single zero byte. The first one adds the priority, and
	// 0x07 is the track's own value, not the 1 that the request asked for.
	for (const Case &c : {Case{lite_v2, {0x00}}, Case{lite_v1, {0x01, 0x07}}}) {
		LiteHarness::Options options;
		options.version = c.version;
		LiteHarness harness(options);
		Published published(harness);
		auto stream = harness.server().open_bi_raw();
		stream.send->push(subscribe_request(0, "room", "video", 1));
		Taken reply{*stream.recv, {}};
		ASSERT_TRUE(reply.wait_size(c.reply.size()));
		// Gives surplus bytes time to appear before the exact comparison.
		std::this_thread::sleep_for(10ms);
		EXPECT_EQ(reply.now(), c.reply);
	}
}

TEST(LitePublisherSubscribe, WritesAGroupWithAnEmptyFrameAndFinishesTheSubscription)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(4, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	// Once the reply is there the subscription is running, so the group appended next belongs to
	// it.
	ASSERT_TRUE(reply.wait_size(1));

	GroupProducer group = published.track.append_group();
	const uint64_t sequence = group.sequence();
	// The frame announces two bytes but has none yet, which holds the stream at the point right
	// after the group header.
	FrameProducer first = group.create_frame(2);
	auto uni = harness.wait_uni();
	ASSERT_TRUE(uni);
	ASSERT_TRUE(wait_until([&] { return capture.count("writing frame") == 1; }));
	// The size waits for the frame's first bytes: sent on its own it would be a packet of its own.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// Only the header is out, although the log already says that the frame is being written.
	EXPECT_EQ(uni->recv->written(), group_start(4, sequence));
	first.write_chunk(Bytes(ByteList{'a', 'b'}));
	first.finish();
	group.create_frame(0).finish();
	group.finish();
	ASSERT_TRUE(wait_until([&] { return uni->recv->finished(); }));
	// After the header come the size 2 with its payload and then a lone 0x00: an empty frame is
	// sent as just its size and must not be skipped.
	EXPECT_EQ(uni->recv->written(), (group_start(4, sequence) + ByteList{0x02, 'a', 'b', 0x00}));
	EXPECT_FALSE(uni->recv->reset_code().has_value());
	// The stream takes its rank from the session's queue before anything is written.
	EXPECT_FALSE(uni->recv->priorities().empty());
	ASSERT_TRUE(wait_until([&] { return capture.count("finished group") == 1; }));
	EXPECT_EQ(capture.count("writing frame"), 2u);
	// Index 1 is the second frame, the empty one.
	EXPECT_EQ(capture.find("wrote frame")[1].field("size"), "0");
	EXPECT_EQ(capture.find("serving group")[0].field("latest"), "0");

	// The track ends: the subscribe stream is finished and the subscription complete.
	published.track.finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed complete") == 1; }));
	EXPECT_TRUE(stream.recv->finished());
	EXPECT_FALSE(stream.recv->reset_code().has_value());
}

TEST(LitePublisherSubscribe, OverOneOrderedConnectionAGroupStartsOnceTheOlderGroupsFirstFrameIsWritten)
{
	// Over a connection that carries every stream in one order, the next group's header before the
	// older group's frame would make the peer give the older group up; the header leaves with the
	// frame, in one write.
	LiteHarness harness;
	moq_lite::MemoryOptions ordered;
	ordered.one_order = true;
	// Set on the client's end, because that is the side the publisher writes from.
	harness.client().set_options(ordered);
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));

	GroupProducer older = *published.track.create_group(8);
	// As long as this frame has no bytes, the older group counts as not started and holds the
	// newer one back.
	FrameProducer older_frame = older.create_frame(1);
	auto older_uni = harness.wait_uni();
	ASSERT_TRUE(older_uni);
	GroupProducer newer = *published.track.create_group(9);
	FrameProducer newer_frame = newer.create_frame(1);
	// The newer group has all its bytes ready, so only the wait for the older group can keep its
	// stream empty.
	newer_frame.write_chunk(Bytes(ByteList{'n'}));
	auto newer_uni = harness.wait_uni();
	ASSERT_TRUE(newer_uni) << "streams still open in group order at once";
	std::this_thread::sleep_for(50ms);
	EXPECT_TRUE(newer_uni->recv->written().empty()) << "the newer group started before the older one's frame";
	// Even the older group's own header is held until its frame has a first byte. Without
	// one_order the header goes out alone.
	EXPECT_TRUE(older_uni->recv->written().empty());

	// One byte in the older frame releases both streams: the older group writes, then the newer
	// one may.
	older_frame.write_chunk(Bytes(ByteList{'o'}));
	ASSERT_TRUE(wait_until([&] { return newer_uni->recv->written() == group_start(2, 9) + ByteList{0x01, 'n'}; }));
	EXPECT_EQ(older_uni->recv->written(), (group_start(2, 8) + ByteList{0x01, 'o'}));
	// The whole stream is the header plus two bytes. The first write has the header and the size
	// byte 0x01, so the header never travels on its own; the payload 'o' comes after it.
	EXPECT_EQ(older_uni->recv->write_sizes().front(), group_start(2, 8).size() + 1);
}

TEST(LitePublisherSubscribe, ANewGroupAbortsTheOlderOfTwoInFlight)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(1, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));

	// Holding the producers keeps the groups unfinished. None of them gets a frame or an end, so
	// each stays in flight until it is aborted.
	std::vector<GroupProducer> groups;
	std::vector<MemoryStream> unis;
	for (uint64_t sequence : {5, 6, 7}) {
		groups.push_back(*published.track.create_group(sequence));
		// Taking each stream before creating the next group ties the index to the sequence:
		// unis[0] is group 5, unis[1] is 6 and unis[2] is 7.
		auto uni = harness.wait_uni();
		ASSERT_TRUE(uni) << sequence;
		unis.push_back(*uni);
	}
	ASSERT_TRUE(wait_until([&] { return unis[0].recv->reset_code().has_value(); }));
	// Two groups may be in flight, so 7 costs the oldest one its place. The stale group is reset
	// with code 0, while 6 and 7 go on.
	EXPECT_EQ(unis[0].recv->reset_code(), 0u);
	EXPECT_FALSE(unis[1].recv->reset_code().has_value());
	EXPECT_FALSE(unis[2].recv->reset_code().has_value());
	const auto aborted = capture.find("aborting group");
	ASSERT_EQ(aborted.size(), 1u);
	EXPECT_EQ(aborted[0].field("old"), "5");
	// The field names the newer of the two groups that were already in flight, 6, and not the
	// arriving 7.
	EXPECT_EQ(aborted[0].field("latest"), "6");
	EXPECT_EQ(aborted[0].field("subscribe"), "1");

	// The peer finishing its side ends the subscription: the groups in flight are reset.
	stream.send->finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed complete") == 1; }));
	// Read without waiting, so the resets of the remaining groups have to be out before the
	// completion is logged.
	EXPECT_EQ(unis[1].recv->reset_code(), 0u);
	EXPECT_EQ(unis[2].recv->reset_code(), 0u);
	EXPECT_TRUE(stream.recv->finished());
}

TEST(LitePublisherSubscribe, EveryAudioGroupReachesAPeerThatKeepsUpButAcknowledgesLate)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));
	// The helper gets the track, the peer's side and a function for the bytes that open each group
	// stream. The 2 in that function has to equal the id in the request above.
	group_delivery::expect_every_group_reaches_a_late_acknowledging_peer(
		{published.track, harness.server(), [](uint64_t sequence) { return group_start(2, sequence); }});
	// Acknowledgements that come late must not make a group look stale when the peer has in fact
	// read it.
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(LitePublisherSubscribe, EveryGroupOfABurstReachesThePeerAfterTheRuntimeWasHeldUp)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));
	// Takes the runtime as well, because it has to hold it up while the groups are produced.
	group_delivery::expect_a_burst_after_a_held_up_runtime_reaches_the_peer(
		{published.track, harness.server(), [](uint64_t sequence) { return group_start(2, sequence); }},
		harness.runtime());
	// A burst that piled up behind a busy runtime is not a slow peer, so none of its groups may be
	// dropped.
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(LitePublisherSubscribe, GroupsWhoseEndsComeLateReachAPeerThatKeepsUp)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));
	group_delivery::expect_groups_that_end_late_reach_the_peer(
		{published.track, harness.server(), [](uint64_t sequence) { return group_start(2, sequence); }});
	// A group whose end is still missing must not be given up just because later groups arrive
	// while the peer keeps up.
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(LitePublisherSubscribe, APeerThatStopsReadingSkipsToTheNewestGroup)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));
	group_delivery::expect_a_stalled_peer_skips_to_the_newest_group(
		{published.track, harness.server(), [](uint64_t sequence) { return group_start(2, sequence); }});
	// This peer really has stopped reading, so stale groups must go. Only a lower bound is
	// checked, since the number of aborted groups is not what matters here.
	EXPECT_GE(capture.count("aborting group"), 1u);
}

TEST(LitePublisherSubscribe, BytesAfterTheRequestAreAnErrorAndAResetWithFive)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	// The broadcast and the track exist, so the extra byte 0x09 is the only reason for the
	// failure.
	stream.send->push(subscribe_request(2, "room", "video", 1) + ByteList{0x09});
	ASSERT_TRUE(wait_until([&] { return stream.recv->reset_code().has_value(); }));
	EXPECT_EQ(stream.recv->reset_code(), 5u);
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed error") == 1; }));
}

TEST(LitePublisherSubscribe, APeerResetIsACancelAndAResetWithFour)
{
	log::Capture capture;
	LiteHarness harness;
	Published published(harness);
	auto stream = harness.server().open_bi_raw();
	stream.send->push(subscribe_request(2, "room", "video", 1));
	Taken reply{*stream.recv, {}};
	ASSERT_TRUE(reply.wait_size(1));
	// The peer's code 3 is not passed back; the publisher's own side ends with 4.
	stream.send->reset(3);
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribed cancelled") == 1; }));
	// The reset goes out after the line is logged.
	ASSERT_TRUE(wait_until([&] { return stream.recv->reset_code().has_value(); }));
	EXPECT_EQ(stream.recv->reset_code(), 4u);
}
