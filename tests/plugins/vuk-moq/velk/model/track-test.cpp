// Media tracks end to end: the writer's keyframe rules, and the reader's group handling with its
// skipping of old, slow and extra groups.
#include <gtest/gtest.h>

#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "velk/model/track-consumer.hpp"
#include "velk/model/track-producer.hpp"

#include "raw-frame.hpp"

#include <optional>
#include <ostream>
#include <string>

using namespace velk;
using moq_lite::Bytes;
using velk_test::raw_frame;

namespace {

// Runs the media track writer and reader over one in-memory track, on a runtime the tests pump
// themselves: block_on for a read that can finish with what is already there, run_pending to step
// a spawned read that has to wait. Writer tests go through velk_track_write_frame. Reader tests
// mostly put frames into groups directly, so they can use timestamps and malformed frames the
// writer would not produce. Where a read skips groups, the captured log lines tell which rule
// dropped them.
Bytes text(std::string_view value)
{
	return Bytes::copy_from(value);
}

Frame frame(uint64_t timestamp, bool keyframe, std::vector<Bytes> payload = {})
{
	return Frame{timestamp, keyframe, std::move(payload)};
}

// Goes around MediaTrackProducer, so its keyframe and order rules do not apply. Nothing in the
// frame says whether it is a keyframe: the reader works that out from its place in the group.
void raw_media_frame(moq_lite::GroupProducer &group, uint64_t timestamp, std::string_view data = "x")
{
	raw_frame(group, {encode_frame_header(timestamp), text(data)});
}

struct TrackFixture : ::testing::Test {
	// Both ends come from one produce call. They sit in optionals so that a test can finish or
	// abort the producer and then drop it.
	TrackFixture()
	{
		auto [producer, consumer] = moq_lite::Track{"video0", 1}.produce();
		track.emplace(std::move(producer));
		subscription.emplace(std::move(consumer));
	}

	moq_lite::GroupConsumer next_group_of(moq_lite::TrackConsumer &consumer)
	{
		// The lambda captures nothing and gets the track as a parameter: a coroutine keeps its
		// parameters in its own frame, while captures would stay in the closure object. The result
		// is unwrapped directly, so a group has to exist before the call.
		auto next =
			runtime.block_on([](moq_lite::TrackConsumer &track) -> moq_lite::Task<moq_lite::GroupConsumer> {
				auto group = co_await track.next_group();
				co_return std::move(*group.value());
			}(consumer));
		return next;
	}

	// Three outcomes: an error, an empty optional at the end of the track, or a frame. That is why
	// the tests check both `got` and `*got` before they use the frame.
	Result<std::optional<Frame>> read(MediaTrackConsumer &reader)
	{
		return runtime.block_on(velk_track_read_frame(reader));
	}

