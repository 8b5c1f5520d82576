// The AAC importer: the AudioSpecificConfig table, the track and rendition it starts, one group
// per frame, and the catalog once it goes.
#include <gtest/gtest.h>

#include "importer-harness.hpp"
#include "moq-lite/log/capture.hpp"
#include "velk/import/aac.hpp"

using namespace velk;
using Bytes = std::vector<uint8_t>;

namespace {

// Feeds hand-made AudioSpecificConfig headers to the parser, then runs whole importers on a
// broadcast. Initialising from a header creates the track and its catalog rendition, decoding
// writes one group per call, and destroying the importer takes the rendition out again. The parser
// tests need no broadcast, while the importer tests read frames and catalog back through the
// shared harness.
struct AacImporter : velk_test::ImporterHarness {};

TEST(AacConfig, ReadsTheHeaderTable)
{
	// The fields are packed across byte boundaries: 5 bits of object type, 4 of rate index, 4 of
	// channel configuration. 0x12 0x10 is 00010 0100 0010, so type 2, index 4 (44100 Hz) and 2
	// channels. Index 15 puts a 24-bit rate in the header, and type 31 adds 6 bits to 32, as in
	// the row giving 33. Configuration 7 means 8 channels, and 0 gives stereo without a warning
	// while 8 gives it with one.
	struct Case {
		Bytes bytes;
		uint8_t object_type;
		uint32_t rate, channels;
		bool warns;
	} cases[] = {
		{{0x12, 0x10}, 2, 44100, 2, false},
		{{0x11, 0x90}, 2, 48000, 2, false},
		{{0x12, 0x08}, 2, 44100, 1, false},
		{{0x12, 0x38}, 2, 44100, 8, false},
		{{0x12, 0x00}, 2, 44100, 2, false},
		{{0x12, 0x40}, 2, 44100, 2, true},
		{{0x12, 0x30}, 2, 44100, 6, false},
		{{0x17, 0x80, 0x5D, 0xC0, 0x10}, 2, 48000, 2, false},
		{{0x16, 0x10, 0x56, 0xE5, 0x00}, 2, 7350, 2, false}, // trailing extension bits ignored
		{{0xF8, 0x06, 0x80}, 32, 48000, 4, false},
		{{0xF8, 0x3E, 0x01, 0x58, 0x88, 0x20}, 33, 44100, 1, false},
	};
	for (const Case &c : cases) {
		// A new capture per row, so a warning from an earlier header is not counted again.
		moq_lite::log::Capture capture;
		auto config = aac_parse_config(c.bytes);
		ASSERT_TRUE(config) << testing::PrintToString(c.bytes) << config.error().message();
		EXPECT_EQ(config->object_type, c.object_type) << testing::PrintToString(c.bytes);
		EXPECT_EQ(config->sample_rate, c.rate) << testing::PrintToString(c.bytes);
		EXPECT_EQ(config->channel_count, c.channels) << testing::PrintToString(c.bytes);
		EXPECT_EQ(capture.events().size(), c.warns ? 1u : 0u);
		if (c.warns) {
			EXPECT_EQ(capture.events()[0].message, "unsupported channel config, defaulting to stereo");
			EXPECT_EQ(capture.events()[0].target, "velk::import::aac");
		}
	}
}

TEST(AacConfig, RefusesShortAndUnsupportedHeaders)
{
	// Lengths are refused by what the header has announced: type 31 needs more than two bytes, and
	// an explicit rate needs three more. The last two rows hold rate indexes 13 and 14, which name
	// no rate.
	struct Case {
		Bytes bytes;
		const char *error;
	} cases[] = {
		{{}, "AudioSpecificConfig must be at least 2 bytes"},
		{{0x12}, "AudioSpecificConfig must be at least 2 bytes"},
		{{0xF8, 0x00}, "extended audioObjectType requires 2 additional bytes"},
		{{0x17, 0x80, 0x5D, 0xC0}, "explicit sample rate requires 3 additional bytes"},
		{{0xF8, 0x3E, 0x01, 0x58, 0x88}, "explicit sample rate requires 3 additional bytes"},
		{{0x16, 0x90}, "unsupported sample rate index"},
		{{0x17, 0x10}, "unsupported sample rate index"},
	};
	for (const Case &c : cases) {
		auto config = aac_parse_config(c.bytes);
		ASSERT_FALSE(config) << c.error;
		EXPECT_EQ(config.error().message(), c.error);
	}
}

TEST_F(AacImporter, StartsOneAudioTrackAndWritesAGroupPerFrame)
{
	Aac importer(broadcast);
	ASSERT_TRUE(importer.initialize(Bytes{0x12, 0x10, 0x56, 0xE5}));
	ASSERT_TRUE(importer.track());
	EXPECT_EQ(importer.track()->name, "audio0");
	Catalog now = catalog();
	ASSERT_TRUE(now.audio);
	EXPECT_EQ(now.audio->priority, 2);
	// Refers into the local catalog copy, which must outlive it.
	const AudioConfig &config = now.audio->renditions.at("audio0");
	EXPECT_EQ(config.codec.to_string(), "mp4a.40.2");
	EXPECT_EQ(config.sample_rate, 44100u);
	EXPECT_EQ(config.channel_count, 2u);
	EXPECT_FALSE(config.bitrate);
	EXPECT_FALSE(config.description);

	auto reader = subscribe("audio0");
	ASSERT_TRUE(importer.decode(Bytes{1, 2, 3}, 0));
	// Each frame is read before the next decode, because the next frame's group replaces this one.
	Frame first = read(reader);
	ASSERT_TRUE(importer.decode(Bytes{4, 5}, 21333));
	Frame second = read(reader);
	EXPECT_TRUE(first.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(first), (Bytes{1, 2, 3}));
	EXPECT_TRUE(second.keyframe);
	EXPECT_EQ(second.timestamp, 21333u);
	EXPECT_EQ(velk_test::payload_bytes(second), (Bytes{4, 5}));
	// Groups count from 0, so the second frame sits in group 1.
	EXPECT_EQ(importer.track()->producer.group->sequence(), 1u);

	// 100 is below the 21333 already written, so the frame is refused.
	auto backwards = importer.decode(Bytes{6}, 100);
	ASSERT_FALSE(backwards);
	EXPECT_EQ(backwards.error().message(), "timestamp went backwards");
	ASSERT_TRUE(backwards.error().cause());
	EXPECT_TRUE(backwards.error().cause()->is<Error::TimestampBackwards>());
}

TEST_F(AacImporter, WritesNothingBeforeItsHeaderAndStartsNothingOnABadOne)
{
	Aac importer(broadcast);
	auto early = importer.decode(Bytes{1}, 0);
	ASSERT_FALSE(early);
	EXPECT_EQ(early.error().message(), "not initialized");
	ASSERT_FALSE(importer.initialize(Bytes{0x12}));
	EXPECT_FALSE(importer.track());
	EXPECT_FALSE(catalog().audio);
	EXPECT_EQ(broadcast_next_track_name(broadcast, "video"), "video0"); // no number was taken
}

TEST_F(AacImporter, WithdrawsItsRenditionWhenDropped)
{
	std::optional<Aac> first(std::in_place, broadcast);
	Aac second(broadcast);
	ASSERT_TRUE(first->initialize(Bytes{0x11, 0x90}));
	ASSERT_TRUE(second.initialize(Bytes{0x11, 0x88}));
	// Starts after both initialisations, so the first captured event comes from the drop.
	moq_lite::log::Capture capture;
	first.reset();
	ASSERT_TRUE(catalog().audio);
	EXPECT_EQ(catalog().audio->renditions.count("audio0"), 0u);
	EXPECT_EQ(catalog().audio->renditions.count("audio1"), 1u);
	ASSERT_FALSE(capture.events().empty());
	EXPECT_EQ(capture.events()[0].message, "ending track");
	EXPECT_EQ(capture.events()[0].target, "velk::import::aac");
}

TEST_F(AacImporter, LeavesNoAudioSectionBehindItsOnlyTrack)
{
	{
		Aac importer(broadcast);
		ASSERT_TRUE(importer.initialize(Bytes{0x11, 0x90}));
	}
	EXPECT_FALSE(catalog().audio);
}

} // namespace
