/* Picture and sound of the core: the video and audio resets, their settings, the raw taps on the
 * main pipeline, frame statistics and the base effects. */
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"
#include "media-io/video-io.h"
#include "media-io/audio-io.h"

/* Lets a program set up picture and sound, read those settings back, tap the raw streams and read
   frame statistics, all through plain C functions. Settings travel in structs that the caller
   provides: a reset takes a pointer to one, and the matching getter takes a pointer to one and
   returns a bool, to be tested before the struct is used. Raw callbacks are registered together
   with a param pointer and removed with the same pair, so a caller has to keep both. */
VUK_C_BEGIN

#define VUK_VIDEO_SUCCESS 0
#define VUK_VIDEO_FAIL -1
#define VUK_VIDEO_NOT_SUPPORTED -2
#define VUK_VIDEO_INVALID_PARAM -3
#define VUK_VIDEO_CURRENTLY_ACTIVE -4
#define VUK_VIDEO_MODULE_NOT_FOUND -5

struct vuk_audio_info {
	uint32_t samples_per_sec;
	enum speaker_layout speakers;
};

/* Starts with the same fields as vuk_audio_info but is a separate type with its own reset and
   getter, so the two pointers cannot be exchanged. */
struct vuk_audio_info2 {
	uint32_t samples_per_sec;
	enum speaker_layout speakers;
	uint32_t max_buffering_ms;
	bool fixed_buffering;
};

/* The numbers are written out because callers compile them in: a new effect needs a new number at
   the end, as renumbering would make built modules ask for the wrong one. */
enum vuk_base_effect {
	VUK_EFFECT_DEFAULT = 0,
	VUK_EFFECT_DEFAULT_RECT = 1,
	VUK_EFFECT_OPAQUE = 2,
	VUK_EFFECT_SOLID = 3,
	VUK_EFFECT_BICUBIC = 4,
	VUK_EFFECT_LANCZOS = 5,
	VUK_EFFECT_BILINEAR_LOWRES = 6,
	VUK_EFFECT_PREMULTIPLIED_ALPHA = 7,
	VUK_EFFECT_REPEAT = 8,
	VUK_EFFECT_AREA = 9,
};

/* The int follows the VUK_VIDEO codes above, where success is 0 and failures are negative. A plain
   truth test therefore reads the opposite way from the bool of the audio resets. */
EXPORT int vuk_reset_video(struct vuk_video_info *ovi);
EXPORT bool vuk_reset_audio(const struct vuk_audio_info *oai);
EXPORT bool vuk_reset_audio2(const struct vuk_audio_info2 *oai);
EXPORT bool vuk_get_video_info(struct vuk_video_info *ovi);
EXPORT bool vuk_get_audio_info(struct vuk_audio_info *oai);
EXPORT bool vuk_get_audio_info2(struct vuk_audio_info2 *oai2);
/* The one device every monitor plays to: false for a null or empty text; the current id changes
 * nothing, not even the name. Monitors move to a new device, or keep playing where they could not. */
EXPORT bool vuk_set_audio_monitoring_device(const char *name, const char *id);
EXPORT void vuk_get_audio_monitoring_device(const char **name, const char **id);
EXPORT void vuk_reset_audio_monitoring(void);
EXPORT video_t *vuk_get_video(void);
EXPORT audio_t *vuk_get_audio(void);
EXPORT bool vuk_video_active(void);
EXPORT bool vuk_nv12_tex_active(void);
EXPORT bool vuk_p010_tex_active(void);

EXPORT float vuk_get_video_sdr_white_level(void);
EXPORT float vuk_get_video_hdr_nominal_peak_level(void);
EXPORT void vuk_set_video_levels(float sdr_white_level, float hdr_nominal_peak_level);

EXPORT bool vuk_add_raw_video_callback(const struct video_scale_request *conversion,
				       void (*callback)(void *param, struct video_data *frame), void *param);
EXPORT bool vuk_add_raw_video_callback2(const struct video_scale_request *conversion, uint32_t frame_rate_divisor,
					void (*callback)(void *param, struct video_data *frame), void *param);
/* Takes neither the conversion nor the divisor, so two registrations of the same callback and
   param cannot be told apart here. */
EXPORT bool vuk_remove_raw_video_callback(void (*callback)(void *param, struct video_data *frame), void *param);
EXPORT bool vuk_add_raw_audio_callback(size_t mix_idx, const struct audio_convert_request *conversion,
				       audio_output_callback_t callback, void *param);
/* The mix index is part of what is removed, so a callback added to two mixes takes two calls. */
EXPORT void vuk_remove_raw_audio_callback(size_t mix_idx, audio_output_callback_t callback, void *param);

EXPORT gs_effect *vuk_get_base_effect(enum vuk_base_effect effect);
EXPORT uint64_t vuk_get_video_frame_time(void);
EXPORT double vuk_get_active_fps(void);
EXPORT uint64_t vuk_get_average_frame_time_ns(void);
/* In nanoseconds: at 60 frames per second one interval is about 16,666,666. */
EXPORT uint64_t vuk_get_frame_interval_ns(void);
/* A 32-bit count: at 60 frames per second it would run through its range in about 828 days.
   Subtracting two readings as uint32_t still gives the right difference across a wrap. */
EXPORT uint32_t vuk_get_total_frames(void);
EXPORT uint32_t vuk_get_lagged_frames(void);

EXPORT video_t *vuk_view_add(vuk_view *view);
EXPORT video_t *vuk_view_add2(vuk_view *view, struct vuk_video_info *ovi);
EXPORT void vuk_view_remove(vuk_view *view);
EXPORT void vuk_view_enum_video_info(vuk_view *view, bool (*enum_info)(void *param, struct vuk_video_info *ovi),
				     void *param);

VUK_C_END
