// The multitrack stream's keyframes carry the broadcast performance metrics from its start until
// its stop.
#include "main-window/multitrack/stream-metrics-hook.hpp"

#include "main-window/multitrack/broadcast-performance-metrics.hpp"

void AddStreamMetrics(vuk_output *output)
{
	vuk_output_add_packet_callback(output, bpm_inject, nullptr);
}

void RemoveStreamMetrics(vuk_output *output)
{
	// The callback goes first, under the output's packet-callback lock, so no packet still uses
	// what is freed next.
	vuk_output_remove_packet_callback(output, bpm_inject, nullptr);
	bpm_remove_output(output);
}
