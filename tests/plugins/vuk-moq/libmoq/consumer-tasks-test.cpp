// The catalog and track tasks: one id per catalog and per frame, each frame in one chunk, the end
// values, and callbacks that call back into the interface.
#include <gtest/gtest.h>

#include "libmoq-test-support.hpp"
#include "moq-lite/model/track.hpp"
#include "plugins/vuk-moq/velk/model/raw-frame.hpp"
#include "velk/model/frame.hpp"

#include <algorithm>
#include <thread>

using namespace libmoq_test;
using moq_lite::Bytes;
using velk_test::raw_frame;

namespace {

Bytes text(std::string_view value)
{
	return Bytes::copy_from(value);
}

Bytes with_header(uint64_t timestamp, std::string_view data)
{
	Bytes header = velk::encode_frame_header(timestamp);
	std::string joined(header.text());
	joined += data;
	return text(joined);
}

// A broadcast as a relay would hand it over: a catalog track and one video track, written by hand.
struct RemoteBroadcast {
	RemoteBroadcast()
	{
		auto [catalog_writer, catalog_reader] = moq_lite::Track{"catalog.json", 100}.produce();
		catalog.emplace(std::move(catalog_writer));
		producer.insert_track(catalog_reader);
		auto [video_writer, video_reader] = moq_lite::Track{"video0", 2}.produce();
		video.emplace(std::move(video_writer));
		producer.insert_track(video_reader);
	}

	void publish_catalog(std::string_view json)
	{
		moq_lite::GroupProducer group = catalog->append_group();
		raw_frame(group, {text(json)});
		group.finish();
	}

	moq_lite::BroadcastProducer producer;
	std::optional<moq_lite::TrackProducer> catalog;
	std::optional<moq_lite::TrackProducer> video;
};

struct ConsumerTasks : ::testing::Test {
	void SetUp() override
	{
		origin = moq_origin_create();
		ASSERT_GT(origin, 0);
		{
			moq::State &state = moq::state();
			std::lock_guard guard(state.lock);
			state.origins.get(static_cast<uint32_t>(origin))
				->publish_broadcast("remote", remote->producer.consume());
		}
		consumer = moq_origin_consume(origin, "remote", 6);
		ASSERT_GT(consumer, 0);
	}
	// The recorders outlive every task that calls them: dropping the broadcast ends the tasks.
	void TearDown() override
	{
		remote.reset();
		catalogs.wait_ends(catalog_tasks);
		frames.wait_ends(track_tasks);
		moq_consume_close(consumer);
		moq_origin_close(origin);
	}

	int32_t consume_catalog()
	{
		const int32_t task = moq_consume_catalog(consumer, Recorder::callback, &catalogs);
		catalog_tasks += task > 0;
		last_catalog_task = task;
		return task;
	}

	int32_t subscribe(int32_t catalog)
	{
		const int32_t track = moq_catalog_video_subscribe(catalog, 0, 10000, Recorder::callback, &frames);
		track_tasks += track > 0;
		return track;
	}

	// The catalog task on the remote broadcast, and the first catalog it hands out.
	int32_t first_catalog()
	{
		remote->publish_catalog(video_catalog({"video0"}).to_json());
		EXPECT_GT(consume_catalog(), 0);
		auto values = catalogs.wait_for(1);
		return values.empty() ? 0 : values[0];
	}

	Recorder catalogs, frames;
	size_t catalog_tasks = 0, track_tasks = 0;
	int32_t last_catalog_task = 0;
	std::optional<RemoteBroadcast> remote{std::in_place};
	int32_t origin = 0;
	int32_t consumer = 0;
	moq_chunk chunk{};
	moq_video_config config{};
};

} // namespace

