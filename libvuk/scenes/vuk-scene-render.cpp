// Drawing a scene: its items bottom to top, each directly through its draw transform or through an
// item texture drawn with its scale filter, blending mode and colour-space technique.
#include "vuk-scene-internal.hpp"
#include "sources/vuk-source-access.hpp"
#include "sources/vuk-source-video-internal.hpp"
#include "vuk-transition.h"
#include "vuk-video.h"

#include <cmath>
#include <cstring>

namespace {

// Draws the items of a scene each frame from the bottom up. scene_video_render takes the video
// mutex, has the transforms brought up to date and passes each shown item to render_item. That
// either draws the source directly or first fills the item's own texture and then draws it with an
// effect, a technique and a blend row. Matrix, blend and linear sRGB state are put back after each
// item, so one item's settings do not reach the next. Items detached during the update are
// released only after the mutex is free.
struct blend_row {
	gs_blend_type source_color;
	gs_blend_type source_alpha;
	gs_blend_type destination_color;
	gs_blend_type destination_alpha;
	gs_blend_op_type operation;
};

// Indexed by the item's blending mode.
const blend_row blend_modes[] = {
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD},
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_ADD},
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_REVERSE_SUBTRACT},
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_INVSRCCOLOR, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD},
	{GS_BLEND_DSTCOLOR, GS_BLEND_DSTALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_OP_ADD},
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_MAX},
	{GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_ONE, GS_BLEND_OP_MIN},
};

const blend_row &blend_mode_of(const vuk_sceneitem *item)
{
	// The cast to an unsigned type turns a negative mode into a huge one, so a single comparison
	// sends all values outside the table to the first row.
	const size_t mode = size_t(item->blend_type);
	return mode < sizeof(blend_modes) / sizeof(blend_modes[0]) ? blend_modes[mode] : blend_modes[0];
}

void keep_texture_upkeep(vuk_sceneitem *item, bool needed, gs_color_format format)
{
	// The texture target is kept from frame to frame and rebuilt only when the colour format
	// changes. An item that no longer needs one loses it here, which lets render_item use
	// item_render as its test for the textured path.
	if (item->item_render && (!needed || gs_texrender_get_format(item->item_render) != format)) {
		gs_texrender_destroy(item->item_render);
		item->item_render = nullptr;
	}
	if (needed && !item->item_render)
		item->item_render = gs_texrender_create(format, GS_ZS_NONE);
}

// Sources drawn at whole-pixel offsets may sample texel centres exactly.
bool whole_pixel_translation(const matrix4 &transform)
{
	matrix4 whole;
	matrix4_identity(&whole);
	vec4_set(&whole.t, std::floor(transform.t.x), std::floor(transform.t.y), 0.0f, 1.0f);
	// The byte comparison passes only if everything but the x and y offset is identity and both
	// offsets are whole. An offset of (12, 7) passes; (12.5, 7) is floored to 12 and fails, as
	// does any scale or rotation.
	return std::memcmp(&whole, &transform, sizeof(whole)) == 0;
}

void render_source_centered(vuk_source *source, bool centered)
{
	vuk_source_video_state &video = vuk_source_video(source);
	// The flag lives on the source, which other items may draw too, so it is cleared again right
	// after this one render.
	video.texcoords_centered = centered;
	vuk_source_video_render(source);
	video.texcoords_centered = false;
}

// A running show or hide transition is drawn in the item's place, at the source's size.
void render_item_content(vuk_sceneitem *item, bool centered)
{
	vuk_source *transition = item_running_transition(item, item->user_visible);
	if (!transition) {
		render_source_centered(item->source, centered);
		return;
	}
	vuk_transition_set_size(transition, vuk_source_get_width(item->source), vuk_source_get_height(item->source));
	vuk_source_video_render(transition);
}

void render_item_texture(vuk_sceneitem *item, gs_color_space source_space, uint32_t width, uint32_t height)
{
	const vuk_item_crop &crop = item->crop;
	const vuk_item_crop &bounds = item->bounds_crop;
	const uint32_t cx = item_cut_size(width, crop.left, crop.right, bounds.left, bounds.right);
	const uint32_t cy = item_cut_size(height, crop.top, crop.bottom, bounds.top, bounds.bottom);
	if (!cx || !cy || !gs_texrender_begin_with_color_space(item->item_render, cx, cy, source_space))
		return;
	vec4 clear_color;
	vec4_zero(&clear_color);
	gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
	// The projection spans the full source size although the target is only cx by cy, and the
	// scale makes up for it. With a width of 1920, a left cut of 100 and cx of 1800, source x 100
	// moves to 0 and x 1900 to 1800, which the scale by 1920/1800 stretches to 1920, the right
	// edge. Source pixels therefore land one to one in the texture.
	gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
	gs_matrix_scale3f(float(width) / float(cx), float(height) / float(cy), 1.0f);
	gs_matrix_translate3f(-float(crop.left + bounds.left), -float(crop.top + bounds.top), 0.0f);
	render_item_content(item, true);
	gs_texrender_end(item->item_render);
}