	// Declared first and so destroyed last, after both ends of the track.
	moq_lite::Runtime runtime;
	std::optional<moq_lite::TrackProducer> track;
	std::optional<moq_lite::TrackConsumer> subscription;
};

using MediaTrackWriter = TrackFixture;

TEST_F(MediaTrackWriter, RefusesAFirstFrameThatIsNoKeyframeAndOpensNoGroup)
{
	MediaTrackProducer writer(*track);
	auto refused = velk_track_write_frame(writer, frame(0, false));
	ASSERT_FALSE(refused);
	EXPECT_EQ(refused.error().message(), "must start with a keyframe");
	EXPECT_FALSE(writer.group);

	ASSERT_TRUE(velk_track_write_frame(writer, frame(5, true)));
	MediaTrackConsumer reader(*subscription, 1000);
	auto first = read(reader);
	ASSERT_TRUE(first && *first);
	EXPECT_EQ((*first)->timestamp, 5u);
	// Sequence 0 shows that the refused frame used up no group number.
	EXPECT_EQ(reader.current->group.sequence(), 0u);
}

TEST_F(MediaTrackWriter, AcceptsEqualKeyframesAndRefusesOlderOnes)
{
	MediaTrackProducer writer(*track);
	ASSERT_TRUE(velk_track_write_frame(writer, frame(100, true)));
	// An equal timestamp is not older, so this keyframe passes and starts group 1.
	ASSERT_TRUE(velk_track_write_frame(writer, frame(100, true)));
	EXPECT_EQ(writer.group->sequence(), 1u);
	ASSERT_TRUE(velk_track_write_frame(writer, frame(50, false))); // non-keyframes are not compared

	auto backwards = velk_track_write_frame(writer, frame(99, true));
	ASSERT_FALSE(backwards);
	EXPECT_EQ(backwards.error().message(), "timestamp went backwards");
	EXPECT_FALSE(writer.group); // the refused keyframe still ended the open group
	EXPECT_EQ(writer.last_keyframe, 100u);

	// The refusal left no group open, so a non-keyframe is turned away as at the start of the
	// track, although 101 is newer than the last keyframe.
	auto after = velk_track_write_frame(writer, frame(101, false));
	ASSERT_FALSE(after);
	EXPECT_TRUE(after.error().is<Error::MissingKeyframe>());
	// The limit is still 100, the last accepted keyframe, not the refused 99. The new group is
	// number 2, so the refusal took no sequence number either.
	ASSERT_TRUE(velk_track_write_frame(writer, frame(100, true)));
	EXPECT_EQ(writer.group->sequence(), 2u);
}

TEST_F(MediaTrackWriter, HandsThePayloadChunksOverWithoutCopying)
{
	Bytes first = text("abc"), second = text("defg");
	MediaTrackProducer writer(*track);
	MediaTrackConsumer reader(*subscription, 1000);
	ASSERT_TRUE(velk_track_write_frame(writer, frame(70000, true, {first, second})));

	auto read_back = read(reader);
	ASSERT_TRUE(read_back && *read_back);
	const Frame &got = **read_back;
	EXPECT_EQ(got.timestamp, 70000u);
	EXPECT_TRUE(got.keyframe);
	// Two chunks come back although 70000 needs a four-byte header in front of them: the reader
	// strips it and keeps the chunk borders.
	ASSERT_EQ(got.payload.size(), 2u);
	EXPECT_TRUE(got.payload[0].shares_storage_with(first));
	EXPECT_TRUE(got.payload[1].shares_storage_with(second));
}

TEST_F(MediaTrackWriter, WritesEachFrameAsTheHeaderThenThePayload)
{
	// This consumer reads the group below the media layer, where the header is still visible as a
	// chunk of its own.
	moq_lite::TrackConsumer raw = *subscription;
	MediaTrackProducer writer(*track);
	ASSERT_TRUE(velk_track_write_frame(writer, frame(64, true, {text("ab"), text("c")})));

	moq_lite::GroupConsumer group = next_group_of(raw);
	auto chunks = runtime.block_on([](moq_lite::GroupConsumer &group) -> moq_lite::Task<std::vector<Bytes>> {
		auto next = co_await group.next_frame();
		moq_lite::FrameConsumer frame = std::move(*next.value());
		// Two header bytes, since 64 is the first value past the one-byte range, and 2 + 1 bytes
		// of payload.
		EXPECT_EQ(frame.size(), 5u);
		std::vector<Bytes> chunks;
		for (;;) {
			auto chunk = co_await frame.read_chunk();
			// An empty value, not an empty chunk, ends the frame.
			if (!chunk.value())
				co_return chunks;
			chunks.push_back(*chunk.value());
		}
	}(group));
	ASSERT_EQ(chunks.size(), 3u);
	// The first 0x40 holds the two-byte mark, the second the value 64.
	EXPECT_EQ(chunks[0].to_vector(), (std::vector<uint8_t>{0x40, 0x40}));
	EXPECT_EQ(chunks[1].text(), "ab");
	EXPECT_EQ(chunks[2].text(), "c");
}

using MediaTrackReader = TrackFixture;

TEST_F(MediaTrackReader, MarksTheFirstFrameOfEachGroupAsTheKeyframe)
{
	MediaTrackConsumer reader(*subscription, 1000);
	moq_lite::GroupProducer first = track->append_group();
	for (uint64_t timestamp : {0, 10, 20})
		raw_media_frame(first, timestamp);
	std::vector<std::pair<uint64_t, bool>> seen;
	for (int i = 0; i < 3; i++) {
		auto got = read(reader);
		ASSERT_TRUE(got && *got);
		seen.emplace_back((*got)->timestamp, (*got)->keyframe);
	}
	// Finishing the group lets the reader move on in order, without any skip.
	std::move(first).finish();
	moq_lite::GroupProducer second = track->append_group();
	raw_media_frame(second, 30);
	auto got = read(reader);
	ASSERT_TRUE(got && *got);
	seen.emplace_back((*got)->timestamp, (*got)->keyframe);
	EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, bool>>{{0, true}, {10, false}, {20, false}, {30, true}}));
	EXPECT_EQ(reader.last_timestamp, 30u);
}

