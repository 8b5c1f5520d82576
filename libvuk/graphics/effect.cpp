// The effect runtime: creating effects from text or files (file effects are cached per context),
// lookups, value setters with dirty tracking, and walking techniques and passes with uploads to the
// pass shaders.
#include "effect-parser-internal.hpp"

#include "graphics-internal.hpp"
#include "../util/bmem.h"
#include "../util/dstr.h"
#include "../util/platform.h"

#include <cstring>

namespace {

// Builds effects by handing their text to the parser, keeps parameter values as raw bytes with a
// dirty flag, and sends those bytes to the shaders of the current pass. Control runs from
// gs_technique_begin through gs_technique_begin_pass, the draw and gs_technique_end_pass to
// gs_technique_end; gs_effect_loop makes these calls itself. Setters change only the stored bytes:
// beginning a pass uploads the values whether changed or not, while gs_effect_update_params sends
// just the changed ones. Values last until gs_technique_end empties them. Effects with a path join
// a list in the graphics context and live until gs_free_cached_effects.
void effect_param_free(gs_effect_param *param)
{
	bfree(param->name);
	da_free(param->cur_val);
	da_free(param->default_val);
	for (size_t i = 0; i < param->annotations.num; i++)
		effect_param_free(&param->annotations.array[i]);
	da_free(param->annotations);
}

// The two arrays hold bindings, so freeing them leaves the parameters they point at alone; those
// go with their effect.
void effect_pass_free(gs_effect_pass *pass)
{
	bfree(pass->name);
	da_free(pass->vertshader_params);
	da_free(pass->pixelshader_params);
	gs_shader_destroy(pass->vertshader);
	gs_shader_destroy(pass->pixelshader);
}

void effect_technique_free(gs_technique *technique)
{
	for (size_t i = 0; i < technique->passes.num; i++)
		effect_pass_free(&technique->passes.array[i]);
	da_free(technique->passes);
	bfree(technique->name);
}

// Turns an index past the end into null. The result points into the list's own storage, so it is
// valid only as long as that list is.
template <typename List> auto item_at(const List &list, size_t index)
{
	return index < list.num ? &list.array[index] : nullptr;
}

// A new error text of one "file (row, column): message" line per entry, or null.
char *error_lines(const error_data &errors)
{
	// A failed parse that left no messages therefore gives a null text, which callers must expect.
	if (!errors.errors.num)
		return nullptr;
	dstr text = {};
	for (size_t i = 0; i < errors.errors.num; i++) {
		const error_item &item = errors.errors.array[i];
		dstr_catf(&text, "%s (%u, %u): %s\n", item.file ? item.file : "", item.row, item.column, item.error);
	}
	return text.array;
}

/* Values */

void effect_setval(gs_effect_param *param, const void *data, size_t size)
{
	if (!param) {
		blog(LOG_ERROR, "effect_setval_inline: invalid param");
		return;
	}
	// Null data is refused even with size 0, so a value cannot be emptied this way.
	if (!data) {
		blog(LOG_ERROR, "effect_setval_inline: invalid data");
		return;
	}
	// An equal value returns without touching the flag, so a change that still waits for upload
	// stays marked. The size test comes first, which keeps memcmp within both buffers.
	if (param->cur_val.num == size && (!size || memcmp(param->cur_val.array, data, size) == 0))
		return;
	// The stored length follows the last value set; upload_shader_params passes it on as the
	// value's size.
	da_resize(param->cur_val, size);
	if (size)
		memcpy(param->cur_val.array, data, size);
	param->dirty = true;
}

template <typename Bytes> void *copy_value(const Bytes &value)
{
	if (!value.num)
		return nullptr;
	void *copy = bzalloc(value.num);
	memcpy(copy, value.array, value.num);
	return copy;
}

void set_texture(gs_effect_param *param, gs_texture *texture, bool srgb)
{
	// effect_setval compares whole structs byte by byte, so the padding must be zero too, or an
	// unchanged binding could look changed. The same texture with the other srgb setting does
	// count as a change.
	gs_texture_binding binding = {};
	binding.texture = texture;
	binding.srgb = srgb;
	effect_setval(param, &binding, sizeof(binding));
}

/* Uploads */

template <typename Bindings> void upload_shader_params(const Bindings &bindings, bool dirty_only)
{
	for (size_t i = 0; i < bindings.num; i++) {
		const effect_param_binding &binding = bindings.array[i];
		gs_effect_param *param = binding.param;
		if (!param)
			continue;

		// The sampler goes out ahead of the dirty test because setting one does not mark the
		// parameter dirty.
		if (param->next_sampler)
			gs_shader_set_next_sampler(binding.sparam, param->next_sampler);
		if (dirty_only && !param->dirty)
			continue;

		// With nothing set, the default becomes the current value, so gs_effect_get_val returns it
		// from then on. With no default either, the shader's parameter is left untouched.
		if (!param->cur_val.num) {
			if (!param->default_val.num)
				continue;
			da_resize(param->cur_val, param->default_val.num);
			memcpy(param->cur_val.array, param->default_val.array, param->default_val.num);
		}
		gs_shader_set_val(binding.sparam, param->cur_val.array, param->cur_val.num);
	}
}

template <typename Bindings> void clear_dirty(const Bindings &bindings)
{
	for (size_t i = 0; i < bindings.num; i++)
		if (bindings.array[i].param)
			bindings.array[i].param->dirty = false;
}

// Without a current pass nothing is sent and the dirty flags stay set.
void effect_upload_params(gs_effect *effect, bool dirty_only)
{
	gs_effect_pass *pass = effect->cur_pass;
	if (!pass)
		return;
	upload_shader_params(pass->vertshader_params, dirty_only);
	upload_shader_params(pass->pixelshader_params, dirty_only);
	// Flags are cleared only after both uploads. One parameter may be bound in both shaders, and
	// clearing it after the vertex upload would make a dirty-only run skip it for the pixel
	// shader.
	clear_dirty(pass->vertshader_params);
	clear_dirty(pass->pixelshader_params);
}

// Finds the texture parameters by asking the shader for their type and sets them to null, so that
// no texture stays set on these shaders after the pass.
template <typename Bindings> void effect_pass_clear_textures(const Bindings &bindings)
{
	for (size_t i = 0; i < bindings.num; i++) {
		gs_shader_param_info info = {};
		gs_shader_get_param_info(bindings.array[i].sparam, &info);
		if (info.type == GS_SHADER_PARAM_TEXTURE)
			gs_shader_set_texture(bindings.array[i].sparam, nullptr);
	}
}

bool begin_pass(gs_technique *technique, gs_effect_pass *pass)
{
	// Must be set before the upload, which takes its bindings from cur_pass.
	technique->effect->cur_pass = pass;
	gs_load_vertexshader(pass->vertshader);
	gs_load_pixelshader(pass->pixelshader);
	// Uploads clean values as well: a flag cleared by an earlier pass says nothing about what this
	// pass's shaders have received.
	effect_upload_params(technique->effect, false);
	return true;
}

void make_current(gs_technique *technique)
{
	// Records the technique in the effect and the effect in its context; gs_technique_end undoes
	// both.
	gs_effect *effect = technique->effect;
	effect->cur_technique = technique;
	if (effect->context)
		effect->context->active_effect = effect;
}

} // namespace

