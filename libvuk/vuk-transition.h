/* Transitions: a source that presents one side and moves to another over a run, with the core's
 * help for drawing both sides, blending them and weighting their sound. */
#pragma once

#include "vuk-source.h"

VUK_C_BEGIN

enum vuk_transition_run_mode {
	VUK_TRANSITION_MODE_AUTO = 0,
	VUK_TRANSITION_MODE_MANUAL = 1,
};

enum vuk_transition_fit_mode {
	VUK_TRANSITION_SCALE_MAX_ONLY = 0,
	VUK_TRANSITION_SCALE_ASPECT = 1,
	VUK_TRANSITION_SCALE_STRETCH = 2,
};

enum vuk_transition_target {
	VUK_TRANSITION_SOURCE_A = 0,
	VUK_TRANSITION_SOURCE_B = 1,
};

/* Blends side A's texture with side B's at position t into the current render target. */
typedef void (*vuk_transition_video_render_callback_t)(void *data, gs_texture *a, gs_texture *b, float t, uint32_t cx,
						       uint32_t cy);
/* The weight of one side's sound at position t. */
typedef float (*vuk_transition_audio_mix_callback_t)(void *data, float t);

EXPORT bool vuk_transition_start(vuk_source *transition, enum vuk_transition_run_mode mode, uint32_t duration_ms,
				 vuk_source *dest);
EXPORT void vuk_transition_set(vuk_source *transition, vuk_source *source);
EXPORT void vuk_transition_clear(vuk_source *transition);
EXPORT void vuk_transition_force_stop(vuk_source *transition);
/* The side, or the side presented now, with a new reference; null when empty. */
EXPORT vuk_source *vuk_transition_get_source(vuk_source *transition, enum vuk_transition_target target);
EXPORT vuk_source *vuk_transition_get_active_source(vuk_source *transition);
EXPORT bool vuk_transition_is_active(vuk_source *transition);
EXPORT float vuk_transition_get_time(vuk_source *transition);
EXPORT void vuk_transition_set_manual_time(vuk_source *transition, float t);
EXPORT void vuk_transition_set_manual_torque(vuk_source *transition, float torque, float clamp);

EXPORT void vuk_transition_set_scale_type(vuk_source *transition, enum vuk_transition_fit_mode type);
EXPORT enum vuk_transition_fit_mode vuk_transition_get_scale_type(const vuk_source *transition);
EXPORT void vuk_transition_set_alignment(vuk_source *transition, uint32_t alignment);
EXPORT uint32_t vuk_transition_get_alignment(const vuk_source *transition);
/* The size set here; 0 in either value takes that value from the larger side. */
EXPORT void vuk_transition_set_size(vuk_source *transition, uint32_t cx, uint32_t cy);
EXPORT void vuk_transition_get_size(const vuk_source *transition, uint32_t *cx, uint32_t *cy);
EXPORT void vuk_transition_enable_fixed(vuk_source *transition, bool enable, uint32_t duration_ms);
EXPORT bool vuk_transition_fixed(vuk_source *transition);

/* Hands the sides of one transition to another around a change of output channel; both keep
 * their render targets locked from begin to end. */
EXPORT void vuk_transition_swap_begin(vuk_source *tr_dest, vuk_source *tr_source);
EXPORT void vuk_transition_swap_end(vuk_source *tr_dest, vuk_source *tr_source);

/* Drawing and mixing, called from the type's own render callbacks. */
EXPORT void vuk_transition_video_render(vuk_source *transition, vuk_transition_video_render_callback_t callback);
EXPORT void vuk_transition_video_render2(vuk_source *transition, vuk_transition_video_render_callback_t callback,
					 gs_texture *placeholder_texture);
EXPORT bool vuk_transition_video_render_direct(vuk_source *transition, enum vuk_transition_target target);
EXPORT enum gs_color_space vuk_transition_video_get_color_space(vuk_source *transition);
EXPORT bool vuk_transition_audio_render(vuk_source *transition, uint64_t *ts_out, struct vuk_source_audio_mix *audio,
					uint32_t mixers, size_t channels, size_t sample_rate,
					vuk_transition_audio_mix_callback_t mix_a,
					vuk_transition_audio_mix_callback_t mix_b);

VUK_C_END
