// The reader of the shared-memory video queue: a read-only view of the writer's mapping, its
// state, the newest frame and its size and rate.
#pragma once

#include <cstdint>

struct video_queue;

struct video_queue_info {
	uint32_t width;
	uint32_t height;
	uint64_t frame_interval;
};

// Null when the queue cannot be opened; the caller tries again on its next tick.
video_queue *video_queue_open_reader();
// The header's state; the first call that sees the queue ready finds its frames. A ready queue
// whose frames do not fit its slots is reported as not ready (0).
uint32_t video_queue_state(video_queue *queue);
// The frame size and rate of the header as the last state call that saw the queue ready read them.
video_queue_info video_queue_get_info(const video_queue *queue);
// The newest NV12 frame, or null with close_now set when the caller is to close the queue.
const uint8_t *video_queue_read(video_queue *queue, bool *close_now);
void video_queue_close(video_queue *queue);
