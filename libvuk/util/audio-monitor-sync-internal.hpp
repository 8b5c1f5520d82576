// Keeps a monitored source's audio in step with its video: blocks wait in a delay buffer while
// they are early, and late blocks are dropped while newer ones are queued behind them.
#pragma once

#include "c99defs.h"
#include "circbuf.h"
#include "darray.h"

#include <cstdint>

namespace libvuk::audio {

struct sync_state {
	struct circbuf delay_buffer;
	DARRAY(float) scratch;
	uint64_t last_recv_time;
	uint64_t prev_video_ts;
	uint64_t time_since_prev_frame;
};

// What the source and the clock say at the moment a block arrives.
struct sync_facts {
	uint64_t now;
	uint64_t video_ts; // the source's last video frame, 0 for none yet
	int64_t sync_offset;
	uint32_t sample_rate;
	uint32_t channels;
};

// Appends the block; true with the block to play now in `out` and `frames`, false to wait.
EXPORT bool sync_buffer(sync_state &state, const float *samples, uint32_t &frames, uint64_t timestamp,
			uint32_t queued_frames, const sync_facts &facts, float *&out);
EXPORT void sync_state_free(sync_state &state);

} // namespace libvuk::audio
