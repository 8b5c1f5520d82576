// The five output states, which the output handler sets from its outputs' start and stop
// signals; any thread may read them.
#pragma once

#include <atomic>

struct VUKOutputFlags {
	std::atomic<bool> streamingActive{false};
	std::atomic<bool> recordingActive{false};
	std::atomic<bool> recordingPaused{false};
	std::atomic<bool> replayBufferActive{false};
	std::atomic<bool> virtualCamActive{false};
};

VUKOutputFlags &OutputFlags();
