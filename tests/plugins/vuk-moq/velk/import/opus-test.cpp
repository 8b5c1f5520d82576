// The Opus importer: the identification header, its checks, and the track it starts.
#include <gtest/gtest.h>

#include "importer-harness.hpp"
#include "velk/import/opus.hpp"

using namespace velk;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds a 19-byte OpusHead and feeds it, whole, shortened or altered, to the parser and then to
// an importer bound to the harness's broadcast. The importer tests watch from the subscriber's
// side: the catalog entry appears after initialize, and frames read back from "audio0" show what
// decode wrote. The rate is stored little-endian, so 48000 (0xBB80) becomes 80 BB 00 00.
Bytes head(uint8_t channels = 2, uint32_t rate = 48000)
{
	return Bytes{'O',
		     'p',
		     'u',
		     's',
		     'H',
		     'e',
		     'a',
		     'd',
		     1,
		     channels,
		     0x38,
		     0x01,
		     uint8_t(rate),
		     uint8_t(rate >> 8),
		     uint8_t(rate >> 16),
		     uint8_t(rate >> 24),
		     0,
		     0,
		     0};
}

struct OpusImport : velk_test::ImporterHarness {};

TEST(OpusHeader, ReadsTheChannelCountAndTheInputRate)
{
	auto parsed = opus_parse_head(head(2, 48000));
	ASSERT_TRUE(parsed);
	EXPECT_EQ(parsed->channel_count, 2);
	EXPECT_EQ(parsed->sample_rate, 48000u);

	Bytes mapped = head(255, 0);
	// Byte 18 is the channel mapping family. A nonzero family puts a table after the 19 fixed
	// bytes, so the parser has to accept a longer header.
	mapped[18] = 1;
	mapped.insert(mapped.end(), {2, 1, 0, 1});
	parsed = opus_parse_head(mapped);
	ASSERT_TRUE(parsed);
	EXPECT_EQ(parsed->channel_count, 255);
	EXPECT_EQ(parsed->sample_rate, 0u);
}

TEST(OpusHeader, RefusesAShortHeaderAndAnyOtherSignature)
{
	Bytes good = head();
	auto shorter = opus_parse_head(std::span(good).first(18));
	ASSERT_FALSE(shorter);
	EXPECT_EQ(shorter.error().message(), "OpusHead must be at least 19 bytes");
	for (size_t i = 0; i < 8; i++) {
		Bytes bad = good;
		// Flips one bit in each signature byte in turn. For a letter 0x20 changes the case, so 'O'
		// becomes 'o' and the match has to be case-sensitive.
		bad[i] ^= 0x20;
		auto parsed = opus_parse_head(bad);
		ASSERT_FALSE(parsed) << i;
		EXPECT_EQ(parsed.error().message(), "invalid OpusHead signature");
	}
}

TEST_F(OpusImport, StartsAnOpusRenditionAndWritesAGroupPerPacket)
{
	OpusImporter importer(broadcast);
	EXPECT_EQ(importer.decode(Bytes{1}, 0).error().message(), "not initialized");
	ASSERT_TRUE(importer.initialize(head(2, 48000)));
	Catalog now = catalog();
	ASSERT_TRUE(now.audio);
	const AudioConfig &config = now.audio->renditions.at("audio0");
	EXPECT_EQ(config.codec.to_string(), "opus");
	EXPECT_EQ(config.sample_rate, 48000u);
	EXPECT_EQ(config.channel_count, 2u);
	EXPECT_FALSE(config.bitrate);
	EXPECT_EQ(now.audio->priority, 2);

	auto reader = subscribe("audio0");
	ASSERT_TRUE(importer.decode(Bytes{0xFC, 0xFF}, 0));
	Frame first = read(reader);
	ASSERT_TRUE(importer.decode(Bytes{0xFC}, 20000));
	Frame second = read(reader);
	EXPECT_TRUE(first.keyframe && second.keyframe);
	EXPECT_EQ(velk_test::payload_bytes(first), (Bytes{0xFC, 0xFF}));
	EXPECT_EQ(second.timestamp, 20000u);
	// Sequence 1 means the second packet opened a group of its own, which is also why both frames
	// read as keyframes.
	EXPECT_EQ(importer.track()->producer.group->sequence(), 1u);
}

TEST_F(OpusImport, LeavesTheCatalogAloneOnABadHeaderAndWithdrawsWhenDropped)
{
	{
		OpusImporter importer(broadcast);
		ASSERT_FALSE(importer.initialize(Bytes(18, 0)));
		EXPECT_FALSE(catalog().audio);
		// The refused header leaves the importer usable, so a good one can still follow.
		ASSERT_TRUE(importer.initialize(head()));
		EXPECT_TRUE(catalog().audio);
	}
	EXPECT_FALSE(catalog().audio);
}

} // namespace