TEST_F(MediaTrackReader, JumpsToANewerGroupThatReachesTheLatency)
{
	moq_lite::log::Capture capture;
	// With latency 0 the cutoff is the last timestamp read. After frame 100 it stays at 100, and a
	// newer group that holds a frame at 100 already reaches it.
	MediaTrackConsumer reader(*subscription, 0);
	moq_lite::GroupProducer slow = track->append_group();
	raw_media_frame(slow, 100);
	ASSERT_TRUE(read(reader));

	moq_lite::GroupProducer newer = track->append_group(); // the slow group stays open
	raw_media_frame(newer, 100);
	raw_media_frame(newer, 133);
	// The jump returns the newer group's first frame, not the one that happened to be read
	// furthest ahead, so decoding can start at a keyframe.
	auto got = read(reader);
	ASSERT_TRUE(got && *got);
	EXPECT_EQ((*got)->timestamp, 100u);
	EXPECT_TRUE((*got)->keyframe);
	EXPECT_EQ(reader.current->group.sequence(), 1u);

	auto skipped = capture.find("skipping slow group");
	ASSERT_EQ(skipped.size(), 1u);
	EXPECT_EQ(skipped[0].target, "velk::model::track");
	EXPECT_EQ(skipped[0].level, moq_lite::log::Level::Debug);
	EXPECT_EQ(skipped[0].field("old"), "100");
	EXPECT_EQ(skipped[0].field("new"), "100");
	EXPECT_EQ(skipped[0].field("buffer"), "0s");
	EXPECT_EQ(capture.count("skipping additional groups"), 0u);

	auto next = read(reader); // the frame queued by the look-ahead comes next
	ASSERT_TRUE(next && *next);
	EXPECT_EQ((*next)->timestamp, 133u);
	EXPECT_FALSE((*next)->keyframe);
}

TEST_F(MediaTrackReader, DropsPendingGroupsOvertakenByALaterOne)
{
	moq_lite::log::Capture capture;
	MediaTrackConsumer reader(*subscription, 0);
	moq_lite::GroupProducer slow = track->append_group();
	raw_media_frame(slow, 100);
	ASSERT_TRUE(read(reader));

	// Spawned instead of blocked on, because the read has to stay waiting while the test adds
	// groups between the run_pending calls.
	auto pending_read = moq_lite::spawn_child_on(runtime, velk_track_read_frame(reader));
	moq_lite::GroupProducer behind = track->append_group();
	raw_media_frame(behind, 50); // below the cutoff: its look-ahead goes on waiting
	runtime.run_pending();
	moq_lite::GroupProducer ahead = track->append_group();
	raw_media_frame(ahead, 200);
	// 200 passes the cutoff of 100, so group 2 becomes current and group 1, which waited in front
	// of it, is dropped.
	runtime.run_pending();

	ASSERT_TRUE(pending_read.finished());
	auto outcome = pending_read.done().poll();
	ASSERT_TRUE(outcome && *outcome);
	Result<std::optional<Frame>> &got = **outcome;
	ASSERT_TRUE(got && *got);
	EXPECT_EQ((*got)->timestamp, 200u);
	EXPECT_EQ(reader.current->group.sequence(), 2u);
	EXPECT_TRUE(reader.pending.empty());

	auto additional = capture.find("skipping additional groups");
	ASSERT_EQ(additional.size(), 1u);
	// The one counted here is group 1. Leaving group 0, the current one, is logged apart as the
	// slow group.
	EXPECT_EQ(additional[0].field("count"), "1");
	EXPECT_EQ(capture.count("skipping slow group"), 1u);
}

TEST_F(MediaTrackReader, DropsAGroupOlderThanTheCurrentOne)
{
	moq_lite::log::Capture capture;
	MediaTrackConsumer reader(*subscription, 1000);
	auto current = track->create_group(5);
	ASSERT_TRUE(current);
	raw_media_frame(*current, 0);
	ASSERT_TRUE(read(reader));

	// Groups of another track stand for ones a subscription might deliver out of order.
	auto [other, other_reader] = moq_lite::Track{"other", 0}.produce();
	// Sequence 3 is below the current 5, so the group is logged and dropped before it reaches the
	// pending list.
	auto three = other.create_group(3);
	media_track_add_group(reader, next_group_of(other_reader));
	EXPECT_TRUE(reader.pending.empty());
	auto skipped = capture.find("skipping old group");
	ASSERT_EQ(skipped.size(), 1u);
	EXPECT_EQ(skipped[0].field("old"), "3");
	EXPECT_EQ(skipped[0].field("current"), "5");

	// Only a lower sequence counts as old. A group with the same number as the current one is
	// kept.
	auto five = other.create_group(5);
	media_track_add_group(reader, next_group_of(other_reader));
	ASSERT_EQ(reader.pending.size(), 1u);
	EXPECT_EQ(reader.pending.front().group.sequence(), 5u);
	EXPECT_EQ(capture.count("skipping old group"), 1u);
}

