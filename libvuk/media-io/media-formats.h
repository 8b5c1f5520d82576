/* The enumerations that describe pictures and sound across the media pipes, and their names. */
#pragma once

#include "util/c99defs.h"

VUK_C_BEGIN

enum video_format {
	VIDEO_FORMAT_NONE = 0,
	VIDEO_FORMAT_I420 = 1,
	VIDEO_FORMAT_NV12 = 2,
	VIDEO_FORMAT_YVYU = 3,
	VIDEO_FORMAT_YUY2 = 4,
	VIDEO_FORMAT_UYVY = 5,
	VIDEO_FORMAT_RGBA = 6,
	VIDEO_FORMAT_BGRA = 7,
	VIDEO_FORMAT_BGRX = 8,
	VIDEO_FORMAT_Y800 = 9,
	VIDEO_FORMAT_I444 = 10,
	VIDEO_FORMAT_BGR3 = 11,
	VIDEO_FORMAT_I422 = 12,
	VIDEO_FORMAT_I40A = 13,
	VIDEO_FORMAT_I42A = 14,
	VIDEO_FORMAT_YUVA = 15,
	VIDEO_FORMAT_AYUV = 16,
	VIDEO_FORMAT_I010 = 17,
	VIDEO_FORMAT_P010 = 18,
	VIDEO_FORMAT_I210 = 19,
	VIDEO_FORMAT_I412 = 20,
	VIDEO_FORMAT_YA2L = 21,
	VIDEO_FORMAT_P216 = 22,
	VIDEO_FORMAT_P416 = 23,
	VIDEO_FORMAT_V210 = 24,
	VIDEO_FORMAT_R10L = 25,
};

enum video_colorspace {
	VIDEO_CS_DEFAULT = 0,
	VIDEO_CS_601 = 1,
	VIDEO_CS_709 = 2,
	VIDEO_CS_SRGB = 3,
	VIDEO_CS_2100_PQ = 4,
	VIDEO_CS_2100_HLG = 5,
};

enum video_range_type {
	VIDEO_RANGE_DEFAULT = 0,
	VIDEO_RANGE_PARTIAL = 1,
	VIDEO_RANGE_FULL = 2,
};

/* Scale filter of a video mix. */
enum vuk_scale_type {
	VUK_SCALE_DISABLE = 0,
	VUK_SCALE_POINT = 1,
	VUK_SCALE_BICUBIC = 2,
	VUK_SCALE_BILINEAR = 3,
	VUK_SCALE_LANCZOS = 4,
	VUK_SCALE_AREA = 5,
};

/* Filter of the CPU scaler. */
enum video_scale_type {
	VIDEO_SCALE_DEFAULT = 0,
	VIDEO_SCALE_POINT = 1,
	VIDEO_SCALE_FAST_BILINEAR = 2,
	VIDEO_SCALE_BILINEAR = 3,
	VIDEO_SCALE_BICUBIC = 4,
};

enum audio_format {
	AUDIO_FORMAT_UNKNOWN = 0,
	AUDIO_FORMAT_U8BIT = 1,
	AUDIO_FORMAT_16BIT = 2,
	AUDIO_FORMAT_32BIT = 3,
	AUDIO_FORMAT_FLOAT = 4,
	AUDIO_FORMAT_U8BIT_PLANAR = 5,
	AUDIO_FORMAT_16BIT_PLANAR = 6,
	AUDIO_FORMAT_32BIT_PLANAR = 7,
	AUDIO_FORMAT_FLOAT_PLANAR = 8,
};

/* The value is the channel count; 0 and 7 are unknown. */
enum speaker_layout {
	SPEAKERS_UNKNOWN = 0,
	SPEAKERS_MONO = 1,
	SPEAKERS_STEREO = 2,
	SPEAKERS_2POINT1 = 3,
	SPEAKERS_4POINT0 = 4,
	SPEAKERS_4POINT1 = 5,
	SPEAKERS_5POINT1 = 6,
	SPEAKERS_7POINT1 = 8,
};

#define MAX_AV_PLANES 8
#define MAX_AUDIO_MIXES 6
#define MAX_AUDIO_CHANNELS 8
#define AUDIO_OUTPUT_FRAMES 1024

/* "I420", "NV12" ...; "None" for 0 and for values outside the table. */
EXPORT const char *get_video_format_name(enum video_format format);
/* "Rec. 601" ...; "Default" for 0 and for values outside the table. */
EXPORT const char *get_video_colorspace_name(enum video_colorspace space);
/* "Disabled", "Point", "Bicubic", "Bilinear", "Lanczos", "Area"; "Disabled" outside the table. */
EXPORT const char *get_vuk_scale_type_name(enum vuk_scale_type type);

EXPORT bool format_is_yuv(enum video_format format);
/* Bits per channel the colour matrix of the format uses (8, 10, 12 or 16). */
EXPORT uint32_t get_video_format_bits(enum video_format format);

/* Capture-device four-character code (first character in the low byte) to a format; 0 when unknown. */
EXPORT enum video_format video_format_from_fourcc(uint32_t fourcc);

/* The YCbCr-to-RGB matrix (16 floats, row-major, rows R, G, B, then 0 0 0 1) and the normalised
 * code range; false for an unknown colour space, writing nothing. */
EXPORT bool video_format_get_parameters(enum video_colorspace color_space, enum video_range_type range,
					float matrix[16], float range_min[3], float range_max[3]);
EXPORT bool video_format_get_parameters_for_format(enum video_colorspace color_space, enum video_range_type range,
						   enum video_format format, float matrix[16], float range_min[3],
						   float range_max[3]);

/* Channels of a layout: 1 to 6 and 8 give that many, anything else 0. */
static inline uint32_t get_audio_channels(enum speaker_layout speakers)
{
	return (speakers >= 1 && speakers <= 6) || speakers == 8 ? (uint32_t)speakers : 0;
}

static inline size_t get_audio_bytes_per_channel(enum audio_format format)
{
	switch (format) {
	case AUDIO_FORMAT_U8BIT:
	case AUDIO_FORMAT_U8BIT_PLANAR:
		return 1;
	case AUDIO_FORMAT_16BIT:
	case AUDIO_FORMAT_16BIT_PLANAR:
		return 2;
	case AUDIO_FORMAT_32BIT:
	case AUDIO_FORMAT_32BIT_PLANAR:
	case AUDIO_FORMAT_FLOAT:
	case AUDIO_FORMAT_FLOAT_PLANAR:
		return 4;
	case AUDIO_FORMAT_UNKNOWN:
		break;
	}
	return 0;
}

static inline bool is_audio_planar(enum audio_format format)
{
	return format >= AUDIO_FORMAT_U8BIT_PLANAR && format <= AUDIO_FORMAT_FLOAT_PLANAR;
}

static inline size_t get_audio_planes(enum audio_format format, enum speaker_layout speakers)
{
	return is_audio_planar(format) ? get_audio_channels(speakers) : 1;
}

/* Bytes per frame of one plane. */
static inline size_t get_audio_size(enum audio_format format, enum speaker_layout speakers)
{
	return is_audio_planar(format) ? get_audio_bytes_per_channel(format)
				       : get_audio_channels(speakers) * get_audio_bytes_per_channel(format);
}

VUK_C_END
