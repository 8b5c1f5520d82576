// The publishing half through a running session: answers to Subscribe, Unsubscribe and Fetch, the
// subgroup streams of a subscription, and how subscriptions end.
#include "peer.hpp"
#include "plugins/vuk-moq/moq-lite/group-delivery.hpp"

using namespace ietf_test;

namespace {

// Builds a Subscribe control message. The id is cut to a single byte, so tests must use ids below
// 64: from 0x40 up, the first byte of a varint announces a longer number.
ByteList subscribe_frame(uint64_t id, std::string_view ns, std::string_view name, uint8_t filter = 0x02)
{
	// The filter decides the length of the tail. Filter 2 ends in 00 02 01 02 00, while filter 4
	// adds two zero bytes and a 05, which gives 00 02 01 04 00 00 05 00.
	return frame(Subscribe::id, ByteList{static_cast<uint8_t>(id), 0x01} + text(ns) + text(name) +
					    ByteList{0x00, 0x02, 0x01, filter} +
					    (filter >= 3 ? ByteList{0x00, 0x00} : ByteList{}) +
					    (filter == 4 ? ByteList{0x05} : ByteList{}) + ByteList{0x00});
}

// Builds a Fetch that joins the subscription whose request id is in joining. Its numbers are
// single bytes as well, so each must stay below 64.
ByteList fetch_frame(uint64_t id, uint8_t type, uint64_t joining, uint64_t offset)
{
	// fetch_frame(9, 2, 4, 0) has the body 09 00 02 02 04 00 00.
	return frame(Fetch::id, ByteList{static_cast<uint8_t>(id), 0x00, 0x02, type, static_cast<uint8_t>(joining),
					 static_cast<uint8_t>(offset), 0x00});
}

// The body expected in a PublishDone. Status codes exceed 63 and so need real varints: 200 becomes
// 40 C8 and 500 becomes 41 F4.
ByteList publish_done(uint64_t id, uint64_t status, std::string_view reason)
{
	return varint(id) + varint(status) + ByteList{0x00} + text(reason);
}

// A session with the broadcast "room" published, holding the track "video" of priority 3.
struct Published {
	// Declared first and therefore destroyed last: the track and the broadcast are released while
	// the session still exists.
	SessionHarness harness;
	// Held for the whole test, because a broadcast whose producer goes away is withdrawn.
	BroadcastProducer broadcast;
	// Releasing this without finish() ends a running subscription with status 500 instead of 200.
	TrackProducer track;

	Published()
	{
		auto [producer, consumer] = BroadcastProducer::new_pair();
		broadcast = std::move(producer);
		harness.publish_origin.publish_broadcast("room", std::move(consumer));
		auto [track_producer, track_consumer] = Track{"video", 3}.produce();
		track = std::move(track_producer);
		// A subscription finds the track by name from here on. A name that was not inserted is
		// handed to requested_track() instead, which the last test relies on.
		broadcast.insert_track(track_consumer);
	}
};

// Writes one whole frame. The size is declared before the payload, so both must come from the same
// string.
void write_frame(GroupProducer &group, std::string_view payload)
{
	FrameProducer frame = group.create_frame(payload.size());
	// An empty payload gets no chunk, but its frame is still created and finished, and it reaches
	// the wire as an object of length zero.
	if (!payload.empty())
		frame.write_chunk(Bytes::copy_from(payload));
	frame.finish();
}

// Wraps the wait in a Task that the harness can run. The broadcast is taken by reference and must
// outlive the task.
Task<std::optional<TrackProducer>> requested(BroadcastProducer &broadcast)
{
	co_return co_await broadcast.requested_track();
}

// Returns true after a wait that has no result of its own, so that the caller can see from the
// value of run() that the wait ended.
Task<bool> unused(TrackProducer &track)
{
	co_await track.unused();
	co_return true;
}

} // namespace

