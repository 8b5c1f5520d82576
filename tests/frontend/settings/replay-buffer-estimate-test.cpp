// The replay buffer's memory estimate, the machine's ceiling and the label text.
#include "settings/replay-buffer-estimate.hpp"

#include "common/locale-string.hpp"

#include <gtest/gtest.h>

// Checks the steps behind the estimate label as plain functions: bitrates and length become
// megabytes, the memory size becomes a ceiling, and the two together choose the text.
TEST(ReplayBufferEstimate, CountsMegabytesAndNeverLessThanOne)
{
	struct Estimate {
		int64_t video;
		int64_t audio;
		int64_t seconds;
		int64_t megabytes;
	};
	// 6160 kbit/s for 20 s is 15400000 bytes, or 14.69 times 1048576, cut to 14. The last case
	// overflows 32-bit arithmetic.
	const Estimate cases[] = {
		{6000, 160, 20, 14}, {0, 0, 1, 1}, {200, 32, 5, 1}, {2500, 160, 60, 19}, {1000000, 320, 21600, 2575744},
	};
	for (const Estimate &c : cases)
		EXPECT_EQ(ReplayBufferEstimate(c.video, c.audio, c.seconds), c.megabytes)
			<< c.video << "+" << c.audio << " for " << c.seconds << " s";
}

TEST(ReplayBufferEstimate, CeilingIsThreeQuartersOfTheMemory)
{
	// Zero bytes gives a fixed 8192, while a size too small for one megabyte gives 0.
	const std::pair<uint64_t, int64_t> cases[] = {
		{0, 8192},
		{uint64_t(16) << 30, 12288},
		{uint64_t(1) << 30, 768},
		{1000, 0},
	};
	for (const auto &[bytes, megabytes] : cases)
		EXPECT_EQ(ReplayBufferMemoryCeiling(bytes), megabytes) << bytes;
}

TEST(ReplayBufferEstimate, TextWarnsOnlyPastTheCeiling)
{
	// An estimate equal to the ceiling still fits; one megabyte more does not.
	const ReplayBufferEstimateText within = DescribeReplayBufferEstimate(8192, 8192);
	EXPECT_FALSE(within.tooLarge);
	EXPECT_EQ(within.text, LocaleString("Basic.Settings.Output.ReplayBuffer.Estimate").arg(8192));
	const ReplayBufferEstimateText past = DescribeReplayBufferEstimate(8193, 8192);
	EXPECT_TRUE(past.tooLarge);
	EXPECT_EQ(past.text, LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateTooLarge").arg(8193).arg(8192));
}
