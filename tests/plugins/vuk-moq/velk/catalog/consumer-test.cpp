// The catalog's playing end: each newly published catalog, the newest preferred, older groups
// dropped unread.
#include <gtest/gtest.h>

#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "velk/catalog/consumer.hpp"

using namespace velk;
using moq_lite::Bytes;

namespace {

// Drives a catalog consumer by hand over an in-memory broadcast whose "catalog.json" track the
// test itself writes. Tests publish groups through the producer half, then either block on the
// next catalog or start a waiting read and step the runtime to see exactly when it wakes. A
// started read that is still waiting must be stopped before the test returns. Results are compared
// as JSON text, with errors and the track's end turned into text too.
struct CatalogConsumerTest : ::testing::Test {
	CatalogConsumerTest()
	{
		auto [writer, reader] = moq_lite::Track{"catalog.json", 100}.produce();
		track = std::move(writer);
		broadcast.insert_track(reader);
		consumer.emplace(catalog_consumer_new(broadcast.consume()));
	}

	static void write_text(moq_lite::GroupProducer &group, std::string_view text)
	{
		// The frame's size is declared before any bytes, so it must equal what is written before
		// finish().
		moq_lite::FrameProducer frame = group.create_frame(text.size());
		frame.write_chunk(Bytes::copy_from(text));
		frame.finish();
	}

	// The group is handed back unfinished: its one frame is complete, but the group itself stays
	// open while the caller holds it.
	moq_lite::GroupProducer group_with(std::string_view text)
	{
		moq_lite::GroupProducer group = track.append_group();
		write_text(group, text);
		return group;
	}

	// Starts a next() that the test drives with run_pending.
	moq_lite::ChildTask<Result<std::optional<Catalog>>> start_next()
	{
		auto task = moq_lite::spawn_child_on(runtime, consumer->next());
		runtime.run_pending();
		return task;
	}

	// A next() left waiting unwinds before the track and the consumer it waits on go.
	void stop(moq_lite::ChildTask<Result<std::optional<Catalog>>> &task)
	{
		task.cancel();
		runtime.run_pending();
		EXPECT_TRUE(task.finished());
	}

	// Moves the result out, so call it once per task. The expectation does not stop the test
	// before the dereference, so callers check finished() first.
	static Result<std::optional<Catalog>> outcome(moq_lite::ChildTask<Result<std::optional<Catalog>>> &task)
	{
		auto done = task.done().poll();
		EXPECT_TRUE(done && *done);
		return std::move(**done);
	}

	// Blocks the runtime, so use it only when a catalog, an error or the track's end is already
	// due.
	std::string next_json()
	{
		auto catalog = runtime.block_on(consumer->next());
		if (!catalog)
			return "error: " + catalog.error().message();
		return *catalog ? (*catalog)->to_json() : "end";
	}

	moq_lite::Runtime runtime;
	moq_lite::BroadcastProducer broadcast;
	moq_lite::TrackProducer track;
	// Filled in the constructor's body, once the track is in the broadcast. Declared last, it is
	// destroyed first, and the runtime goes last.
	std::optional<CatalogConsumer> consumer;
};

// Written exactly as to_json() prints it, so one text serves as input and as expected output.
const char *const video_catalog = R"({"video":{"renditions":{"v":{"codec":"vp8"}},"priority":1}})";

TEST_F(CatalogConsumerTest, ReadsEachPublishedCatalog)
{
	auto first = group_with("{}");
	EXPECT_EQ(next_json(), "{}");
	auto second = group_with(video_catalog);
	EXPECT_EQ(next_json(), video_catalog);
}

TEST_F(CatalogConsumerTest, DropsAGroupWhoseFrameANewerGroupOvertakes)
{
	moq_lite::GroupProducer older = track.append_group();
	// Declares 20 bytes but only 5 are written, so this frame stays incomplete and the read has to
	// wait on it.
	moq_lite::FrameProducer partial = older.create_frame(20);
	partial.write_chunk(Bytes::copy_from(std::string_view("{\"vid")));
	auto next = start_next();
	EXPECT_FALSE(next.finished());

	auto newer = group_with(video_catalog);
	runtime.run_pending();
	ASSERT_TRUE(next.finished());
	auto catalog = outcome(next);
	ASSERT_TRUE(catalog && *catalog);
	EXPECT_EQ((*catalog)->to_json(), video_catalog);
}

TEST_F(CatalogConsumerTest, WakesWhenAFrameTakenBeforeItsBytesCompletes)
{
	moq_lite::GroupProducer group = track.append_group();
	auto next = start_next();
	moq_lite::FrameProducer frame = group.create_frame(2);
	// Lets the waiting read take the frame while it has no bytes, so that the later wake-up can
	// only come from the frame.
	runtime.run_pending();
	EXPECT_FALSE(next.finished());
	// The group stays open: only the frame's own bytes tell the reader to go on.
	frame.write_chunk(Bytes::copy_from(std::string_view("{}")));
	frame.finish();
	runtime.run_pending();
	// A plain ASSERT would return with the read still waiting on locals, so it is stopped before
	// the failure is reported.
	if (!next.finished()) {
		stop(next);
		FAIL() << "the completed frame did not wake the reader";
	}
	auto catalog = outcome(next);
	ASSERT_TRUE(catalog && *catalog);
	EXPECT_EQ((*catalog)->to_json(), "{}");
}

TEST_F(CatalogConsumerTest, ReadsOnlyTheFirstFrameOfAGroup)
{
	moq_lite::GroupProducer group = track.append_group();
	write_text(group, "{}");
	write_text(group, video_catalog);
	EXPECT_EQ(next_json(), "{}");
	auto next = start_next();
	EXPECT_FALSE(next.finished()); // waits for a new group, not the second frame
	stop(next);
}

TEST_F(CatalogConsumerTest, SkipsAGroupThatEndsWithoutAFrame)
{
	moq_lite::GroupProducer empty = track.append_group();
	empty.finish();
	auto next = start_next();
	EXPECT_FALSE(next.finished());
	auto later = group_with(video_catalog);
	runtime.run_pending();
	ASSERT_TRUE(next.finished());
	auto catalog = outcome(next);
	ASSERT_TRUE(catalog && *catalog);
	EXPECT_EQ((*catalog)->to_json(), video_catalog);
}

TEST_F(CatalogConsumerTest, ReturnsTheErrorOfACatalogThatDoesNotParse)
{
	// Well-formed JSON of the wrong shape: video holds a number where an object is expected.
	auto group = group_with("{\"video\":1}");
	EXPECT_EQ(next_json(),
		  "error: json error: invalid type: integer `1`, expected struct Video at line 1 column 11");
}

TEST_F(CatalogConsumerTest, ReturnsTheErrorOfAnAbortedGroup)
{
	moq_lite::GroupProducer group = track.append_group();
	// Unlike a group that finishes empty, an aborted one is reported and not skipped.
	group.abort(moq_lite::Error::Timeout);
	EXPECT_EQ(next_json(), "error: moq lite error: timeout");
}

TEST_F(CatalogConsumerTest, EndsWithTheTrack)
{
	track.finish();
	EXPECT_EQ(next_json(), "end");
}

TEST_F(CatalogConsumerTest, ReturnsTheErrorOfTheTrack)
{
	track.abort(moq_lite::Error::NotFound);
	EXPECT_EQ(next_json(), "error: moq lite error: not found");
}

} // namespace