TEST(IetfPublisher, ASubscriptionIsAnsweredAndServedGroupByGroup)
{
	// Constructed before the session and destroyed after it, so events from the session's start
	// and end fall within the capture.
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	EXPECT_EQ(peer.frames_of(SubscribeOk::id)[0].body, (ByteList{0x04, 0x04, 0x00, 0x02, 0x00, 0x00}));

	// The group is created after SubscribeOk, so the subscription is already in place. Number 7
	// shows that the sequence is carried over and not counted from zero.
	GroupProducer group = *published.track.create_group(7);
	write_frame(group, "");
	write_frame(group, "hello");
	write_frame(group, "");
	group.finish();

	auto stream = published.harness.wait_uni();
	ASSERT_TRUE(stream.has_value());
	ASSERT_TRUE(wait_until([&] { return stream->recv->finished(); }));
	// The stream opens with 18 04 07 00: type, alias, group 7 and one more header byte. Then come
	// the three frames, 00 00 00 for the empty one, 00 05 and the letters for "hello", and 00 00
	// 00 again.
	EXPECT_EQ(stream->recv->written(), (ByteList{0x18, 0x04, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 'h', 'e',
						     'l', 'l', 'o', 0x00, 0x00, 0x00}));
	// The stream's priority is set exactly once, to the track's own value of 3.
	EXPECT_EQ(stream->recv->priorities(), (std::vector<uint8_t>{3}));
	// The event may follow the end of the stream by a moment, so it is waited for and not read at
	// once.
	ASSERT_TRUE(wait_until([&] { return capture.count("finished group") == 1; }));
	EXPECT_EQ(capture.find("finished group")[0].field("sequence"), "7");

	const auto started = capture.find("subscribed started");
	ASSERT_EQ(started.size(), 1u);
	EXPECT_EQ(started[0].level, log::Level::Info);
	EXPECT_EQ(started[0].field("id"), "4");
	EXPECT_EQ(started[0].field("broadcast"), "room");
	EXPECT_EQ(started[0].field("track"), "video");

	// With no group left open, finishing the track ends the subscription straight away, with
	// status 200.
	published.track.finish();
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 1));
	EXPECT_EQ(peer.frames_of(PublishDone::id)[0].body, publish_done(4, 200, "OK"));
}

TEST(IetfPublisher, ASubscribeForAMissingBroadcastIsRefused)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	// The line break in the track name tests the log output, while the unknown namespace causes
	// the refusal.
	peer.push(subscribe_frame(4, "nowhere", "bad\nname"));
	ASSERT_TRUE(peer.wait_frames(SubscribeError::id, 1));
	// The bytes 41 94 are the two-byte varint for 404.
	EXPECT_EQ(peer.frames_of(SubscribeError::id)[0].body,
		  (ByteList{0x04, 0x41, 0x94} + text("Broadcast not found")));
	const auto started = capture.find("subscribed started");
	ASSERT_EQ(started.size(), 1u);
	EXPECT_EQ(started[0].field("track"), "bad\\nname") << "peer text is escaped";

	// The Unsubscribe names an id whose subscription was refused. Ending the control stream behind
	// it makes the last check meaningful: messages are read in order, so by the time the session
	// closes with code 0 the Unsubscribe has been handled.
	peer.push(frame(Unsubscribe::id, {0x04}));
	peer.finish();
	auto close = published.harness.wait_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 0u);
	EXPECT_TRUE(peer.frames_of(PublishDone::id).empty()) << "a refused subscribe leaves nothing to end";
}

// Each of these filters is accepted with a SubscribeOk and one warning. Filter 2, the default of
// subscribe_frame, is the one the other tests use.
TEST(IetfPublisher, FiltersOtherThanTheLargestObjectAreServedAlike)
{
	struct Case {
		uint8_t filter;
		const char *warning;
	};
	const Case cases[] = {
		{0x01, "next group subscribe not supported, ignoring"},
		{0x03, "absolute subscribe not supported, ignoring"},
		{0x04, "absolute subscribe not supported, ignoring"},
	};
	for (const auto &c : cases) {
		// A fresh capture for each case keeps the count at one, although filters 3 and 4 share the
		// same warning text.
		log::Capture capture;
		Published published;
		auto &peer = published.harness.peer();
		peer.push(subscribe_frame(2, "room", "video", c.filter));
		ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1)) << int(c.filter);
		const auto warnings = capture.find(c.warning);
		ASSERT_EQ(warnings.size(), 1u) << int(c.filter);
		EXPECT_EQ(warnings[0].level, log::Level::Warn);
		EXPECT_TRUE(warnings[0].field("msg")->starts_with("Subscribe { request_id: RequestId(2)"));
	}
}

TEST(IetfPublisher, AnUnsubscribeEndsTheSubscriptionWithPublishDone)
{
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// The body is the request id alone. The subscription then ends with the same status 200 as
	// after a finished track.
	peer.push(frame(Unsubscribe::id, {0x04}));
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 1));
	EXPECT_EQ(peer.frames_of(PublishDone::id)[0].body, publish_done(4, 200, "OK"));
}

TEST(IetfPublisher, ATrackWhoseProducerVanishesEndsWithCancelled)
{
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// Overwriting the producer drops it without finish(). The subscriber must be able to tell this
	// from a regular end, hence 500 and "cancelled".
	published.track = TrackProducer();
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 1));
	EXPECT_EQ(peer.frames_of(PublishDone::id)[0].body, publish_done(4, 500, "cancelled"));
}

