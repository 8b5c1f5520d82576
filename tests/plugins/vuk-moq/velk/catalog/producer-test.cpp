// The catalog's publishing end: every guard release is one group of one frame holding the whole
// catalog; sections come and go with their renditions.
#include <gtest/gtest.h>

#include "moq-lite/runtime/runtime.hpp"
#include "velk/catalog/producer.hpp"

using namespace velk;

namespace {

// Edits a catalog through guards and reads back the JSON that each release puts on the catalog
// track. The fixture keeps the producer and the track's reading end together, and published()
// drains whatever groups are ready without waiting for more. Because a reader finds only the
// newest group, a test that wants every step must drain after each guard's scope closes. Holds and
// copies of the producer act on the same catalog.
VideoConfig video_config(const char *codec)
{
	VideoConfig config;
	// The parse result is dereferenced unchecked, so pass only codec strings that parse.
	config.codec = *VideoCodec::parse(codec);
	return config;
}

struct CatalogProducerTest : ::testing::Test {
	CatalogProducerTest()
	{
		auto [made, track] = CatalogProducer::create(Catalog{});
		producer.emplace(std::move(made));
		catalog_track = std::move(track);
	}

	// The texts of the groups published since the last call, newest last; each group must hold one frame.
	std::vector<std::string> published() { return runtime.block_on(collect(catalog_track)); }

	// Polls for a group instead of awaiting one, so it returns as soon as nothing is ready. It
	// needs a track that is still open, since it handles neither an error nor the track's end.
	static moq_lite::Task<std::vector<std::string>> collect(moq_lite::TrackConsumer &track)
	{
		std::vector<std::string> texts;
		for (;;) {
			auto next = track.next_group();
			auto group = next.poll();
			if (!group)
				co_return texts;
			moq_lite::GroupConsumer consumer = std::move(*group->value());
			auto first = co_await consumer.read_frame();
			texts.emplace_back(first.value()->text());
			// Comes back empty only once the group is finished, so this also shows that a release
			// closes its group.
			auto second = co_await consumer.next_frame();
			EXPECT_FALSE(second.value()) << "a second frame in one catalog group";
		}
	}

	moq_lite::Runtime runtime;
	std::optional<CatalogProducer> producer;
	moq_lite::TrackConsumer catalog_track;
};

TEST_F(CatalogProducerTest, NamesItsTrack)
{
	EXPECT_EQ(catalog_track.track(), (moq_lite::Track{"catalog.json", 100}));
	EXPECT_TRUE(published().empty()); // nothing before the first release
}

TEST_F(CatalogProducerTest, PublishesOnEveryReleaseEditedOrNot)
{
	{
		CatalogGuard guard = catalog_producer_lock(*producer);
	}
	EXPECT_EQ(published(), std::vector<std::string>{"{}"});
	{
		CatalogGuard guard = producer->lock();
	}
	EXPECT_EQ(published(), std::vector<std::string>{"{}"});
}

TEST_F(CatalogProducerTest, HoldsKeepChangesBackUntilTheLastIsReleased)
{
	// Optionals let each hold be released at a chosen point by reset(), not at the end of the
	// scope.
	std::optional<CatalogHold> first = producer->hold();
	std::optional<CatalogHold> second = producer->hold();
	{
		CatalogGuard guard = producer->lock();
		catalog_section_insert(*guard, "video0", video_config("avc1.64001f"));
	}
	first.reset();
	EXPECT_TRUE(published().empty());
	{
		CatalogGuard guard = producer->lock();
		// The section exists because the first guard's insert took effect in the shared catalog,
		// though the holds kept it from being published.
		guard->video->priority = 2;
	}
	// Both edits come out together as one group: the rendition from the first guard and priority 2
	// from the second.
	second.reset();
	EXPECT_EQ(published(), std::vector<std::string>{
				       R"({"video":{"renditions":{"video0":{"codec":"avc1.64001f"}},"priority":2}})"});
	// A hold that saw no change publishes nothing; after the last, every release publishes again.
	producer->hold().release();
	EXPECT_TRUE(published().empty());
	{
		CatalogGuard guard = producer->lock();
	}
	EXPECT_EQ(published().size(), 1u);
}

TEST_F(CatalogProducerTest, PublishesOncePerReleaseAndReplacesRenditions)
{
	CatalogProducer copy = *producer; // importers share one catalog and one track
	{
		CatalogGuard guard = copy.lock();
		catalog_section_insert(*guard, "video0", video_config("avc1.64001f")).priority = 1;
		// Inserting under the same name replaces the codec but keeps the section, so the priority
		// of 1 set a line earlier survives.
		Video &video = catalog_section_insert(*guard, "video0", video_config("avc1.42e01e"));
		EXPECT_EQ(video.priority, 1);
	}
	EXPECT_EQ(published(), std::vector<std::string>{
				       R"({"video":{"renditions":{"video0":{"codec":"avc1.42e01e"}},"priority":1}})"});
}

TEST_F(CatalogProducerTest, DropsASectionWithItsLastRendition)
{
	{
		CatalogGuard guard = producer->lock();
		catalog_section_insert(*guard, "video0", video_config("vp8")).priority = 1;
		AudioConfig opus;
		opus.codec = AudioCodec{Opus{}};
		opus.sample_rate = 48000;
		opus.channel_count = 2;
		catalog_section_insert(*guard, "audio1", opus).priority = 2;
	}
	{
		CatalogGuard guard = producer->lock();
		catalog_section_remove(guard->video, "video9"); // not present: nothing changes
	}
	{
		CatalogGuard guard = producer->lock();
		// Removes the only video rendition, which takes the section and its priority of 1 with it.
		catalog_section_remove(guard->video, "video0");
	}
	{
		CatalogGuard guard = producer->lock();
		// This insert creates a new section, which is why the expected text shows priority 0 and
		// not the earlier 1.
		catalog_section_insert(*guard, "video2", video_config("vp8"));
		catalog_section_remove(guard->audio, "audio1");
		// The first removal already took the audio section away, so this one shows that removing
		// from an absent section is accepted.
		catalog_section_remove(guard->audio, "audio1");
	}
	auto texts = published();
	ASSERT_EQ(texts.size(), 1u); // a reader only ever sees the newest group
	EXPECT_EQ(texts[0], R"({"video":{"renditions":{"video2":{"codec":"vp8"}},"priority":0}})");
}

// Drains after each release to see the states that the newest group would otherwise hide. The
// removal of an absent rendition still publishes, so the same text appears twice before "{}".
TEST_F(CatalogProducerTest, PublishesEachStepInOrder)
{
	std::vector<std::string> seen;
	{
		CatalogGuard guard = producer->lock();
		catalog_section_insert(*guard, "video0", video_config("vp8")).priority = 1;
	}
	for (auto &text : published())
		seen.push_back(text);
	{
		CatalogGuard guard = producer->lock();
		catalog_section_remove(guard->video, "video9");
	}
	for (auto &text : published())
		seen.push_back(text);
	{
		CatalogGuard guard = producer->lock();
		catalog_section_remove(guard->video, "video0");
	}
	for (auto &text : published())
		seen.push_back(text);
	const std::string with_video = R"({"video":{"renditions":{"video0":{"codec":"vp8"}},"priority":1}})";
	EXPECT_EQ(seen, (std::vector<std::string>{with_video, with_video, "{}"}));
}

} // namespace
