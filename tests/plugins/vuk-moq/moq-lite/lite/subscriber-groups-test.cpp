// The subscriber's subscriptions and group streams: ids, the subscribe request, early groups,
// refusals with their stop codes, frames in chunks and a stream that ends inside a frame.
#include "lite-peer.hpp"

using namespace lite_test;

namespace {

// A harness whose peer announced the broadcast "remote", with a local track request on it.
struct Remote {
	LiteHarness harness;
	// Assigned in the constructor body, not initialised, because the broadcast can only be looked
	// up once the peer has announced it.
	BroadcastConsumer broadcast;

	explicit Remote(LiteHarness::Options options = {}) : harness(options)
	{
		// The order matters: the announce is answered and the init awaited before the lookup,
		// whose result is dereferenced at once and so needs "remote" to be known to the consume
		// origin.
		announce = harness.answer_announce({Path("remote")});
		EXPECT_TRUE(announce);
		EXPECT_TRUE(harness.wait_init());
		broadcast = *harness.consume_origin.consume_broadcast("remote");
	}
	// The subscribe stream the session opened for the next track request.
	MemoryStream subscribe(TrackConsumer &track, const char *name, uint8_t priority,
			       uint64_t max_frame_size = Track::default_max_frame_size)
	{
		// The consumer goes into the caller's variable, which must outlive the test's interest in
		// the stream: dropping the last consumer cancels the subscription.
		track = broadcast.subscribe_track(Track{name, priority, max_frame_size});
		// Takes the next stream the session opened, so streams pair up with tracks only if each
		// call is made after the one before it has returned.
		auto stream = harness.wait_bi();
		EXPECT_TRUE(stream);
		return *stream;
	}

	// Declared last and so destroyed first, before the broadcast and the harness it came from.
	std::optional<MemoryStream> announce;
};

// The leading 0x02 is written out by hand and the rest comes from lite_encode_subscribe. A
// comparison with it checks that byte and the values of the fields, not the layout the encoder
// gives them.
ByteList expected_subscribe(uint64_t id, const char *track, uint8_t priority)
{
	const Subscribe subscribe{id, Path("remote"), track, priority};
	return ByteList{0x02} + encoded([&](BytesMut &b) { lite_encode_subscribe(subscribe, b); });
}

} // namespace

TEST(LiteSubscriberGroups, SendsTheRequestAndNumbersSubscriptionsFromZero)
{
	// Made before the harness and so destroyed after it: the capture sees what is logged from the
	// session's setup to its teardown.
	log::Capture capture;
	Remote remote;
	TrackConsumer video, audio;
	auto first = remote.subscribe(video, "video", 3);
	auto second = remote.subscribe(audio, "audio", 9);
	Taken request{*first.recv, {}};
	const ByteList wanted = expected_subscribe(0, "video", 3);
	// The session writes in its own time, so the full length is awaited before the bytes are
	// compared.
	ASSERT_TRUE(request.wait_size(wanted.size()));
	EXPECT_EQ(request.now(), wanted);
	Taken other{*second.recv, {}};
	const ByteList wanted_other = expected_subscribe(1, "audio", 9);
	ASSERT_TRUE(other.wait_size(wanted_other.size()));
	EXPECT_EQ(other.now(), wanted_other);
	const auto started = capture.find("subscribe started");
	// The size is asserted because both elements are indexed below. Fields are kept as text, hence
	// "1" for the second id.
	ASSERT_EQ(started.size(), 2u);
	EXPECT_EQ(started[0].level, log::Level::Info);
	EXPECT_EQ(started[0].field("broadcast"), "remote");
	EXPECT_EQ(started[1].field("id"), "1");
}