TEST(IetfPublisher, AtMostTwoGroupsAreInFlight)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));

	// Keeps the producers, and with them the groups, open. A group that finished would no longer
	// count as in flight.
	std::vector<GroupProducer> groups;
	std::vector<MemoryStream> streams;
	// Waiting for each stream before creating the next group makes sure that the group is really
	// being served, and that streams[0] belongs to group 5, streams[1] to 6 and streams[2] to 7.
	for (uint64_t sequence : {5, 6, 7}) {
		groups.push_back(*published.track.create_group(sequence));
		auto stream = published.harness.wait_uni();
		ASSERT_TRUE(stream.has_value()) << sequence;
		streams.push_back(*stream);
	}
	// Groups 5 and 6 fill both places, so the arrival of 7 costs the oldest one its stream.
	ASSERT_TRUE(wait_until([&] { return streams[0].recv->reset_code().has_value(); }));
	EXPECT_EQ(streams[0].recv->reset_code(), 0u);
	EXPECT_FALSE(streams[1].recv->reset_code().has_value());
	EXPECT_FALSE(streams[2].recv->reset_code().has_value());

	const auto aborting = capture.find("aborting group");
	ASSERT_EQ(aborting.size(), 1u);
	// The event is logged while 7 is being taken up, so the latest group is still 6.
	EXPECT_EQ(aborting[0].field("old"), "5");
	EXPECT_EQ(aborting[0].field("latest"), "6");
	const auto serving = capture.find("serving group");
	ASSERT_EQ(serving.size(), 3u);
	// Before the first group is served, the latest sequence stands at 0.
	EXPECT_EQ(serving[0].field("latest"), "0");
	EXPECT_EQ(serving[2].field("sequence"), "7");
}

namespace {

// A subgroup stream of the subscription with request id 4 starts with its type, the alias and the group.
ByteList subgroup_start(uint64_t sequence)
{
	// The alias is fixed at 04, so this fits only subscriptions made with request id 4. Group 7
	// gives 18 04 07.
	return ByteList{0x18, 0x04} + varint(sequence);
}

} // namespace

TEST(IetfPublisher, EveryAudioGroupReachesAPeerThatKeepsUpButAcknowledgesLate)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// The scenario is shared through group-delivery.hpp. It gets the track to write to, the
	// server's end of the connection and the function that tells how a stream of this protocol
	// begins.
	group_delivery::expect_every_group_reaches_a_late_acknowledging_peer(
		{published.track, published.harness.server(), subgroup_start});
	// Late acknowledgements must not use up the two places for groups in flight, or older groups
	// would be aborted here.
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(IetfPublisher, EveryGroupOfABurstReachesThePeerAfterTheRuntimeWasHeldUp)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// This scenario also needs the runtime, since it is the runtime that gets held up.
	group_delivery::expect_a_burst_after_a_held_up_runtime_reaches_the_peer(
		{published.track, published.harness.server(), subgroup_start}, published.harness.runtime());
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(IetfPublisher, GroupsWhoseEndsComeLateReachAPeerThatKeepsUp)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// Here the groups stay open for a while, yet none may be given up as long as the peer keeps
	// reading.
	group_delivery::expect_groups_that_end_late_reach_the_peer(
		{published.track, published.harness.server(), subgroup_start});
	EXPECT_EQ(capture.count("aborting group"), 0u);
}

TEST(IetfPublisher, APeerThatStopsReadingSkipsToTheNewestGroup)
{
	log::Capture capture;
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	group_delivery::expect_a_stalled_peer_skips_to_the_newest_group(
		{published.track, published.harness.server(), subgroup_start});
	// The counterpart of the three tests above: a peer that does not read must lose older groups.
	// The exact number is left open.
	EXPECT_GE(capture.count("aborting group"), 1u);
}

TEST(IetfPublisher, ATrackThatFinishesLetsTheGroupsInFlightComplete)
{
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	GroupProducer first = *published.track.create_group(1);
	auto first_stream = published.harness.wait_uni();
	GroupProducer second = *published.track.create_group(2);
	auto second_stream = published.harness.wait_uni();
	ASSERT_TRUE(first_stream && second_stream);
	// Both groups are still open at this point, so the end of the track must not end the
	// subscription yet.
	published.track.finish();
	// Gives a premature PublishDone time to show up. The pause can only catch a mistake, never
	// cause a failure.
	std::this_thread::sleep_for(20ms);
	EXPECT_TRUE(peer.frames_of(PublishDone::id).empty()) << "groups in flight are written first";

	write_frame(first, "a");
	first.finish();
	write_frame(second, "b");
	second.finish();
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 1));
	// No wait is needed, because PublishDone must not go out before both streams are finished.
	EXPECT_TRUE(first_stream->recv->finished());
	EXPECT_TRUE(second_stream->recv->finished());
	EXPECT_EQ(peer.frames_of(PublishDone::id)[0].body, publish_done(4, 200, "OK"));
}

