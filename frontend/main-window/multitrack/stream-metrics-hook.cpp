// The metrics are not part of the program yet: until they are, packets pass unchanged.
#include "main-window/multitrack/stream-metrics-hook.hpp"

void AddStreamMetrics(vuk_output *) {}

void RemoveStreamMetrics(vuk_output *) {}
