// Reception of subgroup streams: headers and stream types, objects turned into frames, and every
// way a stream is refused or its group aborted.
#include "peer.hpp"

using namespace ietf_test;

namespace {

// A session with a track "t" pushed by the peer (request id and alias 1) and a local reader of it.
struct Pushed {
	// Declared before the track, so the reader is released before the session goes down.
	SessionHarness harness;
	TrackConsumer track;

	// Uses EXPECT because the fatal ASSERT macros of GoogleTest cannot be used in a constructor. A
	// failed set-up is therefore reported, but the test continues.
	Pushed()
	{
		harness.peer().push(frame(Publish::id, ByteList{0x01, 0x01} + text("room") + text("t") +
							       ByteList{0x01, 0x02, 0x00, 0x01, 0x00}));
		// Once PublishOk is out the track is in its broadcast; a reader before that would request it.
		EXPECT_TRUE(harness.peer().wait_frames(PublishOk::id, 1));
		std::optional<BroadcastConsumer> broadcast = harness.consume_origin.consume_broadcast("room");
		EXPECT_TRUE(broadcast.has_value());
		// Without this guard a failed lookup would dereference an empty optional. The track then
		// stays a default one.
		if (broadcast)
			track = broadcast->subscribe_track(Track{"t", 0});
	}

	// Sends raw bytes on a new stream, from the stream type on. With finish set to false the
	// stream stays open, so a group can end only for some other reason. The returned stream shows
	// whether the session asked the peer to stop.
	MemoryStream send(const ByteList &bytes, bool finish = true)
	{
		MemoryStream stream = harness.server().open_uni_raw();
		stream.send->push(bytes);
		if (finish)
			stream.send->finish();
		return stream;
	}

	// Every frame of the next group, and how the group ended.
	struct Received {
		uint64_t sequence = 0;
		std::vector<std::string> frames;
		// Stays a success when the group ends regularly and holds the error when it was aborted.
		Result<void> end;
	};
	// Reads the next group to its end. An empty result means that no group came or that a read did
	// not complete; an aborted group is still returned, with its error.
	std::optional<Received> next()
	{
		auto group = harness.run(next_group(track));
		// Three things can be missing: the result of the wait, a successful answer, and a group in
		// it once the track has ended.
		if (!group || !group->ok() || !group->value())
			return std::nullopt;
		GroupConsumer consumer = *group->value();
		Received received{consumer.sequence(), {}, {}};
		for (;;) {
			auto payload = harness.run(read_frame(consumer));
			if (!payload)
				return std::nullopt;
			// Frames read before the abort stay in the result.
			if (!payload->ok()) {
				received.end = payload->error();
				return received;
			}
			// An empty optional is the end of the group. A frame of length zero is different: it
			// arrives as a payload and is kept as "".
			if (!payload->value())
				return received;
			received.frames.emplace_back(payload->value()->text());
		}
	}
};

// Delta 0, the length, then the payload; an empty object carries the normal status.
ByteList object(std::string_view payload)
{
	// "abc" becomes 00 03 and the three letters, and an empty payload becomes 00 00 00.
	ByteList out = ByteList{0x00} + varint(payload.size());
	if (payload.empty())
		out.push_back(0x00);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

// Together with read_chunk this gives access to the single pieces of a frame, which read_frame in
// next() hides. The group is taken by reference and must outlive the task.
Task<Result<std::optional<FrameConsumer>>> next_frame(GroupConsumer &group)
{
	co_return co_await group.next_frame();
}

Task<Result<std::optional<Bytes>>> read_chunk(FrameConsumer &frame)
{
	co_return co_await frame.read_chunk();
}

struct ReceptionCase {
	const char *name;
	ByteList bytes;
	// Compared only if the group ends without an error.
	std::vector<std::string> frames;
	std::optional<Error> error; // the group's abort, if any
};

} // namespace

TEST(IetfSubgroupReception, ObjectsBecomeFrames)
{
	// In the gap case the delta is 02, yet "abc" still becomes an ordinary frame. Type 19 puts an
	// extension length before the object length, so 04 skips four bytes and 02 announces "hi".
	// After the end status 03 the bytes FF FF must not be read, as they would not decode. A
	// payload cut short is a wrong size, while a cut number or extension block is a short buffer.
	const ReceptionCase cases[] = {
		{"one object", ByteList{0x18, 0x01, 0x03, 0x00} + object("abc"), {"abc"}, std::nullopt},
		{"several objects",
		 ByteList{0x18, 0x01, 0x03, 0x00} + object("a") + object("") + object("bc"),
		 {"a", "", "bc"},
		 std::nullopt},
		{"a gap in object ids",
		 ByteList{0x18, 0x01, 0x03, 0x00, 0x02, 0x03, 'a', 'b', 'c'},
		 {"abc"},
		 std::nullopt},
		{"extension headers skipped",
		 ByteList{0x19, 0x01, 0x03, 0x00, 0x00, 0x04, 9, 9, 9, 9, 0x02, 'h', 'i'},
		 {"hi"},
		 std::nullopt},
		{"an empty object", ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, {""}, std::nullopt},
		{"end of group without the end flag",
		 ByteList{0x10, 0x01, 0x03, 0x00} + object("a") + ByteList{0x00, 0x00, 0x03, 0xFF, 0xFF},
		 {"a"},
		 std::nullopt},
		{"end of group status under the end flag",
		 ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x00, 0x03},
		 {},
		 Error::Unsupported},
		{"another status", ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, {}, Error::Unsupported},
		{"an explicit subgroup id", ByteList{0x1C, 0x01, 0x03, 0x07, 0x00} + object("s"), {"s"}, std::nullopt},
		{"the end inside a payload",
		 ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x05, 'a', 'b'},
		 {},
		 Error::WrongSize},
		{"the end inside an extension block",
		 ByteList{0x19, 0x01, 0x03, 0x00, 0x00, 0x04, 9, 9},
		 {},
		 Error::Decode(DecodeError::Short)},
		{"the end inside a length",
		 ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x41},
		 {},
		 Error::Decode(DecodeError::Short)},
	};
	for (const auto &c : cases) {
		log::Capture capture;
		Pushed pushed;
		auto stream = pushed.send(c.bytes);
		auto received = pushed.next();
		ASSERT_TRUE(received.has_value()) << c.name;
		// The third byte of each stream is 03, the group's sequence.
		EXPECT_EQ(received->sequence, 3u) << c.name;
		if (c.error) {
			ASSERT_FALSE(received->end.ok()) << c.name;
			EXPECT_EQ(received->end.error(), *c.error) << c.name;
			// The reader can see the abort before the event is logged, hence the wait.
			ASSERT_TRUE(wait_until([&] { return capture.count("group error") == 1; })) << c.name;
			EXPECT_EQ(capture.find("group error")[0].field("err"), to_string(*c.error)) << c.name;
		} else {
			EXPECT_TRUE(received->end.ok()) << c.name;
			EXPECT_EQ(received->frames, c.frames) << c.name;
			ASSERT_TRUE(wait_until([&] { return capture.count("group complete") == 1; })) << c.name;
		}
		// Once a group was opened, trouble inside it ends the group and does not make the session
		// stop the stream.
		EXPECT_FALSE(stream.send->stop_code().has_value()) << c.name;
	}
}

