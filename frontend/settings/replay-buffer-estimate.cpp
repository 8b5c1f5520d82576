// The replay buffer's memory estimate and its label text.
#include "settings/replay-buffer-estimate.hpp"

#include "common/locale-string.hpp"

int64_t ReplayBufferMemoryCeiling(uint64_t totalMemoryBytes)
{
	if (totalMemoryBytes == 0)
		return 8192;
	// Three quarters first, then bytes to MiB, so a small machine does not round to nothing early.
	return int64_t((totalMemoryBytes * 3) >> 22);
}

int64_t ReplayBufferEstimate(int64_t videoKbps, int64_t audioKbps, int64_t seconds)
{
	// 125 turns kbit/s into bytes per second.
	const int64_t megabytes = seconds * (videoKbps + audioKbps) * 125 / 1048576;
	return megabytes < 1 ? 1 : megabytes;
}

ReplayBufferEstimateText DescribeReplayBufferEstimate(int64_t estimateMegabytes, int64_t ceilingMegabytes)
{
	if (estimateMegabytes > ceilingMegabytes)
		return {LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateTooLarge")
				.arg(estimateMegabytes)
				.arg(ceilingMegabytes),
			true};
	return {LocaleString("Basic.Settings.Output.ReplayBuffer.Estimate").arg(estimateMegabytes), false};
}