TEST(LiteSubscriberGroups, AcceptsAGroupBeforeTheReplyAndDeliversItsFrames)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	// The request is out, and nothing is pushed to stream.send until the group has been read to
	// its end, so the group arrives ahead of the reply.
	ASSERT_TRUE(wait_until([&] { return !stream.recv->written().empty(); }));

	auto uni = remote.harness.server().open_uni_raw();
	// Sequence 4 of subscription 0 with two frames: a length of 3 with its bytes, then a length of
	// 0.
	uni.send->push(group_start(0, 4) + ByteList{0x03, 'x', 'y', 'z', 0x00});
	uni.send->finish();
	auto group = remote.harness.run(next_group(track));
	// Three layers are checked: the run finished, its result is no error, and it holds a group
	// rather than the end of the track.
	ASSERT_TRUE(group && *group && **group);
	GroupConsumer consumer = std::move(***group);
	EXPECT_EQ(consumer.sequence(), 4u);
	auto frame = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(frame && *frame && **frame);
	FrameConsumer payload = std::move(***frame);
	auto chunk = remote.harness.run(read_chunk(payload));
	ASSERT_TRUE(chunk && *chunk && **chunk);
	EXPECT_EQ((**chunk)->to_vector(), (ByteList{'x', 'y', 'z'}));
	// An empty frame is delivered as a frame of size 0 and must not be taken for the end of the
	// group.
	auto empty = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(empty && *empty && **empty);
	EXPECT_EQ((**empty)->size(), 0u);
	auto end = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(end && *end);
	// The end of the group is a successful result without a value, unlike an abort, which is an
	// error.
	EXPECT_FALSE(end->value().has_value());
	ASSERT_TRUE(wait_until([&] { return capture.count("group complete") == 1; }));
	EXPECT_EQ(capture.find("group complete")[0].level, log::Level::Trace);

	// The publisher replies and ends: the subscription completes and the track finishes.
	stream.send->push(ByteList{0x00});
	stream.send->finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe complete") == 1; }));
	// Read without waiting, so this relies on the session finishing its own direction no later
	// than it logs the completion.
	EXPECT_TRUE(stream.recv->finished());
	// A later group for the id is refused with 0.
	auto late = remote.harness.server().open_uni_raw();
	// Sequence 9 is newer than the 4 already delivered, so the refusal comes from the ended
	// subscription and not from the group's age.
	late.send->push(group_start(0, 9));
	EXPECT_TRUE(wait_until([&] { return late.send->stop_code() == 0u; }));
}

TEST(LiteSubscriberGroups, RefusesGroupStreamsWithTheirStopCodes)
{
	struct Case {
		const char *name;
		ByteList bytes;
		// Unset for the two rows that finish their stream. Of these the cut header is checked for
		// a code of 5 in the last branch, the stream type for having no code.
		std::optional<uint32_t> stop;
		bool logged; // "error running uni stream"
	};
	const Case cases[] = {
		{"an unknown subscription", group_start(7, 1), 0u, false},
		{"an old sequence", group_start(0, 2), 2u, false},
		{"a header cut short", varint(0) + ByteList{0x05, 0x00}, std::nullopt, false},
		{"a stream type of 1", ByteList{0x01}, std::nullopt, true},
	};
	for (const auto &c : cases) {
		// Each row gets its own capture and session, so event counts, ids and sequences start
		// afresh.
		log::Capture capture;
		Remote remote;
		TrackConsumer track;
		auto stream = remote.subscribe(track, "video", 1);
		// A first group at 5 makes 2 old.
		auto first = remote.harness.server().open_uni_raw();
		first.send->push(group_start(0, 5));
		// Waits for group 5 before the next stream is opened. Without this the session could meet
		// sequence 2 first, when it is not yet old.
		ASSERT_TRUE(remote.harness.run(next_group(track))) << c.name;

		auto uni = remote.harness.server().open_uni_raw();
		uni.send->push(c.bytes);
		// The end of the stream is what shows a header to be cut short; until then the missing
		// bytes could still come.
		if (!c.stop)
			uni.send->finish();
		if (c.stop) {
			EXPECT_TRUE(wait_until([&] { return uni.send->stop_code().has_value(); })) << c.name;
			EXPECT_EQ(uni.send->stop_code(), c.stop) << c.name;
		} else if (c.logged) {
			ASSERT_TRUE(wait_until([&] { return capture.count("error running uni stream") == 1; }))
				<< c.name;
			EXPECT_EQ(capture.find("error running uni stream")[0].field("err"),
				  "decode error: invalid value");
			// An invalid stream type is only logged: the failure is looked for in the event, and
			// the stream gets no stop code.
			EXPECT_FALSE(uni.send->stop_code().has_value()) << c.name;
		} else {
			// The same code that the subscribe stream is reset with when its reply cannot be
			// decoded.
			EXPECT_TRUE(wait_until([&] { return uni.send->stop_code() == 5u; })) << c.name;
		}
	}
}