void set_vec2_if_present(gs_effect *effect, const char *name, float x, float y)
{
	// Effects differ in the parameters they declare; one without this name is left alone.
	gs_effect_param *param = gs_effect_get_param_by_name(effect, name);
	if (!param)
		return;
	vec2 value;
	vec2_set(&value, x, y);
	gs_effect_set_vec2(param, &value);
}

struct item_effect {
	gs_effect *effect;
	bool upscale;
};

item_effect choose_item_effect(const vuk_sceneitem *item, gs_texture *texture)
{
	gs_effect *default_effect = vuk_core_effect(BASE_EFFECT_DEFAULT);
	const vuk_scale_type filter = item->scale_filter;
	// Point filtering is settled before the scale is looked at, so it applies at any size. The
	// sampler is set for the next draw with the default effect.
	if (filter == VUK_SCALE_POINT) {
		gs_effect_set_next_sampler(gs_effect_get_param_by_name(default_effect, "image"),
					   vuk->video.state.point_sampler);
		return {default_effect, false};
	}
	if (filter < VUK_SCALE_BICUBIC || filter > VUK_SCALE_AREA)
		return {default_effect, false};
	const vec2 scale = item->output_scale;
	// At a scale of one nothing is resampled, so the default effect does for the remaining
	// filters.
	if (std::fabs(scale.x - 1.0f) <= 0.0001f && std::fabs(scale.y - 1.0f) <= 0.0001f)
		return {default_effect, false};

	item_effect chosen = {default_effect, false};
	// A scale below one half on either axis overrides the chosen filter: 0.4 by 0.9 takes the
	// low-resolution effect even for Lanczos. Bilinear matches no later branch and keeps the
	// default effect. The area effect counts as upscaling only if neither axis shrinks, so 1.5 by
	// 0.8 does not.
	if (scale.x < 0.5f || scale.y < 0.5f)
		chosen.effect = vuk_core_effect(BASE_EFFECT_BILINEAR_LOWRES);
	else if (filter == VUK_SCALE_BICUBIC)
		chosen.effect = vuk_core_effect(BASE_EFFECT_BICUBIC);
	else if (filter == VUK_SCALE_LANCZOS)
		chosen.effect = vuk_core_effect(BASE_EFFECT_LANCZOS);
	else if (filter == VUK_SCALE_AREA)
		chosen = {vuk_core_effect(BASE_EFFECT_AREA), scale.x >= 1.0f && scale.y >= 1.0f};
	if (chosen.effect) {
		const float width = float(gs_texture_get_width(texture));
		const float height = float(gs_texture_get_height(texture));
		set_vec2_if_present(chosen.effect, "base_dimension", width, height);
		set_vec2_if_present(chosen.effect, "base_dimension_i", 1.0f / width, 1.0f / height);
	}
	return chosen;
}

void draw_item_texture(const vuk_sceneitem *item, gs_color_space source_space, gs_color_space current_space)
{
	gs_texture *texture = gs_texrender_get_texture(item->item_render);
	if (!texture)
		return;
	const item_effect chosen = choose_item_effect(item, texture);
	if (!chosen.effect)
		return;
	const item_draw_choice choice =
		choose_item_technique(source_space, current_space, chosen.upscale, vuk_get_video_sdr_white_level());
	gs_effect_param *multiplier = gs_effect_get_param_by_name(chosen.effect, "multiplier");
	if (multiplier)
		gs_effect_set_float(multiplier, choice.multiplier);

	const blend_row &blend = blend_mode_of(item);
	gs_blend_state_push();
	// The call takes both colour factors before both alpha factors, unlike the order of the fields
	// in blend_row.
	gs_blend_function_separate(blend.source_color, blend.destination_color, blend.source_alpha,
				   blend.destination_alpha);
	gs_blend_op(blend.operation);
	gs_technique *technique = gs_effect_get_technique(chosen.effect, choice.technique);
	// A missing technique gives zero passes, so nothing is drawn and only the blend state is left
	// to restore.
	const size_t passes = technique ? gs_technique_begin(technique) : 0;
	for (size_t pass = 0; pass < passes; pass++) {
		if (gs_technique_begin_pass(technique, pass)) {
			vuk_source_draw(texture, 0, 0, 0, 0, false);
			gs_technique_end_pass(technique);
		}
	}
	if (technique)
		gs_technique_end(technique);
	gs_blend_state_pop();
}