TEST(IetfSubgroupReception, WarnsOfWhatItIgnores)
{
	log::Capture capture;
	Pushed pushed;
	// One stream triggers both warnings: type 1C brings the explicit subgroup id 07, and the
	// object starts with delta 02, followed by the length 01 and its payload.
	pushed.send(ByteList{0x1C, 0x01, 0x03, 0x07, 0x00, 0x02, 0x01, 'x'});
	ASSERT_TRUE(pushed.next().has_value());
	const auto gaps = capture.find("object ID gaps not supported, ignoring");
	ASSERT_EQ(gaps.size(), 1u);
	EXPECT_EQ(gaps[0].field("id_delta"), "2");
	const auto subgroup = capture.find("subgroup ID is not supported, stripping");
	ASSERT_EQ(subgroup.size(), 1u);
	EXPECT_EQ(subgroup[0].field("sub_group_id"), "7");
	const auto header = capture.find("received group header");
	ASSERT_EQ(header.size(), 1u);
	EXPECT_TRUE(
		header[0].field("group")->starts_with("GroupHeader { track_alias: 1, group_id: 3, sub_group_id: 7"));
	const auto reading = capture.find("reading frame");
	ASSERT_EQ(reading.size(), 1u);
	EXPECT_EQ(reading[0].field("size"), "1");
}

// Here the failure comes before a group exists, so no reader could learn of it. The peer is told
// instead, with 13 for an alias nobody knows and 5 for a header that does not decode.
TEST(IetfSubgroupReception, StreamsThatOpenNoGroupAreStoppedWithTheirCode)
{
	struct Case {
		const char *name;
		ByteList bytes;
		uint32_t code;
	};
	const Case cases[] = {
		{"an unknown alias", ByteList{0x18, 0x09, 0x03, 0x00} + object("a"), 13},
		{"stream type 0x16", {0x16, 0x01, 0x03, 0x00}, 5},
		{"stream type 0x17", {0x17, 0x01, 0x03, 0x00}, 5},
		{"a header cut short", {0x18, 0x01, 0x03}, 5},
	};
	for (const auto &c : cases) {
		Pushed pushed;
		auto stream = pushed.send(c.bytes);
		ASSERT_TRUE(wait_until([&] { return stream.send->stop_code().has_value(); })) << c.name;
		EXPECT_EQ(stream.send->stop_code(), c.code) << c.name;
	}
}

TEST(IetfSubgroupReception, ASecondStreamOfAGroupIsOld)
{
	Pushed pushed;
	auto first = pushed.send(ByteList{0x18, 0x01, 0x04, 0x00} + object("a"));
	// Reads group 4 to its end first, so the second stream is certain to meet a group that already
	// exists.
	ASSERT_TRUE(pushed.next().has_value());
	auto second = pushed.send(ByteList{0x18, 0x01, 0x04, 0x00} + object("b"));
	ASSERT_TRUE(wait_until([&] { return second.send->stop_code().has_value(); }));
	EXPECT_EQ(second.send->stop_code(), 2u);
	EXPECT_FALSE(first.send->stop_code().has_value());
}