TEST_F(MediaTrackReader, AbandonsTheRestOfAGroupWithAMalformedFrame)
{
	MediaTrackConsumer reader(*subscription, 1000);
	moq_lite::GroupProducer broken = track->append_group();
	raw_media_frame(broken, 0);
	ASSERT_TRUE(read(reader));

	raw_frame(broken, {});       // no header at all
	raw_media_frame(broken, 10); // never read
	moq_lite::GroupProducer next = track->append_group();
	raw_media_frame(next, 20);
	// The decode failure is not returned to the caller: the read goes on to the next group, past
	// the well-formed frame at 10. Latency plays no part, since 20 is far below the cutoff of 0 +
	// 1000.
	auto got = read(reader);
	ASSERT_TRUE(got && *got);
	EXPECT_EQ((*got)->timestamp, 20u);
	EXPECT_TRUE((*got)->keyframe);
}

TEST_F(MediaTrackReader, EndsWithTheTrackOnceEveryGroupIsRead)
{
	MediaTrackConsumer reader(*subscription, 1000);
	moq_lite::GroupProducer group = track->append_group();
	raw_media_frame(group, 0);
	auto first = read(reader);
	ASSERT_TRUE(first && *first);

	// Both have to finish: while the group is open it could still bring frames, and while the
	// track is open, more groups.
	std::move(group).finish();
	std::move(*track).finish();
	track.reset();
	auto end = read(reader);
	ASSERT_TRUE(end);
	// The end is a successful result that holds no frame.
	EXPECT_FALSE(*end);
}

TEST_F(MediaTrackReader, ReturnsTheErrorOfTheTrack)
{
	MediaTrackConsumer reader(*subscription, 1000);
	// An abort reaches the reader as an error and not as an end, with the transport's message
	// behind a prefix.
	std::move(*track).abort(moq_lite::Error::Timeout);
	track.reset();
	auto got = read(reader);
	ASSERT_FALSE(got);
	EXPECT_EQ(got.error().message(), "moq lite error: timeout");
}

// A frame the reader takes before its bytes arrive: the bytes alone must wake it, with no further
// change to the group. `latency` 0 with a group read first puts the new group among the pending
// ones, where the look-ahead takes the frame.
struct LateBytesCase {
	const char *name;
	bool behind_a_read_group;

	// GoogleTest finds this through argument-dependent lookup and prints the name in place of the
	// raw bytes.
	friend void PrintTo(const LateBytesCase &value, std::ostream *out) { *out << value.name; }
};

class MediaTrackReaderLateBytes : public TrackFixture, public ::testing::WithParamInterface<LateBytesCase> {};

TEST_P(MediaTrackReaderLateBytes, WakesWhenATakenFrameCompletes)
{
	MediaTrackConsumer reader(*subscription, GetParam().behind_a_read_group ? 0 : 1000);
	// Lives outside the branch so that the earlier group stays open for the whole test.
	std::optional<moq_lite::GroupProducer> read_group;
	if (GetParam().behind_a_read_group) {
		read_group.emplace(track->append_group());
		raw_media_frame(*read_group, 100);
		ASSERT_TRUE(read(reader));
	}
	moq_lite::GroupProducer group = track->append_group();
	auto pending_read = moq_lite::spawn_child_on(runtime, velk_track_read_frame(reader));
	runtime.run_pending();
	// Without an earlier read the new group becomes current at once. Otherwise it waits behind the
	// one being read.
	ASSERT_EQ(reader.pending.size(), GetParam().behind_a_read_group ? 1u : 0u);

	Bytes header = encode_frame_header(200);
	// The size is fixed up front, header plus the one byte of "x". From here the frame exists
	// without bytes, so the reader can take it but not finish.
	moq_lite::FrameProducer frame = group.create_frame(header.size() + 1);
	runtime.run_pending();
	EXPECT_FALSE(pending_read.finished());
	frame.write_chunk(std::move(header));
	frame.write_chunk(text("x"));
	std::move(frame).finish();
	runtime.run_pending();

	// Cancelling and running once more lets the task wind down before FAIL leaves the function and
	// destroys the reader it works on.
	if (!pending_read.finished()) {
		pending_read.cancel();
		runtime.run_pending();
		FAIL() << "the completed frame did not wake the reader";
	}
	auto outcome = pending_read.done().poll();
	ASSERT_TRUE(outcome && *outcome);
	Result<std::optional<Frame>> &got = **outcome;
	ASSERT_TRUE(got && *got);
	EXPECT_EQ((*got)->timestamp, 200u);
}

INSTANTIATE_TEST_SUITE_P(Groups, MediaTrackReaderLateBytes,
			 ::testing::Values(LateBytesCase{"CurrentGroup", false}, LateBytesCase{"PendingGroup", true}),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaTrackReader, FailsWhenTheCutoffDoesNotFitTheTimeType)
{
	// There is no group on the track, so the read must fail while it works out the cutoff, before
	// it waits for anything.
	MediaTrackConsumer reader(*subscription, UINT64_MAX);
	auto got = read(reader);
	ASSERT_FALSE(got);
	EXPECT_TRUE(got.error().is<Error::TimestampOverflow>());
}

} // namespace
