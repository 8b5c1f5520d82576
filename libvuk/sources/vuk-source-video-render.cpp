// Drawing a source into the current render target: the choice between its own drawing, the
// default effect, its filter chain and its asynchronous picture, noted for a display that draws
// it; and the draw helpers plug-ins use.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "vuk-source-profiler-internal.hpp"
#include "video/vuk-display-pictures.hpp"

namespace {

// Flags of sources that are not to be wrapped in the default effect when a filter chain reaches
// them.
constexpr uint32_t drawn_by_itself = VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_ASYNC;

// The answer holds only while the lock does; a filter may come or go right after the return, so
// render_through_filters copes with finding none.
bool has_filters(vuk_source *source)
{
	mutex_lock lock(&source->video.filter_mutex);
	return !source->video.filters.empty();
}

// The outermost filter under a reference; null without filters or while it is being destroyed.
vuk_source *outermost_filter(vuk_source *source)
{
	mutex_lock lock(&source->video.filter_mutex);
	if (source->video.filters.empty())
		return nullptr;
	// The reference is taken while the lock still keeps the filter in the chain, so it cannot be
	// removed and freed in between.
	return vuk_source_get_ref(source->video.filters.front());
}

// A filter without a picture of its own hands the render on inward.
void pass_on(vuk_source *filter)
{
	// With filters A (outer) and B (inner) on source S, A's target is B, so B is rendered; B's
	// target is S, which is also its parent, so the chain has ended and S is drawn itself.
	vuk_source *target = filter->video.filter_target;
	vuk_source *parent = filter->video.filter_parent;
	if (target != parent)
		vuk_source_video_render(target);
	else
		source_draw_as_filter_parent(parent);
}

void render_through_filters(vuk_source *source)
{
	vuk_source *filter = outermost_filter(source);
	// The innermost filter leads back to this source. The flag makes render_step draw the source
	// then instead of starting the chain again, which would recurse without end.
	source->video.rendering_filter = true;
	if (filter)
		vuk_source_video_render(filter);
	source->video.rendering_filter = false;
	vuk_source_release(filter);
}

// Settles in order what may draw: sources without video, the asynchronous frame, missing data or a
// disabled source, the filter chain, and last the source's own picture.
void render_step(vuk_source *source)
{
	const uint32_t flags = source->info.output_flags;
	const bool filter_kind = source->info.type == VUK_SOURCE_TYPE_FILTER;
	if (!filter_kind && !(flags & VUK_SOURCE_VIDEO)) {
		if (source->video.filter_parent)
			pass_on(source);
		return;
	}
	// Done before the enabled check, so a disabled source goes on taking its frames. Skipped when
	// the chain comes back here, because the outer call has already done it. The previous picture
	// of a deinterlaced source is handled before the current frame is taken.
	if (source->info.type == VUK_SOURCE_TYPE_INPUT && (flags & VUK_SOURCE_ASYNC) &&
	    !source->video.rendering_filter) {
		if (source->video.deinterlace.mode != VUK_DEINTERLACE_MODE_DISABLE)
			source_deinterlace_render_update(source);
		source_async_render_update(source);
	}
	// A disabled filter, or one without data, becomes transparent and hands on to what lies below
	// it; a disabled source outside a chain draws nothing.
	if (!source->context.data || !source->enabled) {
		if (source->video.filter_parent)
			pass_on(source);
		return;
	}
	if (!source->video.rendering_filter && has_filters(source)) {
		render_through_filters(source);
		return;
	}
	// The type's own drawing comes first. A filter without video_render shows its target
	// unchanged, and what remains is an asynchronous source that shows its uploaded frame.
	if (source->info.video_render)
		source_draw_own(source);
	else if (source->video.filter_target)
		vuk_source_video_render(source->video.filter_target);
	else if (flags & VUK_SOURCE_ASYNC)
		source_async_draw_picture(source);
}

} // namespace

// Called where the chain ends at the filtered source. A plain source gets the default effect, one
// with custom drawing runs its video_render, and an asynchronous one without video_render draws
// its frame.
void source_draw_as_filter_parent(vuk_source *parent)
{
	if (!(parent->info.output_flags & drawn_by_itself))
		vuk_source_default_render(parent);
	else if (parent->info.video_render)
		source_draw_own(parent);
	else if (parent->info.output_flags & VUK_SOURCE_ASYNC)
		source_async_draw_picture(parent);
}

