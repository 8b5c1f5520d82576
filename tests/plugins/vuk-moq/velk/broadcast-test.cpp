// A publishable broadcast: its catalog track, track naming, refusal of tracks it does not have,
// and the catalog update when an importer ends a track.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "moq-lite/log/capture.hpp"
#include "moq-lite/runtime/runtime.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "velk/broadcast.hpp"
#include "velk/catalog/consumer.hpp"
#include "velk/import/media-track.hpp"
#include "velk/model/track-consumer.hpp"

using namespace velk;

namespace {

// Drives a media broadcast from both of its ends: one side names tracks, inserts them and edits
// the catalog, while consumers taken from the same broadcast observe the effect. The small
// coroutines wrap one await each, so a test can spawn them on its runtime or block on them. Where
// an answer might never come, the test pumps the runtime for a limited time and fails instead of
// hanging. Catalog changes go out when the guard from lock() leaves its scope, which is why those
// edits sit in blocks of their own.
moq_lite::Task<moq_lite::Result<std::optional<moq_lite::GroupConsumer>>> next_group(moq_lite::TrackConsumer &track)
{
	auto next = co_await track.next_group();
	co_return next;
}

moq_lite::Task<void> wait_closed(moq_lite::BroadcastConsumer &broadcast)
{
	co_await broadcast.closed();
}

// Runs the task while the library's own runtime thread does its part; false when it never ends.
template <typename T> bool finishes(moq_lite::Runtime &runtime, moq_lite::ChildTask<T> &task)
{
	// At most 500 rounds with a 10 ms sleep, so a task that never ends costs about five seconds.
	// The sleep gives the other thread time; this runtime's own tasks advance only in
	// run_pending().
	for (int i = 0; i < 500 && !task.finished(); i++) {
		runtime.run_pending();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// Read before the cancel, so the answer tells whether the task ended by itself. Callers still
	// take a finished task's value through done() afterwards.
	bool finished = task.finished();
	task.cancel();
	runtime.run_pending();
	return finished;
}

TEST(MediaBroadcast, NumbersTracksAcrossKindsAndCopies)
{
	MediaBroadcast broadcast = velk_broadcast_new();
	MediaBroadcast importer = broadcast;
	// One counter serves all kinds and is shared by copies: video0, video1, then audio2. A new
	// broadcast counts from 0 again.
	EXPECT_EQ(broadcast_next_track_name(broadcast, "video"), "video0");
	EXPECT_EQ(broadcast_next_track_name(importer, "video"), "video1");
	EXPECT_EQ(broadcast_next_track_name(broadcast, "audio"), "audio2");
	EXPECT_EQ(broadcast_next_track_name(velk_broadcast_new(), "video"), "video0");
}

TEST(MediaBroadcast, ServesItsCatalogTrackWithoutAnyGroupAtFirst)
{
	moq_lite::Runtime runtime;
	MediaBroadcast broadcast = velk_broadcast_new();
	CatalogConsumer catalogs(broadcast.producer.consume());
	auto next = moq_lite::spawn_child_on(runtime, catalogs.next());
	runtime.run_pending();
	EXPECT_FALSE(next.finished());

	{
		// Nothing is changed under the guard, yet its release publishes a first catalog, the empty
		// object.
		CatalogGuard guard = broadcast.catalog.lock();
	}
	runtime.run_pending();
	ASSERT_TRUE(next.finished());
	auto catalog = next.done().poll();
	// From the outside in: the poll is ready, the task gave a value, the read succeeded, and a
	// catalog was there.
	ASSERT_TRUE(catalog && *catalog && **catalog && ***catalog);
	EXPECT_EQ((***catalog)->to_json(), "{}");
}

TEST(MediaBroadcast, RefusesATrackItDoesNotHave)
{
	moq_lite::Runtime runtime;
	MediaBroadcast broadcast = velk_broadcast_new();
	moq_lite::BroadcastConsumer consumer = broadcast.producer.consume();
	moq_lite::TrackConsumer missing = consumer.subscribe_track(moq_lite::Track{"video7", 1});
	auto waiting = moq_lite::spawn_child_on(runtime, next_group(missing));
	ASSERT_TRUE(finishes(runtime, waiting)) << "a request for a missing track was left unanswered";
	auto group = std::move(**waiting.done().poll());
	ASSERT_FALSE(group);
	EXPECT_EQ(group.error(), moq_lite::Error::NotFound);

	// Asks for the same name again, since a first refusal must not leave something behind that
	// makes a second request wait.
	moq_lite::TrackConsumer again = consumer.subscribe_track(moq_lite::Track{"video7", 1});
	auto second = runtime.block_on(next_group(again));
	ASSERT_FALSE(second);
	EXPECT_EQ(second.error(), moq_lite::Error::NotFound);
}

TEST(MediaBroadcast, ClosesForItsConsumersWhenTheLastCopyGoes)
{
	moq_lite::Runtime runtime;
	std::optional<MediaBroadcast> broadcast = velk_broadcast_new();
	moq_lite::BroadcastConsumer consumer = broadcast->producer.consume();
	MediaBroadcast copy = *broadcast;
	broadcast.reset();
	{
		// The moved-from copy outlives this block but must not count as an owner; the consumer
		// must not keep the broadcast open either.
		MediaBroadcast gone = std::move(copy);
	}
	auto closed = moq_lite::spawn_child_on(runtime, wait_closed(consumer));
	EXPECT_TRUE(finishes(runtime, closed)) << "the broadcast outlived its last copy";
}

TEST(MediaBroadcast, EndingTheOnlyVideoTrackRemovesTheVideoSection)
{
	moq_lite::log::Capture capture;
	moq_lite::Runtime runtime;
	MediaBroadcast broadcast = velk_broadcast_new();
	CatalogConsumer catalogs(broadcast.producer.consume());

	std::string name = broadcast_next_track_name(broadcast, "video");
	auto [track, track_reader] = moq_lite::Track{name, 1}.produce();
	broadcast.producer.insert_track(track_reader);
	{
		CatalogGuard guard = broadcast.catalog.lock();
		VideoConfig config;
		config.codec = VideoCodec{VP8{}};
		catalog_section_insert(*guard, name, config).priority = 1;
	}
	auto with_video = runtime.block_on(catalogs.next());
	ASSERT_TRUE(with_video && *with_video);
	EXPECT_TRUE((*with_video)->video);

	// The only rendition goes, and the whole section with it: the next catalog is "{}", not a
	// video section with empty renditions.
	end_media_track(broadcast, "velk::import::avc3", CatalogSection::Video, name,
			MediaTrackProducer(std::move(track)));
	auto without = runtime.block_on(catalogs.next());
	ASSERT_TRUE(without && *without);
	EXPECT_EQ((*without)->to_json(), "{}");

	auto ending = capture.find("ending track");
	// Exactly one record, under the target that the caller passed in.
	ASSERT_EQ(ending.size(), 1u);
	EXPECT_EQ(ending[0].target, "velk::import::avc3");
	EXPECT_EQ(ending[0].level, moq_lite::log::Level::Debug);
	EXPECT_EQ(ending[0].field("name"), "video0");

	// The track itself has ended for its subscribers.
	MediaTrackConsumer reader(broadcast.producer.consume().subscribe_track(moq_lite::Track{name, 1}), 0);
	// Either an error or a clean end without a frame passes here.
	auto frame = runtime.block_on(velk_track_read_frame(reader));
	EXPECT_FALSE(frame && *frame);
}

} // namespace
