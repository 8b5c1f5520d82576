/* The CPU converter between pixel formats, sizes, ranges and colour spaces. */
#pragma once

#include "media-formats.h"

VUK_C_BEGIN

/* A consumer's wanted picture; zero width or height mean the output's. */
struct video_scale_request {
	enum video_format format;
	uint32_t width;
	uint32_t height;
	enum video_range_type range;
	enum video_colorspace colorspace;
};

typedef struct video_scaler video_scaler_t;

#define VIDEO_SCALER_SUCCESS 0
#define VIDEO_SCALER_BAD_CONVERSION -1
#define VIDEO_SCALER_FAILED -2

/* 0, -1 when either format has no converter mapping, -2 on any other failure. */
EXPORT int video_scaler_create(video_scaler_t **scaler, const struct video_scale_request *dst,
			       const struct video_scale_request *src, enum video_scale_type type);
EXPORT void video_scaler_destroy(video_scaler_t *scaler);
EXPORT bool video_scaler_scale(video_scaler_t *scaler, uint8_t *output[], const uint32_t out_linesize[],
			       const uint8_t *const input[], const uint32_t in_linesize[]);

VUK_C_END
