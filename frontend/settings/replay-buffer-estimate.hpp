// How much memory a replay buffer of a given length takes at given bitrates, against how much the
// machine can spare, and the text that tells the user.
#pragma once

#include <QString>

#include <cstdint>

// Three quarters of the machine's memory in MiB; 8192 when the size is unknown (0).
int64_t ReplayBufferMemoryCeiling(uint64_t totalMemoryBytes);
// MiB held by `seconds` of output at these bitrates in kbit/s, never below 1.
int64_t ReplayBufferEstimate(int64_t videoKbps, int64_t audioKbps, int64_t seconds);

struct ReplayBufferEstimateText {
	QString text;
	bool tooLarge = false;
};

ReplayBufferEstimateText DescribeReplayBufferEstimate(int64_t estimateMegabytes, int64_t ceilingMegabytes);