void render_item(vuk_sceneitem *item)
{
	const bool needed = item_needs_texture(item);
	const gs_color_space current_space = gs_get_color_space();
	const gs_color_space source_space = item_source_space(item, current_space);
	// These spaces can hold values outside 0 to 1, which an 8-bit target would clip, so they get a
	// 16-bit float texture.
	const bool wide =
		source_space == GS_CS_SRGB_16F || source_space == GS_CS_709_EXTENDED || source_space == GS_CS_709_SCRGB;
	keep_texture_upkeep(item, needed, wide ? GS_RGBA16F : GS_RGBA);

	if (item->item_render) {
		const uint32_t width = vuk_source_get_width(item->source);
		const uint32_t height = vuk_source_get_height(item->source);
		// Leaving here is possible without cleanup because no matrix or sRGB state has been
		// changed yet.
		if (!width || !height)
			return;
		render_item_texture(item, source_space, width, height);
	}

	// Turning linear sRGB off affects only the draw of the finished texture. The texture was
	// filled above, before this setting and the item's transform took effect, so the transform is
	// applied once, to the final picture.
	const bool srgb_off = item->item_render && item->blend_method == VUK_BLEND_METHOD_SRGB_OFF;
	const bool previous_linear = gs_set_linear_srgb(!srgb_off);
	gs_matrix_push();
	gs_matrix_mul(&item->draw_transform);
	if (item->item_render)
		draw_item_texture(item, source_space, current_space);
	else
		render_item_content(item, whole_pixel_translation(item->draw_transform));
	gs_matrix_pop();
	gs_set_linear_srgb(previous_linear);
}

} // namespace

// One deviation from plain drawing is enough to need a texture. A nested scene needs one even with
// default settings, so that its items are merged first and then blended as one picture; a group
// has the same source type but is exempt and can draw directly.
bool item_needs_texture(const vuk_sceneitem *item)
{
	const vuk_item_crop &crop = item->crop;
	const vuk_item_crop &bounds = item->bounds_crop;
	return crop.left || crop.top || crop.right || crop.bottom || bounds.left || bounds.top || bounds.right ||
	       bounds.bottom || item->scale_filter != VUK_SCALE_DISABLE ||
	       item->blend_method == VUK_BLEND_METHOD_SRGB_OFF || item->blend_type != VUK_BLEND_NORMAL ||
	       (vuk_source_get_type(item->source) == VUK_SOURCE_TYPE_SCENE && !item->is_group);
}

gs_color_space item_source_space(const vuk_sceneitem *item, gs_color_space current)
{
	// A source without data cannot be asked for its colour space and counts as plain sRGB.
	if (!vuk_source_valid(item->source, "vuk_source_get_color_space") || !vuk_source_context(item->source)->data)
		return GS_CS_SRGB;
	return vuk_source_get_color_space(item->source, 1, &current);
}

void scene_prepare_render(vuk_scene *scene, std::vector<vuk_sceneitem *> &detached)
{
	// A group's items were brought up to date by the pass of the scene holding the group.
	if (scene->is_group)
		return;
	const uint32_t width = scene_width(scene);
	const uint32_t height = scene_height(scene);
	// The size is compared with that of the last pass and stored at once, so going from 1920 to
	// 1280 wide sets the flag for one pass and the next pass at 1280 clears it.
	const bool size_changed = width != scene->last_width || height != scene->last_height;
	scene->last_width = width;
	scene->last_height = height;
	update_transforms_and_prune(scene, detached, nullptr, size_changed);
}

// The upscale techniques of the area effect carry the same colour handling under longer names.
item_draw_choice choose_item_technique(gs_color_space source_space, gs_color_space current_space, bool upscale,
				       float sdr_white)
{
	// Both tables must keep the same order, since an index found in the first is used in the
	// second: "DrawTonemap" gives 2 and so "DrawUpscaleTonemap". The search compares only the
	// first three names, and any other lands on the last entry. A conversion without a technique
	// keeps index 0.
	static const char *const plain[] = {"Draw", "DrawMultiply", "DrawTonemap", "DrawMultiplyTonemap"};
	static const char *const upscaled[] = {"DrawUpscale", "DrawUpscaleMultiply", "DrawUpscaleTonemap",
					       "DrawUpscaleMultiplyTonemap"};
	const color_conversion conversion = choose_color_conversion(source_space, current_space, sdr_white);
	size_t index = 0;
	if (conversion.technique)
		while (index < 3 && std::strcmp(plain[index], conversion.technique) != 0)
			index++;
	return {(upscale ? upscaled : plain)[index], conversion.multiplier};
}

void scene_video_render(void *data, gs_effect *)
{
	vuk_scene *scene = static_cast<vuk_scene *>(data);
	std::vector<vuk_sceneitem *> detached;
	{
		mutex_lock lock(&scene->video_mutex);
		scene_prepare_render(scene, detached);
		gs_blend_state_push();
		gs_reset_blend_state();
		for (vuk_sceneitem *item = scene->first_item; item; item = item->next)
			if (item->user_visible || item_running_transition(item, false))
				render_item(item);
		gs_blend_state_pop();
	}
	// Dropping a reference can tear an item down, so this waits until the video mutex has been
	// released.
	for (vuk_sceneitem *item : detached)
		vuk_sceneitem_release(item);
}