TEST_F(ConsumerTasks, HandOutOneCatalogIdPerUpdateThenZeroAtTheEnd)
{
	std::vector<int32_t> ids{first_catalog()};
	std::vector<std::string> names{"video0"};
	for (const char *name : {"video1", "video2"}) {
		names.push_back(name);
		remote->publish_catalog(video_catalog(names).to_json());
		auto values = catalogs.wait_for(ids.size() + 1);
		ASSERT_EQ(values.size(), ids.size() + 1);
		ids.push_back(values.back());
	}
	ASSERT_EQ(ids.size(), 3u);
	for (size_t i = 0; i < ids.size(); ++i) {
		ASSERT_GT(ids[i], 0);
		// Each is its own entry: the i-th has i + 1 renditions.
		EXPECT_EQ(moq_catalog_video_config(ids[i], static_cast<uint32_t>(i), &config), 0) << i;
		EXPECT_EQ(moq_catalog_video_config(ids[i], static_cast<uint32_t>(i + 1), &config), MOQ_ERROR_NO_INDEX)
			<< i;
	}
	EXPECT_EQ(std::string_view(config.codec, config.codec_len), "avc3.42001f");
	remote->catalog->finish();
	EXPECT_EQ(catalogs.wait_for(4), (std::vector<int32_t>{ids[0], ids[1], ids[2], 0}));
	for (int32_t id : ids)
		EXPECT_EQ(moq_catalog_close(id), 0);
	// The task took its own entry out. Its own id, not the table's size: an earlier test's task may
	// still be taking its entry out meanwhile.
	EXPECT_TRUE(wait_until_removed(&moq::State::catalog_tasks, last_catalog_task));
}

TEST_F(ConsumerTasks, EndTheCatalogTaskAtATextThatIsNoCatalog)
{
	moq_lite::log::Capture capture;
	remote->publish_catalog("{");
	const int32_t task = consume_catalog();
	ASSERT_GT(task, 0);
	EXPECT_EQ(catalogs.wait_for(1), std::vector<int32_t>{MOQ_ERROR_VELK});
	remote->publish_catalog(video_catalog({"video0"}).to_json());
	// Its entry goes after its final call: once it is gone, no later catalog can come.
	EXPECT_TRUE(wait_until_removed(&moq::State::catalog_tasks, task));
	EXPECT_EQ(catalogs.values(), std::vector<int32_t>{MOQ_ERROR_VELK});
	const auto events = error_events(capture);
	ASSERT_EQ(events.size(), 1u);
	EXPECT_TRUE(events[0].starts_with("velk error: ")) << events[0];
}

TEST_F(ConsumerTasks, StoreEachFrameAsOneChunkAndEndWithZero)
{
	const int32_t catalog = first_catalog();
	ASSERT_GT(catalog, 0);
	const int32_t track = subscribe(catalog);
	ASSERT_GT(track, 0);

	moq_lite::GroupProducer group = remote->video->append_group();
	raw_frame(group, {with_header(1000, "ab"), text("cd"), text("ef")});
	raw_frame(group, {velk::encode_frame_header(2000)});
	raw_frame(group, {with_header(3000, "one")});
	// A track that ends before its newest group was seen does not hand that group out.
	ASSERT_EQ(frames.wait_for(3).size(), 3u);
	group.finish();
	remote->video->finish();

	const auto values = frames.wait_for(4);
	ASSERT_EQ(values.size(), 4u) << ::testing::PrintToString(values);
	EXPECT_EQ(values[3], 0);
	ASSERT_EQ(moq_frame_chunk(values[0], 0, &chunk), 0);
	EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(chunk.data), chunk.size), "abcdef");
	EXPECT_EQ(chunk.timestamp_us, 1000u);
	EXPECT_TRUE(chunk.keyframe);
	EXPECT_EQ(moq_frame_chunk(values[0], 1, &chunk), MOQ_ERROR_NO_INDEX);
	// An empty payload has no chunk at all.
	EXPECT_EQ(moq_frame_chunk(values[1], 0, &chunk), MOQ_ERROR_NO_INDEX);
	ASSERT_EQ(moq_frame_chunk(values[2], 0, &chunk), 0);
	EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(chunk.data), chunk.size), "one");
	EXPECT_FALSE(chunk.keyframe);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(moq_frame_close(values[i]), 0);
	// The ended task removed its own entry: closing it names nothing now.
	EXPECT_TRUE(wait_until_removed(&moq::State::track_tasks, track));
	EXPECT_EQ(moq_track_close(track), MOQ_ERROR_NOT_FOUND);
	moq_catalog_close(catalog);
}

TEST_F(ConsumerTasks, EndTheTrackTaskWithVelkErrorWhenTheTrackFails)
{
	const int32_t catalog = first_catalog();
	ASSERT_GT(subscribe(catalog), 0);
	moq_lite::log::Capture capture;
	remote->video->abort(moq_lite::Error::NotFound);
	EXPECT_EQ(frames.wait_for(1), std::vector<int32_t>{MOQ_ERROR_VELK});
	const auto events = error_events(capture);
	ASSERT_EQ(events.size(), 1u);
	EXPECT_TRUE(events[0].starts_with("velk error: ")) << events[0];
	moq_catalog_close(catalog);
}

