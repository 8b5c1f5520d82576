// Test-made outputs whose byte, dropped-frame and congestion figures the test sets, and the core's
// own counts of an output (active, reconnecting, frames sent) set directly.
#pragma once

#include "libvuk/vuk-output.h"

#include <cstdint>

struct StatusOutputFigures {
	uint64_t totalBytes = 0;
	int droppedFrames = 0;
	float congestion = 0.0f;
};

// The type "status_test_output"; register it once per core.
void RegisterStatusOutputType();
StatusOutputFigures &Figures(vuk_output *output);
void SetOutputActive(vuk_output *output, bool active);
void SetOutputReconnecting(vuk_output *output, bool reconnecting);
void SetOutputTotalFrames(vuk_output *output, int frames);
