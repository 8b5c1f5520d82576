/* Effects: compiled effect files with named parameters, techniques and passes, drawn by walking
 * a technique's passes; parameter values are uploaded to the pass shaders when they change. */
#pragma once

#include "../util/c99defs.h"
#include "graphics.h"

VUK_C_BEGIN

typedef struct gs_effect_param gs_effect_param;
typedef struct gs_technique gs_technique;
typedef struct gs_effect_pass gs_effect_pass;

/* The value of a texture parameter as the back-end receives it through gs_shader_set_val. */
struct gs_texture_binding {
	gs_texture *texture;
	bool srgb;
	uint8_t padding[7];
};

struct gs_effect_param_info {
	const char *name; /* the parameter's own, not a copy */
	enum gs_shader_param_type type;
};

/* On failure error_string (when given) receives one "file (row, column): message" line per
 * parser message, or null; free it with bfree. Effects made from a named file are cached in the
 * context until gs_destroy. */
EXPORT gs_effect *gs_effect_create(const char *effect_string, const char *filename, char **error_string);
EXPORT gs_effect *gs_effect_create_from_file(const char *file, char **error_string);
/* Cached effects are left alone. */
EXPORT void gs_effect_destroy(gs_effect *effect);

EXPORT size_t gs_effect_get_num_params(const gs_effect *effect);
EXPORT gs_effect_param *gs_effect_get_param_by_idx(const gs_effect *effect, size_t param);
EXPORT gs_effect_param *gs_effect_get_param_by_name(const gs_effect *effect, const char *name);
EXPORT gs_effect_param *gs_effect_get_viewproj_matrix(const gs_effect *effect);
EXPORT gs_effect_param *gs_effect_get_world_matrix(const gs_effect *effect);
EXPORT gs_technique *gs_effect_get_technique(const gs_effect *effect, const char *name);
EXPORT gs_technique *gs_effect_get_current_technique(const gs_effect *effect);

EXPORT gs_effect_pass *gs_technique_get_pass_by_idx(const gs_technique *technique, size_t pass);
EXPORT gs_effect_pass *gs_technique_get_pass_by_name(const gs_technique *technique, const char *name);

EXPORT size_t gs_param_get_num_annotations(const gs_effect_param *param);
EXPORT gs_effect_param *gs_param_get_annotation_by_idx(const gs_effect_param *param, size_t annotation);
EXPORT gs_effect_param *gs_param_get_annotation_by_name(const gs_effect_param *param, const char *name);

EXPORT void gs_effect_get_param_info(const gs_effect_param *param, struct gs_effect_param_info *info);
EXPORT size_t gs_effect_get_val_size(const gs_effect_param *param);
EXPORT size_t gs_effect_get_default_val_size(const gs_effect_param *param);
/* New zeroed copies (free with bfree), or null when the value is empty. */
EXPORT void *gs_effect_get_val(const gs_effect_param *param);
EXPORT void *gs_effect_get_default_val(const gs_effect_param *param);

EXPORT void gs_effect_set_bool(gs_effect_param *param, bool val);
EXPORT void gs_effect_set_float(gs_effect_param *param, float val);
EXPORT void gs_effect_set_int(gs_effect_param *param, int val);
EXPORT void gs_effect_set_matrix4(gs_effect_param *param, const struct matrix4 *val);
EXPORT void gs_effect_set_vec2(gs_effect_param *param, const struct vec2 *val);
EXPORT void gs_effect_set_vec3(gs_effect_param *param, const struct vec3 *val);
EXPORT void gs_effect_set_vec4(gs_effect_param *param, const struct vec4 *val);
/* 0xAARRGGBB, stored as four floats red, green, blue, alpha. */
EXPORT void gs_effect_set_color(gs_effect_param *param, uint32_t argb);
EXPORT void gs_effect_set_texture(gs_effect_param *param, gs_texture *val);
EXPORT void gs_effect_set_texture_srgb(gs_effect_param *param, gs_texture *val);
EXPORT void gs_effect_set_val(gs_effect_param *param, const void *val, size_t size);
EXPORT void gs_effect_set_default(gs_effect_param *param);
EXPORT void gs_effect_set_next_sampler(gs_effect_param *param, gs_samplerstate *sampler);

/* Makes the technique current; answers its pass count. */
EXPORT size_t gs_technique_begin(gs_technique *technique);
EXPORT void gs_technique_end(gs_technique *technique);
EXPORT bool gs_technique_begin_pass(gs_technique *technique, size_t pass);
EXPORT bool gs_technique_begin_pass_by_name(gs_technique *technique, const char *name);
EXPORT void gs_technique_end_pass(gs_technique *technique);
/* Uploads the values set since the pass began or since the last update. */
EXPORT void gs_effect_update_params(gs_effect *effect);

/* Drives every pass of the technique, one per call: draw once after each true answer, and call
 * again until it answers false. */
EXPORT bool gs_effect_loop(gs_effect *effect, const char *technique_name);

VUK_C_END