TEST(IetfPublisher, OnlyAJoiningFetchOfTheNewestGroupIsAnswered)
{
	Published published;
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));

	// Type 2 with offset 0, joined to subscription 4, is the one combination that is accepted. It
	// succeeds even though no group has been created.
	peer.push(fetch_frame(9, 2, 4, 0));
	ASSERT_TRUE(peer.wait_frames(FetchOk::id, 1));
	EXPECT_EQ(peer.frames_of(FetchOk::id)[0].body, (ByteList{0x09, 0x02, 0x00, 0x00, 0x00, 0x00}));
	auto stream = published.harness.wait_uni();
	ASSERT_TRUE(stream.has_value());
	ASSERT_TRUE(wait_until([&] { return stream->recv->finished(); }));
	// The fetch stream carries its type and the request id 9, then ends without an object.
	EXPECT_EQ(stream->recv->written(), (ByteList{0x05, 0x09}));

	// Each request differs from the accepted one in a single point: an offset of 1, type 3, and
	// subscription 6, which does not exist. The first two yield 41 F4, the varint for 500, and the
	// last 41 94, which is 404.
	peer.push(fetch_frame(11, 2, 4, 1));
	peer.push(fetch_frame(13, 3, 4, 0));
	peer.push(fetch_frame(15, 2, 6, 0));
	ASSERT_TRUE(peer.wait_frames(FetchError::id, 3));
	const auto errors = peer.frames_of(FetchError::id);
	EXPECT_EQ(errors[0].body, (ByteList{0x0b, 0x41, 0xF4} + text("not supported")));
	EXPECT_EQ(errors[1].body, (ByteList{0x0d, 0x41, 0xF4} + text("not supported")));
	EXPECT_EQ(errors[2].body, (ByteList{0x0f, 0x41, 0x94} + text("Subscribe not found")));
}

TEST(IetfPublisher, AReusedRequestIdKeepsTheNewSubscription)
{
	Published published;
	auto [audio, audio_consumer] = Track{"audio", 1}.produce();
	published.broadcast.insert_track(audio_consumer);
	auto &peer = published.harness.peer();
	peer.push(subscribe_frame(4, "room", "video"));
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));
	// Takes id 4 again while the first subscription is still running.
	peer.push(subscribe_frame(4, "room", "audio"));
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 1)) << "the first subscription under the id ends";
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 2));

	GroupProducer group = *audio.create_group(0);
	FrameProducer audio_frame = group.create_frame(1);
	audio_frame.write_chunk(Bytes(ByteList{'a'}));
	auto stream = published.harness.wait_uni();
	ASSERT_TRUE(stream.has_value()) << "the new subscription is served";
	// The group is left unfinished, so the test waits for the four header bytes instead of the end
	// of the stream. The second of them is the alias.
	ASSERT_TRUE(wait_until([&] { return stream->recv->written().size() >= 4; }));
	EXPECT_EQ(stream->recv->written()[1], 0x04);

	// If the ending first subscription had removed the entry for id 4 without checking whose it
	// was, this Unsubscribe would find nothing and no second PublishDone would come.
	peer.push(frame(Unsubscribe::id, {0x04}));
	ASSERT_TRUE(peer.wait_frames(PublishDone::id, 2)) << "its entry survived the old task's clean-up";
}

TEST(IetfPublisher, ASubscriptionDoesNotOutliveTheSession)
{
	Published published;
	auto &peer = published.harness.peer();
	// The broadcast has no track "wanted", so the session has to ask the producer side for it.
	peer.push(subscribe_frame(4, "room", "wanted"));
	auto track = published.harness.run(requested(published.broadcast));
	// The outer optional tells that the wait ended, the inner one that a track was requested.
	ASSERT_TRUE(track.has_value() && track->has_value());
	ASSERT_TRUE(peer.wait_frames(SubscribeOk::id, 1));

	peer.finish();
	auto close = published.harness.wait_close();
	ASSERT_TRUE(close.has_value());
	EXPECT_EQ(close->code, 0u);
	// The test still holds the producer, so the wait ends only when the session has released its
	// consumer.
	EXPECT_TRUE(published.harness.run(unused(**track)).has_value()) << "the subscription let go of its track";
}