/* Creation and destruction */

void gs_effect_free(gs_effect *effect)
{
	// Frees what the effect owns but not the struct itself, which callers release with bfree
	// afterwards.
	for (size_t i = 0; i < effect->params.num; i++)
		effect_param_free(&effect->params.array[i]);
	for (size_t i = 0; i < effect->techniques.num; i++)
		effect_technique_free(&effect->techniques.array[i]);
	da_free(effect->params);
	da_free(effect->techniques);
	bfree(effect->path);
	effect->path = nullptr;
}

extern "C" void gs_free_cached_effects(graphics *context)
{
	gs_effect *effect = context->cached_effects;
	while (effect) {
		// The link has to be read before the effect that holds it is freed.
		gs_effect *next = effect->next;
		gs_effect_free(effect);
		bfree(effect);
		effect = next;
	}
	context->cached_effects = nullptr;
}

gs_effect *gs_effect_create(const char *effect_string, const char *filename, char **error_string)
{
	if (!gs_valid_p(__func__, effect_string, "effect_string"))
		return nullptr;

	// Zeroed memory gives empty lists and null pointers, so gs_effect_free can also clean up after
	// a parse that stopped halfway.
	gs_effect *effect = static_cast<gs_effect *>(bzalloc(sizeof(gs_effect)));
	effect->context = thread_graphics;
	effect->path = bstrdup(filename);

	effect_parser parser;
	effect_parser_init(&parser);
	const bool created = effect_parser_parse(&parser, effect, effect_string, filename);
	if (created) {
		// Only effects with a path are cached. The new one goes to the head of the list, and its
		// cached flag turns gs_effect_destroy into a no-op for it.
		if (effect->path) {
			pthread_mutex_lock(&thread_graphics->effect_cache_lock);
			effect->next = thread_graphics->cached_effects;
			thread_graphics->cached_effects = effect;
			effect->cached = true;
			pthread_mutex_unlock(&thread_graphics->effect_cache_lock);
		}
	} else {
		// Built before effect_parser_free, while the parser still holds its messages. On success
		// error_string is not written, so callers should set their pointer to null first.
		if (error_string)
			*error_string = error_lines(parser.cfp.error_list);
		gs_effect_free(effect);
		bfree(effect);
		effect = nullptr;
	}
	effect_parser_free(&parser);
	return effect;
}

