// Where the multitrack stream output meets the broadcast performance metrics: added before the
// stream starts, taken away with the output's state when it stops.
#pragma once

#include "libvuk/vuk-output.h"

void AddStreamMetrics(vuk_output *output);
void RemoveStreamMetrics(vuk_output *output);
