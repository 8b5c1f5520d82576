/* The raw video pipe: a producer fills a small frame cache, the pipe's thread hands every cached
 * frame to its consumers, at their frame-rate divisors and in their formats. */
#pragma once

#include "video-frame.h"
#include "video-scaler.h"

VUK_C_BEGIN

#define VIDEO_OUTPUT_SUCCESS 0
#define VIDEO_OUTPUT_INVALIDPARAM -1
#define VIDEO_OUTPUT_FAIL -2

#define MAX_CACHE_SIZE 16

struct video_output_info {
	const char *name; /* not copied: the caller keeps it alive */
	enum video_format format;
	uint32_t fps_num;
	uint32_t fps_den;
	uint32_t width;
	uint32_t height;
	size_t cache_size;
	enum video_colorspace colorspace;
	enum video_range_type range;
};

struct video_data {
	uint8_t *data[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES];
	uint64_t timestamp;
};

typedef struct video_output video_t;
typedef void (*video_output_callback)(void *param, struct video_data *frame);

EXPORT int video_output_open(video_t **video, const struct video_output_info *info);
EXPORT void video_output_close(video_t *video);

EXPORT bool video_output_connect(video_t *video, const struct video_scale_request *conversion,
				 video_output_callback callback, void *param);
EXPORT bool video_output_connect2(video_t *video, const struct video_scale_request *conversion,
				  uint32_t frame_rate_divisor, video_output_callback callback, void *param);
EXPORT void video_output_disconnect(video_t *video, video_output_callback callback, void *param);
EXPORT bool video_output_disconnect2(video_t *video, video_output_callback callback, void *param);

EXPORT bool video_output_active(const video_t *video);

/* Reserves the next cache slot for a frame shown count times from timestamp; false when the
 * cache is full, in which case the newest cached frame is shown count more times instead. */
EXPORT bool video_output_lock_frame(video_t *video, struct video_frame *frame, int count, uint64_t timestamp);
EXPORT void video_output_unlock_frame(video_t *video);

EXPORT void video_output_stop(video_t *video);
EXPORT bool video_output_stopped(video_t *video);

EXPORT enum video_format video_output_get_format(const video_t *video);
EXPORT uint32_t video_output_get_width(const video_t *video);
EXPORT uint32_t video_output_get_height(const video_t *video);
EXPORT double video_output_get_frame_rate(const video_t *video);
EXPORT uint32_t video_output_get_skipped_frames(const video_t *video);
EXPORT uint32_t video_output_get_total_frames(const video_t *video);

/* These two answer from the record given, also for a frame-rate-divided copy. */
EXPORT const struct video_output_info *video_output_get_info(const video_t *video);
EXPORT uint64_t video_output_get_frame_time(const video_t *video);

/* A zeroed record, for an encoder's frame-rate-divided copy of an output. */
EXPORT video_t *video_output_alloc(void);

VUK_C_END
