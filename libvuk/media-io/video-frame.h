/* A picture buffer of up to 8 planes in one 32-byte-aligned allocation. */
#pragma once

#include "media-formats.h"

VUK_C_BEGIN

struct video_frame {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
};

/* Line sizes (bytes) and plane heights of a format at a size; answers the plane count, 0 for a
 * format without planes. */
EXPORT size_t video_frame_get_plane_layout(enum video_format format, uint32_t width, uint32_t height,
					   uint32_t linesize[MAX_AV_PLANES], uint32_t heights[MAX_AV_PLANES]);

/* Zeroes the frame and allocates its planes; a format without planes or an empty size leaves it
 * empty. */
EXPORT void video_frame_init(struct video_frame *frame, enum video_format format, uint32_t width, uint32_t height);
/* Frees plane 0's allocation and zeroes the record. */
EXPORT void video_frame_free(struct video_frame *frame);
/* Copies the planes of a picture of this height, row by row where the line sizes differ. */
EXPORT void video_frame_copy(struct video_frame *dst, const struct video_frame *src, enum video_format format,
			     uint32_t height);

VUK_C_END
