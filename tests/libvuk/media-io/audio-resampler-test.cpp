// The resampler: rate conversion with its delay, the mono upmix table, formats and failures.
#include <gtest/gtest.h>

#include "libvuk/log-capture.hpp"
#include "libvuk/media-io/audio-resampler.h"

#include <cmath>
#include <vector>

namespace {

// Feeds blocks of constant samples to the resampler and checks the frame counts, delays, channel
// gains and sample layout that come back. Resampler takes the target format first and the source
// second, and destroys in its destructor what it created, which may be null after a refusal. Tests
// clear the output pointers before each call; the resampler sets those of the planes it uses, so a
// pointer that is still null marks an unused plane.
struct Resampler {
	audio_resampler_t *rs;
	Resampler(resampler_format to, resampler_format from) : rs(audio_resampler_create(&to, &from)) {}
	~Resampler() { audio_resampler_destroy(rs); }
};

TEST(AudioResampler, ConvertsAStreamTo44100HzWithItsDelay)
{
	Resampler r({44100, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO},
		    {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO});
	ASSERT_NE(r.rs, nullptr);
	std::vector<float> left(1024, 0.25f), right(1024, -0.25f);
	const uint8_t *input[MAX_AV_PLANES] = {reinterpret_cast<uint8_t *>(left.data()),
					       reinterpret_cast<uint8_t *>(right.data())};
	uint64_t total = 0;
	// The frames held in the filter are missing once, not in each block, so a long run spreads
	// them thin: the tolerance of 0.2 over 500 blocks allows 100 frames in total.
	const int blocks = 500;
	for (int block = 0; block < blocks; block++) {
		uint8_t *output[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t offset = 0;
		ASSERT_TRUE(audio_resampler_resample(r.rs, output, &frames, &offset, input, 1024));
		if (block == 0) {
			// Nothing is waiting in the filter before the first block, so its delay is zero; later
			// ones stay below 2 ms, counted in nanoseconds.
			EXPECT_EQ(offset, 0u);
		} else {
			EXPECT_LT(offset, 2000000u) << block;
		}
		EXPECT_NE(output[1], nullptr);
		EXPECT_EQ(output[2], nullptr);
		total += frames;
	}
	// 1024 × 44100 / 48000 = 940.8 frames a block, less the few held in the filter.
	EXPECT_NEAR(double(total) / blocks, 940.8, 0.2);
}

// One input channel of 0.5 feeds each output channel by its coefficient.
TEST(AudioResampler, UpmixesMonoToEveryLayout)
{
	// Gains are listed by output channel. The silent channel is the third in 2.1 and the fourth in
	// 4.1 and 7.1, while 5.1 expects full gain on all six.
	const struct {
		speaker_layout speakers;
		std::vector<float> gains;
	} cases[] = {
		{SPEAKERS_STEREO, {1, 1}},
		{SPEAKERS_2POINT1, {1, 1, 0}},
		{SPEAKERS_4POINT0, {1, 1, 1, 1}},
		{SPEAKERS_4POINT1, {1, 1, 1, 0, 1}},
		{SPEAKERS_5POINT1, {1, 1, 1, 1, 1, 1}},
		{SPEAKERS_7POINT1, {1, 1, 1, 0, 1, 1, 1, 1}},
	};
	std::vector<float> mono(1024, 0.5f);
	const uint8_t *input[MAX_AV_PLANES] = {reinterpret_cast<uint8_t *>(mono.data())};
	for (const auto &c : cases) {
		Resampler r({48000, AUDIO_FORMAT_FLOAT_PLANAR, c.speakers},
			    {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_MONO});
		ASSERT_NE(r.rs, nullptr) << c.speakers;
		uint8_t *output[MAX_AV_PLANES] = {};
		uint32_t frames = 0;
		uint64_t offset = 0;
		ASSERT_TRUE(audio_resampler_resample(r.rs, output, &frames, &offset, input, 1024));
		ASSERT_EQ(frames, 1024u);
		// Sample 512 lies in the middle of the block, away from its edges. A gain of 1 expects 0.5
		// there and a gain of 0 expects silence.
		for (size_t ch = 0; ch < c.gains.size(); ch++)
			EXPECT_FLOAT_EQ(reinterpret_cast<float *>(output[ch])[512], 0.5f * c.gains[ch])
				<< "layout " << c.speakers << " channel " << ch;
	}
}

TEST(AudioResampler, InterleavesIntoOnePlaneOf16BitSamples)
{
	Resampler r({48000, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO}, {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO});
	ASSERT_NE(r.rs, nullptr);
	std::vector<float> left(16, 0.5f), right(16, -0.5f);
	const uint8_t *input[MAX_AV_PLANES] = {reinterpret_cast<uint8_t *>(left.data()),
					       reinterpret_cast<uint8_t *>(right.data())};
	uint8_t *output[MAX_AV_PLANES] = {};
	uint32_t frames = 0;
	uint64_t offset = 0;
	ASSERT_TRUE(audio_resampler_resample(r.rs, output, &frames, &offset, input, 16));
	ASSERT_EQ(frames, 16u);
	// Interleaved stereo needs a single plane, with left and right taking turns in it.
	EXPECT_EQ(output[1], nullptr);
	const auto *samples = reinterpret_cast<const int16_t *>(output[0]);
	// Full scale is 32768, so 0.5 becomes 16384; index 0 is left and index 1 is right of the first
	// frame.
	EXPECT_EQ(samples[0], 16384);
	EXPECT_EQ(samples[1], -16384);
}

TEST(AudioResampler, RefusesALayoutWithoutChannels)
{
	log_capture log;
	Resampler r({48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_UNKNOWN},
		    {48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO});
	EXPECT_EQ(r.rs, nullptr);
	// The whole list is compared, so a second error line would fail the test as well.
	EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{"swr_alloc_set_opts failed"});
	audio_resampler_destroy(nullptr);
	EXPECT_FALSE(audio_resampler_resample(nullptr, nullptr, nullptr, nullptr, nullptr, 0));
}

} // namespace
