// Frame and nanosecond conversions: exact block times, and no drift over a million blocks.
#include <gtest/gtest.h>

#include "libvuk/media-io/media-time.h"

namespace {

TEST(MediaTime, GivesBlockTimesAt48kHz)
{
	const uint64_t expected[] = {0, 21333333, 42666666, 64000000};
	for (uint64_t block = 0; block < 4; block++)
		EXPECT_EQ(audio_frames_to_ns(48000, block * 1024), expected[block]) << block;
}

// A million blocks: the sum of rounded intervals would be 333,333 ns short.
TEST(MediaTime, DoesNotDriftOverAMillionBlocks)
{
	const uint64_t blocks = 1000000;
	EXPECT_EQ(audio_frames_to_ns(48000, blocks * 1024), 21333333333333ull);
	EXPECT_EQ(audio_frames_to_ns(44100, blocks * 1024), 23219954648526ull);
	EXPECT_NE(audio_frames_to_ns(48000, 1024) * blocks, audio_frames_to_ns(48000, blocks * 1024));
}

TEST(MediaTime, KeepsTheProductBeyondSixtyFourBits)
{
	// 2^40 frames at 192 kHz: the product with 10^9 needs about 70 bits.
	const uint64_t frames = 1ull << 40;
	EXPECT_EQ(audio_frames_to_ns(192000, frames), uint64_t((unsigned __int128)frames * 1000000000u / 192000));
	EXPECT_EQ(ns_to_audio_frames(192000, audio_frames_to_ns(192000, frames)), frames - 1);
	EXPECT_EQ(ns_to_audio_frames(48000, 1000000000), 48000u);
	EXPECT_EQ(audio_frames_to_ns(0, 1024), 0u);
}

} // namespace