gs_effect *gs_effect_create_from_file(const char *file, char **error_string)
{
	if (!gs_valid_p(__func__, file, "file"))
		return nullptr;

	// Paths are compared as plain text, so two spellings of one file yield two effects. A hit
	// returns the shared object and leaves error_string alone.
	for (gs_effect *cached = thread_graphics->cached_effects; cached; cached = cached->next)
		if (strcmp(cached->path, file) == 0)
			return cached;

	char *text = os_quick_read_utf8_file(file);
	if (!text) {
		blog(LOG_ERROR, "Could not load effect file '%s'", file);
		return nullptr;
	}
	gs_effect *effect = gs_effect_create(text, file, error_string);
	bfree(text);
	return effect;
}

void gs_effect_destroy(gs_effect *effect)
{
	// A cached effect may be in use by other callers of gs_effect_create_from_file and is still
	// linked in the context's list, so freeing it here would leave both with a dead pointer.
	if (!effect || effect->cached)
		return;
	gs_effect_free(effect);
	bfree(effect);
}

/* Lookups */

size_t gs_effect_get_num_params(const gs_effect *effect)
{
	// Like the lookups below, answers a null object with an empty result instead of failing.
	return effect ? effect->params.num : 0;
}

gs_effect_param *gs_effect_get_param_by_idx(const gs_effect *effect, size_t param)
{
	return effect ? item_at(effect->params, param) : nullptr;
}

gs_effect_param *gs_effect_get_param_by_name(const gs_effect *effect, const char *name)
{
	return effect ? find_named(effect->params, name) : nullptr;
}

gs_effect_param *gs_effect_get_viewproj_matrix(const gs_effect *effect)
{
	return effect ? effect->view_proj : nullptr;
}

gs_effect_param *gs_effect_get_world_matrix(const gs_effect *effect)
{
	return effect ? effect->world : nullptr;
}

gs_technique *gs_effect_get_technique(const gs_effect *effect, const char *name)
{
	return effect ? find_named(effect->techniques, name) : nullptr;
}

gs_technique *gs_effect_get_current_technique(const gs_effect *effect)
{
	return effect ? effect->cur_technique : nullptr;
}

gs_effect_pass *gs_technique_get_pass_by_idx(const gs_technique *technique, size_t pass)
{
	return technique ? item_at(technique->passes, pass) : nullptr;
}