TEST(LiteSubscriberGroups, AStreamEndingInsideAFrameAbortsItWithWrongSize)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	auto uni = remote.harness.server().open_uni_raw();
	// The frame declares 3 bytes and the stream finishes after 2, so the shortfall is known only
	// at the end.
	uni.send->push(group_start(0, 1) + ByteList{0x03, 'a', 'b'});
	uni.send->finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("group error") == 1; }));
	const auto failed = capture.find("group error")[0];
	EXPECT_EQ(failed.level, log::Level::Debug);
	EXPECT_EQ(failed.field("group"), "1");
	EXPECT_EQ(failed.field("err"), to_string(Error::WrongSize));
}

TEST(LiteSubscriberGroups, DeliversAThreeMebibyteFrameInChunksOfAtMostOne)
{
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	constexpr size_t size = size_t(3) << 20;
	ByteList payload(size);
	// The pattern repeats only after 256 bytes, as 7 is odd. A single lost or doubled byte
	// therefore shifts the rest and spoils the comparison.
	for (size_t i = 0; i < size; ++i)
		payload[i] = static_cast<uint8_t>(i * 7);
	auto uni = remote.harness.server().open_uni_raw();
	uni.send->push(group_start(0, 1) + varint(size) + payload);
	uni.send->finish();

	auto group = remote.harness.run(next_group(track));
	ASSERT_TRUE(group && *group && **group);
	GroupConsumer consumer = std::move(***group);
	auto frame = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(frame && *frame && **frame);
	FrameConsumer reading = std::move(***frame);
	EXPECT_EQ(reading.size(), size);
	ByteList received;
	size_t chunks = 0;
	// Reads until a successful result without a chunk, which marks the end of the frame. An error
	// stops the test instead of ending the loop.
	for (;;) {
		auto chunk = remote.harness.run(read_chunk(reading));
		ASSERT_TRUE(chunk && *chunk);
		if (!**chunk)
			break;
		EXPECT_LE((**chunk)->size(), size_t(1) << 20);
		received.insert(received.end(), (**chunk)->begin(), (**chunk)->end());
		++chunks;
	}
	// 3 MiB in pieces of at most 1 MiB needs three or more; the session may cut it finer.
	EXPECT_GE(chunks, 3u);
	EXPECT_TRUE(received == payload);
}

