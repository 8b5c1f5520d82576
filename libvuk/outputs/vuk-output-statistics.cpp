// The frame statistics a video output logs when its data capture ends: frames handed on, frames
// drawn, and the frames lost to rendering lag and to the connection, each only when it happened.
#include "vuk-output-internal.hpp"

void log_output_statistics(const vuk_output *output)
{
	const char *name = output->context.name;
	const uint32_t drawn = vuk->video.state.total_frames - output->starting_drawn_count;
	const uint32_t lagged = vuk->video.state.lagged_frames - output->starting_lagged_count;
	const int dropped = output->info.get_frames_dropped ? output->info.get_frames_dropped(output->context.data) : 0;
	const int total = output->total_frames;

	blog(LOG_INFO, "Output '%s': stopping", name);
	if (dropped && total)
		blog(LOG_INFO, "Output '%s': Total frames output: %d (%d attempted)", name, total - dropped, total);
	else
		blog(LOG_INFO, "Output '%s': Total frames output: %d", name, total);
	if (lagged && drawn) {
		blog(LOG_INFO, "Output '%s': Total drawn frames: %u (%u attempted)", name, drawn - lagged, drawn);
		blog(LOG_INFO, "Output '%s': Number of lagged frames due to rendering lag/stalls: %u (%0.1f%%)", name,
		     lagged, static_cast<double>(lagged) * 100.0 / static_cast<double>(drawn));
	} else {
		blog(LOG_INFO, "Output '%s': Total drawn frames: %u", name, drawn);
	}
	if (total && dropped)
		blog(LOG_INFO,
		     "Output '%s': Number of dropped frames due to insufficient bandwidth/connection stalls: %d "
		     "(%0.1f%%)",
		     name, dropped, static_cast<double>(dropped) * 100.0 / static_cast<double>(total));
}