gs_effect_pass *gs_technique_get_pass_by_name(const gs_technique *technique, const char *name)
{
	return technique ? find_named(technique->passes, name) : nullptr;
}

size_t gs_param_get_num_annotations(const gs_effect_param *param)
{
	return param ? param->annotations.num : 0;
}

gs_effect_param *gs_param_get_annotation_by_idx(const gs_effect_param *param, size_t annotation)
{
	return param ? item_at(param->annotations, annotation) : nullptr;
}

gs_effect_param *gs_param_get_annotation_by_name(const gs_effect_param *param, const char *name)
{
	return param ? find_named(param->annotations, name) : nullptr;
}

void gs_effect_get_param_info(const gs_effect_param *param, gs_effect_param_info *info)
{
	// A null parameter leaves info as it was, so the caller cannot tell this from the result
	// alone.
	if (!param)
		return;
	info->name = param->name;
	info->type = param->type;
}

size_t gs_effect_get_val_size(const gs_effect_param *param)
{
	// Is 0 until a value is set or a default is uploaded, and again after gs_technique_end.
	return param ? param->cur_val.num : 0;
}

size_t gs_effect_get_default_val_size(const gs_effect_param *param)
{
	return param ? param->default_val.num : 0;
}

void *gs_effect_get_val(const gs_effect_param *param)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_get_val: invalid param");
		return nullptr;
	}
	return copy_value(param->cur_val);
}

void *gs_effect_get_default_val(const gs_effect_param *param)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_get_default_val: invalid param");
		return nullptr;
	}
	return copy_value(param->default_val);
}

/* Setters */

void gs_effect_set_bool(gs_effect_param *param, bool val)
{
	// Widened to 32 bits, so a bool is stored and uploaded as four bytes, 0 or 1.
	const int32_t value = val ? 1 : 0;
	effect_setval(param, &value, sizeof(value));
}

void gs_effect_set_float(gs_effect_param *param, float val)
{
	effect_setval(param, &val, sizeof(val));
}

void gs_effect_set_int(gs_effect_param *param, int val)
{
	effect_setval(param, &val, sizeof(val));
}

void gs_effect_set_matrix4(gs_effect_param *param, const matrix4 *val)
{
	// A null pointer is caught and logged by effect_setval, as in the vector setters below.
	effect_setval(param, val, sizeof(matrix4));
}

void gs_effect_set_vec2(gs_effect_param *param, const vec2 *val)
{
	effect_setval(param, val, sizeof(float) * 2);
}

void gs_effect_set_vec3(gs_effect_param *param, const vec3 *val)
{
	// Copies exactly three floats, 12 bytes, whatever the size of vec3.
	effect_setval(param, val, sizeof(float) * 3);
}

void gs_effect_set_vec4(gs_effect_param *param, const vec4 *val)
{
	effect_setval(param, val, sizeof(float) * 4);
}

void gs_effect_set_color(gs_effect_param *param, uint32_t argb)
{
	// Each byte is scaled to 0..1 and alpha moves from first to last: 0x80FF0000 becomes 1.0, 0.0,
	// 0.0 and 128 / 255, about 0.502.
	const float color[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
				float(argb & 0xFF) / 255.0f, float((argb >> 24) & 0xFF) / 255.0f};
	effect_setval(param, color, sizeof(color));
}

void gs_effect_set_texture(gs_effect_param *param, gs_texture *val)
{
	set_texture(param, val, false);
}

void gs_effect_set_texture_srgb(gs_effect_param *param, gs_texture *val)
{
	set_texture(param, val, true);
}

void gs_effect_set_val(gs_effect_param *param, const void *val, size_t size)
{
	effect_setval(param, val, size);
}

void gs_effect_set_default(gs_effect_param *param)
{
	// Stops an empty default from emptying the current value. A null parameter passes this test
	// and is logged by effect_setval.
	if (param && !param->default_val.num) {
		blog(LOG_ERROR, "effect_setval_inline: invalid data");
		return;
	}
	effect_setval(param, param ? param->default_val.array : nullptr, param ? param->default_val.num : 0);
}