TEST(LiteSubscriberGroups, AFrameLargerThanItsTrackTakesEndsTheGroupAndOtherTracksGoOn)
{
	struct Case {
		const char *name;
		// Becomes the max_frame_size of the video track, while declared is the length the peer
		// writes before the payload.
		uint64_t track_limit;
		uint64_t declared;
	};
	// The last row shows that the limit belongs to the track: 17 bytes are refused where 16 are
	// allowed, although the default limit lets the 3 MiB frame of the test above through.
	const Case cases[] = {
		{"a terabyte", Track::default_max_frame_size, uint64_t(1) << 40},
		{"one byte past the general bound", Track::default_max_frame_size, Track::default_max_frame_size + 1},
		{"one byte past what the rendition needs", 16, 17},
	};
	for (const Case &c : cases) {
		log::Capture capture;
		Remote remote;
		TrackConsumer video, audio;
		auto video_request = remote.subscribe(video, "video", 1, c.track_limit);
		auto audio_request = remote.subscribe(audio, "audio", 2);
		auto huge = remote.harness.server().open_uni_raw();
		// Only 4096 bytes follow and the stream stays open. In the first two rows that is far less
		// than declared, so the refusal has to come from the length alone, without waiting for the
		// payload.
		huge.send->push(group_start(0, 1) + varint(c.declared) + ByteList(4096, 0x00));
		// The group itself is still delivered, since its header is valid; the error appears when
		// its first frame is asked for.
		auto group = remote.harness.run(next_group(video));
		ASSERT_TRUE(group && *group && **group) << c.name;
		GroupConsumer consumer = std::move(***group);
		auto frame = remote.harness.run(next_frame(consumer));
		ASSERT_TRUE(frame) << c.name;
		ASSERT_FALSE(frame->ok()) << c.name;
		EXPECT_EQ(frame->error(), Error::TooLarge) << c.name;
		ASSERT_TRUE(wait_until([&] { return capture.count("group too large") == 1; })) << c.name;
		EXPECT_EQ(capture.find("group too large")[0].level, log::Level::Warn) << c.name;

		// The subscriber's other track is untouched.
		auto other = remote.harness.server().open_uni_raw();
		// Subscription 1 is the audio track, the second one requested. Its sequences are its own,
		// so 0 is fine after video's group 1.
		other.send->push(group_start(1, 0) + ByteList{0x02, 'o', 'k'});
		other.send->finish();
		auto audio_group = remote.harness.run(next_group(audio));
		ASSERT_TRUE(audio_group && *audio_group && **audio_group) << c.name;
		GroupConsumer audio_consumer = std::move(***audio_group);
		auto audio_frame = remote.harness.run(next_frame(audio_consumer));
		ASSERT_TRUE(audio_frame && *audio_frame && **audio_frame) << c.name;
		FrameConsumer payload = std::move(***audio_frame);
		auto chunk = remote.harness.run(read_chunk(payload));
		ASSERT_TRUE(chunk && *chunk && **chunk) << c.name;
		EXPECT_EQ((**chunk)->to_vector(), (ByteList{'o', 'k'})) << c.name;
	}
}

TEST(LiteSubscriberGroups, TheFramesOfOneGroupTogetherStayBounded)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto request = remote.subscribe(track, "video", 1);
	// One frame as large as a group may hold, whole, then one byte more.
	const uint64_t whole = GroupState::max_declared_bytes;
	auto uni = remote.harness.server().open_uni_raw();
	// The first frame uses up the bound exactly and is accepted. The second declares a single byte
	// and sends none, so it is refused on the sum of declared sizes, whole + 1, not on its own
	// size or on bytes received.
	uni.send->push(group_start(0, 1) + varint(whole) + ByteList(static_cast<size_t>(whole), 0x00) + varint(1));
	auto group = remote.harness.run(next_group(track));
	ASSERT_TRUE(group && *group && **group);
	// Read, so that the group is not cancelled for want of readers.
	GroupConsumer consumer = std::move(***group);
	auto first = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(first && *first && **first);
	EXPECT_EQ((**first)->size(), whole);
	auto second = remote.harness.run(next_frame(consumer));
	ASSERT_TRUE(second);
	ASSERT_FALSE(second->ok());
	EXPECT_EQ(second->error(), Error::TooLarge);
	EXPECT_EQ(capture.count("group too large"), 1u);
}

TEST(LiteSubscriberGroups, APublisherResetCancelsTheSubscription)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	ASSERT_TRUE(wait_until([&] { return !stream.recv->written().empty(); }));
	// The peer's 13 is not echoed: the session resets its own direction with 4, and readers of the
	// track get Error::Cancel.
	stream.send->reset(13);
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe cancelled") == 1; }));
	EXPECT_EQ(stream.recv->reset_code(), 4u);
	auto next = remote.harness.run(next_group(track));
	ASSERT_TRUE(next);
	ASSERT_FALSE(next->ok());
	EXPECT_EQ(next->error(), Error::Cancel);
}

