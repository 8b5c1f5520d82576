/* The shared-memory video queue between the virtual-camera output, which creates and writes it,
 * and the virtual camera filter, which reads it: a header, then three slots each holding a 32-byte
 * slot header and one NV12 frame. All values are little-endian. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define VIDEO_QUEUE_NAME "VUKVirtualCamVideo"
#define VIDEO_QUEUE_SLOTS 3
#define VIDEO_QUEUE_SLOT_HEADER_SIZE 32

enum video_queue_state_value {
	VIDEO_QUEUE_READY = 2,    /* frames are being written */
	VIDEO_QUEUE_STOPPING = 3, /* the writer is closing the queue */
};

struct video_queue_header {
	uint32_t writer_reserved0;
	uint32_t write_index; /* frames written so far; slot write_index % 3 holds the newest */
	uint32_t state;
	uint32_t slot_offsets[VIDEO_QUEUE_SLOTS]; /* from the start of the mapping */
	uint32_t writer_reserved1;
	uint32_t width;
	uint32_t height;
	uint32_t writer_reserved2;
	uint64_t frame_interval; /* 100-nanosecond units */
};

#ifdef __cplusplus
static_assert(offsetof(video_queue_header, write_index) == 4 && offsetof(video_queue_header, state) == 8 &&
		      offsetof(video_queue_header, slot_offsets) == 12 && offsetof(video_queue_header, width) == 28 &&
		      offsetof(video_queue_header, height) == 32 &&
		      offsetof(video_queue_header, frame_interval) == 40 && sizeof(video_queue_header) == 48,
	      "the queue layout is shared with the writer");
#endif
