// The pause span that encoders and raw outputs keep: frames inside it are skipped and later
// timestamps lose the paused time.
#pragma once

#include <cstdint>
#include <pthread.h>

// A span in which an encoder skips frames; pause_start 0 when not paused.
struct vuk_encoder_pause {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	uint64_t last_video_ts;
	uint64_t pause_start;
	uint64_t pause_end;
	// Paused time so far, taken off every timestamp after the pause.
	uint64_t ts_offset;
};
