// Video format codes and the DirectShow media types made from them and read back into them, with
// the copying and freeing of media types.
#pragma once

#include <cstdint>

#include "dshow-interfaces.h"

enum video_format_code : int32_t {
	VIDEO_FORMAT_NONE = 0,
	VIDEO_FORMAT_UNRECOGNISED = 1,
	VIDEO_FORMAT_ARGB32 = 100,
	VIDEO_FORMAT_RGB32 = 101,
	VIDEO_FORMAT_I420 = 200,
	VIDEO_FORMAT_NV12 = 201,
	VIDEO_FORMAT_YV12 = 202,
	VIDEO_FORMAT_Y800 = 203,
	VIDEO_FORMAT_P010 = 204,
	VIDEO_FORMAT_YVYU = 300,
	VIDEO_FORMAT_YUY2 = 301,
	VIDEO_FORMAT_UYVY = 302,
	VIDEO_FORMAT_HDYC = 303,
	VIDEO_FORMAT_MJPG = 400,
	VIDEO_FORMAT_H264 = 401,
};

uint16_t video_format_bits_per_pixel(video_format_code code);

// Bits per pixel × width × height / 8; 0 for sizes the filter does not handle (not positive, or
// too large for a 32-bit frame size in any format).
int32_t video_format_image_size(video_format_code code, int32_t width, int32_t height);

// The format block is the caller's, from the COM task allocator. With an interval of 0 the bit
// rate is 0.
AM_MEDIA_TYPE make_video_media_type(video_format_code code, int32_t width, int32_t height, uint64_t interval);

// False when the type is not recognised: the code becomes 1 for unrecognised video and stays as it
// was for a type that is not video.
bool video_format_from_media_type(const AM_MEDIA_TYPE *type, video_format_code *code);

// A deep copy in a record of the COM task allocator; null only when that record cannot be had.
AM_MEDIA_TYPE *clone_media_type(const AM_MEDIA_TYPE *source);
// Empties the destination, then deep-copies the source into it; false when the format block could
// not be allocated (the copy then has none).
bool copy_media_type(AM_MEDIA_TYPE *destination, const AM_MEDIA_TYPE *source);
// Gives back the format block and the reference on pUnk.
void free_media_type(AM_MEDIA_TYPE *type);
// free_media_type, then the record itself (one that clone_media_type made).
void delete_media_type(AM_MEDIA_TYPE *type);