void source_draw_own(vuk_source *source)
{
	const uint32_t flags = source->info.output_flags;
	const bool custom_draw = flags & VUK_SOURCE_CUSTOM_DRAW;
	// The default effect is opened here only for a plain source outside any chain. Otherwise the
	// source draws with the effect that is already active, and a custom-drawing source is given
	// null because it brings its own.
	const bool default_effect = !source->video.filter_parent && !custom_draw && !has_filters(source);
	const bool srgb_aware = flags & VUK_SOURCE_SRGB;

	// Sources that know nothing of linear sRGB draw as if it were off.
	const bool previous_linear = gs_get_linear_srgb();
	if (!srgb_aware)
		gs_set_linear_srgb(false);
	if (default_effect)
		vuk_source_default_render(source);
	else if (source->context.data)
		source_color_converted_render(source, custom_draw ? nullptr : gs_get_effect());
	// The setting is shared graphics state, so it is put back for whatever draws next.
	if (!srgb_aware)
		gs_set_linear_srgb(previous_linear);
}

void vuk_source_video_render(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_video_render"))
		return;
	// Holds the source for the whole draw, as a callback could drop the last other reference. The
	// inner block ends the display note before that reference is released.
	vuk_source *held = vuk_source_get_ref(source);
	if (!held)
		return;
	{
		const display_source_note note(held);
		render_step(held);
	}
	vuk_source_release(held);
}

void vuk_source_default_render(vuk_source *source)
{
	if (!vuk_source_valid(source, "vuk_source_default_render") || !source->context.data)
		return;
	gs_effect *effect = vuk_core_effect(BASE_EFFECT_DEFAULT);
	gs_technique *technique = effect ? gs_effect_get_technique(effect, "Draw") : nullptr;
	if (!technique)
		return;
	const size_t passes = gs_technique_begin(technique);
	// The source is drawn once in each pass of the technique, so its video_render may run more
	// than once in a frame.
	for (size_t pass = 0; pass < passes; pass++) {
		gs_technique_begin_pass(technique, pass);
		source_color_converted_render(source, effect);
		gs_technique_end_pass(technique);
	}
	gs_technique_end(technique);
}

void vuk_source_draw(gs_texture *texture, int x, int y, uint32_t cx, uint32_t cy, bool flip)
{
	if (!vuk_ptr_valid(texture, "vuk_source_draw", "texture"))
		return;
	gs_effect *effect = gs_get_effect();
	if (!effect) {
		blog(LOG_WARNING, "vuk_source_draw: no active effect!");
		return;
	}
	const bool linear = gs_get_linear_srgb();
	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	// The framebuffer setting follows the linear flag together with the texture binding below:
	// values decoded to linear on sampling must be encoded again on writing, or the picture
	// changes brightness.
	gs_enable_framebuffer_srgb(linear);

	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
	if (linear)
		gs_effect_set_texture_srgb(image, texture);
	else
		gs_effect_set_texture(image, texture);

	// The matrix is pushed and popped under the same condition to keep the stack balanced; a draw
	// at 0, 0 leaves it alone.
	const bool moved = x != 0 || y != 0;
	if (moved) {
		gs_matrix_push();
		gs_matrix_translate3f(float(x), float(y), 0.0f);
	}
	gs_draw_sprite(texture, flip ? GS_FLIP_V : 0, cx, cy);
	if (moved)
		gs_matrix_pop();
	gs_enable_framebuffer_srgb(previous_srgb);
}

void vuk_source_draw_set_color_matrix(const matrix4 *color_matrix, const vec3 *color_range_min,
				      const vec3 *color_range_max)
{
	gs_effect *effect = gs_get_effect();
	if (!effect) {
		blog(LOG_WARNING, "vuk_source_draw_set_color_matrix: no active effect!");
		return;
	}
	if (!vuk_ptr_valid(color_matrix, "vuk_source_draw_set_color_matrix", "color_matrix"))
		return;
	// A null minimum or maximum stands for 0 or 1 in each component, which leaves the full range
	// open.
	vec3 range_min = {};
	vec3 range_max = {};
	vec3_set(&range_min, 0.0f, 0.0f, 0.0f);
	vec3_set(&range_max, 1.0f, 1.0f, 1.0f);
	if (color_range_min)
		range_min = *color_range_min;
	if (color_range_max)
		range_max = *color_range_max;
	// The graphics layer writes a parameter only when its value changes.
	gs_effect_set_matrix4(gs_effect_get_param_by_name(effect, "color_matrix"), color_matrix);
	// Three floats are sent rather than sizeof(vec3), since the type can be padded to four.
	gs_effect_set_val(gs_effect_get_param_by_name(effect, "color_range_min"), &range_min, sizeof(float) * 3);
	gs_effect_set_val(gs_effect_get_param_by_name(effect, "color_range_max"), &range_max, sizeof(float) * 3);
}
