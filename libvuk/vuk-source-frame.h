/* Timed video frames that asynchronous sources push from their own threads, and the calls that
 * queue, preload, hand out and release them. */
#pragma once

#include "vuk-source.h"
#include "media-io/video-frame.h"

/* Defines the frame records through which a source hands over pictures, and the calls that take
   them. A producer fills in a record with plane pointers, row sizes, format, colour data and a
   time, then outputs or preloads it. A frame obtained with the get call goes back through the
   release call with the same source. Closed captions have a road of their own, to callbacks
   registered on the source. */
VUK_C_BEGIN

enum video_trc {
	/* Zero, so a zero-filled frame carries the default. */
	VIDEO_TRC_DEFAULT = 0,
	VIDEO_TRC_SRGB = 1,
	VIDEO_TRC_PQ = 2,
	VIDEO_TRC_HLG = 3,
};

/* Bit 0 of a frame's flags: its alpha is linear. */
#define VUK_SOURCE_FRAME_LINEAR_ALPHA (1 << 0)

struct vuk_source_frame {
	/* Each plane pairs with the linesize of the same index, the bytes from one row to the next;
	   this can exceed the visible width because of padding. */
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint32_t width;
	uint32_t height;
	uint64_t timestamp;
	enum video_format format;
	float color_matrix[16];
	bool full_range;
	uint16_t max_luminance;
	float color_range_min[3];
	float color_range_max[3];
	bool flip;
	uint8_t flags;
	uint8_t trc;
	int32_t refs;
	bool prev_frame;
};

/* Carries a range enum where the first record has a full_range flag, and has no max_luminance,
   refs or prev_frame. The members after the format lie at different offsets, so a pointer to one
   record must not be cast to the other. */
struct vuk_source_frame2 {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint32_t width;
	uint32_t height;
	uint64_t timestamp;
	enum video_format format;
	enum video_range_type range;
	float color_matrix[16];
	float color_range_min[3];
	float color_range_max[3];
	bool flip;
	uint8_t flags;
	uint8_t trc;
};

/* 3-byte CEA-708 cc_data triplets with their count and time. */
struct cea708_caption_data {
	/* Holds three bytes for each packet: 20 packets take 60 bytes. */
	uint8_t *data;
	uint32_t packets;
	uint64_t timestamp;
};

typedef void (*vuk_source_caption_t)(void *param, vuk_source *source, const struct cea708_caption_data *captions);

EXPORT void vuk_source_output_video(vuk_source *source, const struct vuk_source_frame *frame);
EXPORT void vuk_source_output_video2(vuk_source *source, const struct vuk_source_frame2 *frame);
EXPORT void vuk_source_preload_video(vuk_source *source, const struct vuk_source_frame *frame);
EXPORT void vuk_source_preload_video2(vuk_source *source, const struct vuk_source_frame2 *frame);
EXPORT void vuk_source_show_preloaded_video(vuk_source *source);
EXPORT void vuk_source_set_video_frame(vuk_source *source, const struct vuk_source_frame *frame);
EXPORT void vuk_source_set_video_frame2(vuk_source *source, const struct vuk_source_frame2 *frame);
EXPORT struct vuk_source_frame *vuk_source_get_frame(vuk_source *source);
EXPORT void vuk_source_release_frame(vuk_source *source, struct vuk_source_frame *frame);
EXPORT void vuk_source_frame_init(struct vuk_source_frame *frame, enum video_format format, uint32_t width,
				  uint32_t height);
EXPORT void vuk_source_frame_copy(struct vuk_source_frame *dst, const struct vuk_source_frame *src);
EXPORT void vuk_source_set_async_rotation(vuk_source *source, long rotation);
EXPORT void vuk_source_set_async_unbuffered(vuk_source *source, bool unbuffered);
EXPORT bool vuk_source_async_unbuffered(const vuk_source *source);
EXPORT void vuk_source_set_async_decoupled(vuk_source *source, bool decouple);
EXPORT bool vuk_source_async_decoupled(const vuk_source *source);
EXPORT void vuk_source_output_cea708(vuk_source *source, const struct cea708_caption_data *captions);
EXPORT void vuk_source_add_caption_callback(vuk_source *source, vuk_source_caption_t callback, void *param);
/* Takes the callback and its param together, so pass the same pair that was added. */
EXPORT void vuk_source_remove_caption_callback(vuk_source *source, vuk_source_caption_t callback, void *param);

VUK_C_END