TEST_F(ConsumerTasks, GiveOneZeroWhenTheTrackIsClosed)
{
	const int32_t catalog = first_catalog();
	const int32_t track = subscribe(catalog);
	ASSERT_GT(track, 0);
	EXPECT_EQ(moq_track_close(track), 0);
	EXPECT_EQ(frames.wait_for(1), std::vector<int32_t>{0});
	moq_lite::GroupProducer group = remote->video->append_group();
	raw_frame(group, {with_header(1000, "late")});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(frames.values(), std::vector<int32_t>{0});
	EXPECT_EQ(moq_track_close(track), MOQ_ERROR_NOT_FOUND);
	moq_catalog_close(catalog);
}

TEST_F(ConsumerTasks, LetCallbacksSubscribeAndCloseTheirIds)
{
	std::vector<std::string> payloads;
	std::vector<int32_t> subscribed;
	frames.react = [&](int32_t frame) {
		if (frame <= 0)
			return;
		moq_chunk piece{};
		if (moq_frame_chunk(frame, 0, &piece) == 0)
			payloads.emplace_back(reinterpret_cast<const char *>(piece.data), piece.size);
		EXPECT_EQ(moq_frame_close(frame), 0);
	};
	catalogs.react = [&](int32_t catalog) {
		if (catalog <= 0)
			return;
		subscribed.push_back(subscribe(catalog));
		EXPECT_EQ(moq_catalog_close(catalog), 0);
	};
	first_catalog();
	ASSERT_EQ(subscribed.size(), 1u);
	ASSERT_GT(subscribed[0], 0);
	moq_lite::GroupProducer group = remote->video->append_group();
	raw_frame(group, {with_header(1, "first")});
	raw_frame(group, {with_header(2, "second")});
	ASSERT_EQ(frames.wait_for(2).size(), 2u);
	group.finish();
	remote->video->finish();
	EXPECT_EQ(frames.wait_for(3).size(), 3u);
	EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ConsumerTasks, LeaveAnotherTasksEntryInAReusedSlotAlone)
{
	int32_t closed = 0, reused = 0;
	catalogs.react = [&](int32_t catalog) {
		if (catalog <= 0)
			return;
		// On the runtime thread, so the closed task's wrapper cannot run before its slot is reused.
		closed = subscribe(catalog);
		EXPECT_EQ(moq_track_close(closed), 0);
		reused = subscribe(catalog);
	};
	first_catalog();
	ASSERT_GT(closed, 0);
	EXPECT_EQ(reused, closed);
	EXPECT_EQ(frames.wait_for(1), std::vector<int32_t>{0});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(moq_track_close(reused), 0);
	EXPECT_EQ(frames.wait_for(2), (std::vector<int32_t>{0, 0}));
}

TEST_F(ConsumerTasks, StopTheProgramWhenAFrameFindsNoSlot)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
		{
			const int32_t catalog = first_catalog();
			{
				moq::State &state = moq::state();
				std::lock_guard guard(state.lock);
				// Vacant slots (a catalog frame already closed) are taken first, so no slot is left.
				while (state.frames.size() < state.frames.slot_count())
					state.frames.insert(moq::FrameEntry{});
				state.frames.set_slot_limit(state.frames.slot_count());
			}
			subscribe(catalog);
			moq_lite::GroupProducer group = remote->video->append_group();
			raw_frame(group, {with_header(1, "lost")});
			// The fault ends the process; a loaded machine may take a while to get there.
			std::this_thread::sleep_for(std::chrono::seconds(60));
		},
		"u32 overflow");
}

TEST_F(ConsumerTasks, PassInvalidCodeAndDropTheRecordWhenTheIdDoesNotFit)
{
	moq::State &state = moq::state();
	size_t before;
	{
		std::lock_guard guard(state.lock);
		before = state.catalogs.size();
	}
	ASSERT_GT(consume_catalog(), 0);
	moq_lite::log::Capture capture;
	{
		IdLimit limit(0);
		remote->publish_catalog(video_catalog({"video0"}).to_json());
		EXPECT_EQ(catalogs.wait_for(1), std::vector<int32_t>{MOQ_ERROR_INVALID_CODE});
	}
	EXPECT_EQ(error_events(capture), std::vector<std::string>{"invalid code"});
	{
		std::lock_guard guard(state.lock);
		EXPECT_EQ(state.catalogs.size(), before);
	}
	remote->catalog->finish();
	EXPECT_EQ(catalogs.wait_for(2), (std::vector<int32_t>{MOQ_ERROR_INVALID_CODE, 0}));
}