void gs_effect_set_next_sampler(gs_effect_param *param, gs_samplerstate *sampler)
{
	if (!param) {
		blog(LOG_ERROR, "gs_effect_set_next_sampler: invalid param");
		return;
	}
	// Parameters of other types are ignored without a message. The sampler reaches the shader at
	// the next upload and is dropped by gs_technique_end.
	if (param->type == GS_SHADER_PARAM_TEXTURE)
		param->next_sampler = sampler;
}

/* Drawing */

size_t gs_technique_begin(gs_technique *technique)
{
	// Zero passes, so a caller's loop over the count does not run.
	if (!technique)
		return 0;
	make_current(technique);
	return technique->passes.num;
}

bool gs_technique_begin_pass(gs_technique *technique, size_t pass)
{
	// An index past the last pass answers false, which is how gs_effect_loop notices the end.
	if (!technique || pass >= technique->passes.num)
		return false;
	return begin_pass(technique, &technique->passes.array[pass]);
}

bool gs_technique_begin_pass_by_name(gs_technique *technique, const char *name)
{
	if (!technique)
		return false;
	gs_effect_pass *pass = find_named(technique->passes, name);
	return pass ? begin_pass(technique, pass) : false;
}

void gs_effect_update_params(gs_effect *effect)
{
	if (effect)
		effect_upload_params(effect, true);
}

void gs_technique_end_pass(gs_technique *technique)
{
	if (!technique)
		return;
	gs_effect *effect = technique->effect;
	// With no pass open there is nothing to unbind, so a repeated call has no effect.
	if (!effect->cur_pass)
		return;
	effect_pass_clear_textures(effect->cur_pass->vertshader_params);
	effect_pass_clear_textures(effect->cur_pass->pixelshader_params);
	effect->cur_pass = nullptr;
}

// End the open pass first: cur_pass is not reset here.
void gs_technique_end(gs_technique *technique)
{
	if (!technique)
		return;
	gs_effect *effect = technique->effect;
	gs_load_vertexshader(nullptr);
	gs_load_pixelshader(nullptr);
	effect->cur_technique = nullptr;
	if (effect->context)
		effect->context->active_effect = nullptr;

	// Values do not carry over to the next run of a technique. Parameters left unset then fall
	// back to their defaults, and the first set value differs from the empty one and so becomes
	// dirty.
	for (size_t i = 0; i < effect->params.num; i++) {
		gs_effect_param *param = &effect->params.array[i];
		da_resize(param->cur_val, 0);
		param->dirty = false;
		param->next_sampler = nullptr;
	}
}

bool gs_effect_loop(gs_effect *effect, const char *technique_name)
{
	if (!effect)
		return false;

	// Only the first call of a run looks up technique_name; later calls go on with the current
	// technique. With two passes, the first call opens pass 0, the second ends it and opens pass
	// 1, and the third ends pass 1, finds no pass 2 and finishes.
	if (!effect->looping) {
		// Refuses to start inside another effect, since active_effect holds just one.
		if (gs_get_effect()) {
			blog(LOG_WARNING, "gs_effect_loop: An effect is already active");
			return false;
		}
		gs_technique *technique = gs_effect_get_technique(effect, technique_name);
		if (!technique) {
			blog(LOG_WARNING, "gs_effect_loop: Technique '%s' not found.", technique_name);
			return false;
		}
		gs_technique_begin(technique);
		effect->looping = true;
	} else {
		gs_technique_end_pass(effect->cur_technique);
	}

	// The counter moves on even when no pass is left, so it is set back to 0 below. Leaving the
	// loop early keeps looping set and the effect active, and the next call would continue the old
	// run.
	if (!gs_technique_begin_pass(effect->cur_technique, effect->loop_pass++)) {
		gs_technique_end(effect->cur_technique);
		effect->looping = false;
		effect->loop_pass = 0;
		return false;
	}
	return true;
}