TEST(LiteSubscriberGroups, DroppingTheLastTrackConsumerCancelsASubscriptionWithoutAnswer)
{
	log::Capture capture;
	Remote remote;
	// An optional, so that the consumer can be destroyed in mid-test while the stream is still
	// watched.
	auto track = std::make_optional<TrackConsumer>();
	auto stream = remote.subscribe(*track, "video", 1);
	// The request must be out first, so that there is a subscription on the wire to cancel.
	ASSERT_TRUE(wait_until([&] { return !stream.recv->written().empty(); }));
	track.reset();
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe cancelled") == 1; }));
	// The code is 0 when the local side loses interest, against 4 when the publisher resets. It is
	// awaited because the event may be seen before the reset.
	EXPECT_TRUE(wait_until([&] { return stream.recv->reset_code() == 0u; }));
}

TEST(LiteSubscriberGroups, BytesAfterTheReplyFailTheTrackWithAResetOfFive)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	// 0x00 alone is a whole reply, as in the early group test. 0x33 lies beyond it and makes the
	// decoder fail with ExpectedEnd.
	stream.send->push(ByteList{0x00, 0x33});
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe error") == 1; }));
	const auto failed = capture.find("subscribe error")[0];
	EXPECT_EQ(failed.level, log::Level::Warn);
	EXPECT_EQ(failed.field("id"), "0");
	EXPECT_EQ(failed.field("track"), "video");
	EXPECT_EQ(failed.field("err"), to_string(Error::Decode(DecodeError::ExpectedEnd)));
	EXPECT_TRUE(wait_until([&] { return stream.recv->reset_code() == 5u; }));
	auto next = remote.harness.run(next_group(track));
	ASSERT_TRUE(next && !next->ok());
	// Readers of the track get the very error that was logged, not a general cancel.
	EXPECT_EQ(next->error(), Error::Decode(DecodeError::ExpectedEnd));
}

TEST(LiteSubscriberGroups, AGroupWithoutReadersIsCancelled)
{
	log::Capture capture;
	Remote remote;
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	auto uni = remote.harness.server().open_uni_raw();
	// One byte of the declared 4 arrives and the stream stays open, so the group can neither
	// complete nor fail by itself.
	uni.send->push(group_start(0, 1) + ByteList{0x04, 'a'});
	{
		// The block drops the test's only handle on the group, but the track still keeps it as its
		// latest.
		auto group = remote.harness.run(next_group(track));
		ASSERT_TRUE(group && *group && **group);
	}
	// A newer group replaces it as the track's latest; nobody holds the first one any more.
	auto newer = remote.harness.server().open_uni_raw();
	newer.send->push(group_start(0, 2));
	ASSERT_TRUE(wait_until([&] { return capture.count("group cancelled") == 1; }));
	const auto cancelled = capture.find("group cancelled")[0];
	EXPECT_EQ(cancelled.level, log::Level::Trace);
	EXPECT_EQ(cancelled.field("group"), "1");
}

TEST(LiteSubscriberGroups, AcceptsTheFirstVersionsReplyAndIgnoresItsPriority)
{
	log::Capture capture;
	LiteHarness::Options options;
	// Set before the harness is built, as Remote hands the options on in its constructor.
	options.version = lite_v1;
	Remote remote(options);
	TrackConsumer track;
	auto stream = remote.subscribe(track, "video", 1);
	// Both bytes belong to the reply here, whereas a byte after 0x00 fails the track in the test
	// above. The 0x07 differs from the requested priority of 1 without any effect on the outcome.
	stream.send->push(ByteList{0x01, 0x07});
	stream.send->finish();
	ASSERT_TRUE(wait_until([&] { return capture.count("subscribe complete") == 1; }));
	auto next = remote.harness.run(next_group(track));
	ASSERT_TRUE(next && next->ok());
	// No error and no group: the track has ended in an orderly way.
	EXPECT_FALSE(next->value().has_value());
}