// These streams fail at their type, before a group header is read, and leave only a log line. The
// empty stream ends before its type and so reports a short buffer.
TEST(IetfSubgroupReception, OtherStreamTypesAreRefusedWithoutAStop)
{
	struct Case {
		ByteList bytes;
		const char *err;
	};
	const Case cases[] = {
		{{0x05, 0x01}, "unsupported"},
		{{0x20, 0x01}, "unexpected stream type"},
		{{0x0F}, "unexpected stream type"},
		{{}, "decode error: short buffer"},
	};
	for (const auto &c : cases) {
		log::Capture capture;
		Pushed pushed;
		auto stream = pushed.send(c.bytes);
		ASSERT_TRUE(wait_until([&] { return capture.count("error running uni stream") == 1; })) << c.err;
		EXPECT_EQ(capture.find("error running uni stream")[0].field("err"), c.err);
		EXPECT_FALSE(stream.send->stop_code().has_value()) << c.err;
	}
}

TEST(IetfSubgroupReception, ALargePayloadIsReadInBoundedChunks)
{
	Pushed pushed;
	// 5 shifted by 20 bits is 5242880 bytes.
	const size_t size = size_t(5) << 20;
	// The object is written by hand: delta 00, the length as a varint, then the payload that
	// resize fills in.
	ByteList bytes = ByteList{0x18, 0x01, 0x03, 0x00, 0x00} + varint(size);
	bytes.resize(bytes.size() + size, 0x5A);
	auto stream = pushed.send(bytes);

	auto group = pushed.harness.run(next_group(pushed.track));
	ASSERT_TRUE(group && group->ok() && group->value());
	GroupConsumer consumer = *group->value();
	// Reads chunk by chunk instead of through next(), which would hide how the payload was split.
	auto frame = pushed.harness.run(next_frame(consumer));
	ASSERT_TRUE(frame && frame->ok() && frame->value());
	FrameConsumer payload = *frame->value();
	size_t total = 0;
	size_t chunks = 0;
	for (;;) {
		auto chunk = pushed.harness.run(read_chunk(payload));
		ASSERT_TRUE(chunk && chunk->ok());
		// An empty optional marks the end of the frame.
		if (!chunk->value())
			break;
		EXPECT_LE(chunk->value()->size(), max_object_read);
		total += chunk->value()->size();
		++chunks;
	}
	// The sum proves that splitting loses nothing, and the chunk count that the payload did not
	// arrive in one block.
	EXPECT_EQ(total, size);
	EXPECT_GE(chunks, 5u);
}

TEST(IetfSubgroupReception, AnObjectLargerThanTheTrackTakesEndsItsGroupTooLarge)
{
	log::Capture capture;
	Pushed pushed;
	// The peer declares a terabyte and streams zeros: nothing of it is kept.
	ByteList huge = ByteList{0x18, 0x01, 0x03, 0x00, 0x00} + varint(uint64_t(1) << 40);
	huge.resize(huge.size() + 4096, 0x00);
	// The stream stays open, so the error has to come from the declared size and cannot come from
	// an early end.
	auto first = pushed.send(huge, false);
	auto received = pushed.next();
	ASSERT_TRUE(received);
	EXPECT_EQ(received->sequence, 3u);
	EXPECT_TRUE(received->frames.empty());
	ASSERT_FALSE(received->end.ok());
	EXPECT_EQ(received->end.error(), Error::TooLarge);
	EXPECT_EQ(capture.count("group too large"), 1u);
	// The track goes on with its next group.
	auto second = pushed.send(ByteList{0x18, 0x01, 0x04, 0x00} + object("next"));
	// Group 4 arrives on a stream of its own, and the failure of group 3 must not have ended the
	// track.
	received = pushed.next();
	ASSERT_TRUE(received);
	EXPECT_EQ(received->sequence, 4u);
	EXPECT_EQ(received->frames, std::vector<std::string>{"next"});
}

TEST(IetfSubgroupReception, AGroupThatNobodyReadsIsCancelled)
{
	log::Capture capture;
	Pushed pushed;
	// One of five declared bytes arrives and the stream stays open, so the session is left waiting
	// inside the payload.
	auto stale = pushed.send(ByteList{0x18, 0x01, 0x03, 0x00, 0x00, 0x05, 'a'}, false);
	// Makes sure that group 3 is open and being read before the newer one arrives.
	ASSERT_TRUE(wait_until([&] { return capture.count("reading frame") == 1; }));
	// A newer group takes the track's place; nobody holds the older one any more.
	auto newer = pushed.send(ByteList{0x18, 0x01, 0x04, 0x00} + object("b"));
	// The waiting read has to end without another byte from the peer, simply because the group has
	// lost its last reader.
	ASSERT_TRUE(wait_until([&] { return capture.count("group cancelled") == 1; }));
	EXPECT_EQ(capture.find("group cancelled")[0].field("group"), "3");
}
