// The program's one record of how long its multi-step flows wait; tests shorten it.
#pragma once

#include <chrono>

struct FlowTimings {
	// The wizard's encoder test: how long each candidate resolution encodes.
	std::chrono::milliseconds wizardResolutionTest{5000};
	// The wizard's bandwidth test: the settling time after a connection, then the measured window.
	std::chrono::milliseconds wizardBandwidthSettle{2500};
	std::chrono::milliseconds wizardBandwidthMeasure{10000};
	// How long a candidate's output may take to report its stop before the test gives up on it.
	std::chrono::milliseconds wizardBandwidthStop{10000};
};

FlowTimings &Timings();
