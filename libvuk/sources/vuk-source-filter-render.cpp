// How a video filter draws: its input rendered into a texture (or, when allowed, its parent drawn
// straight through the filter's effect), then drawn with the filter's technique; or skipped.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "core/vuk-pass-state-internal.hpp"

namespace {

// A parent with either flag is never drawn through a filter's effect directly: can_bypass refuses
// it, and render_input sends it through vuk_source_video_render instead of
// vuk_source_default_render.
constexpr uint32_t filter_target_draws_itself = VUK_SOURCE_CUSTOM_DRAW | VUK_SOURCE_ASYNC;

bool srgb_aware(const vuk_source *source)
{
	return source->info.output_flags & VUK_SOURCE_SRGB;
}

// Each condition guards the result of drawing without a texture: only an innermost filter has the
// parent itself as its target, and the sRGB handling and colour space must already match because
// no intermediate step can convert them. The parent is read unchecked, so the begin call tests it
// for null first.
bool can_bypass(const vuk_source *filter, gs_color_space space, vuk_allow_direct_render allow_direct)
{
	const vuk_source *parent = filter->video.filter_parent;
	return filter->video.filter_target == parent && allow_direct == VUK_ALLOW_DIRECT_RENDERING &&
	       !(parent->info.output_flags & filter_target_draws_itself) && srgb_aware(filter) == srgb_aware(parent) &&
	       space == gs_get_color_space();
}

// The texture stays on the filter between frames and is remade only when the requested format
// differs. Taking the field by reference makes the destroy and create below update the filter
// itself.
gs_texrender *input_target(vuk_source *filter, gs_color_format format)
{
	gs_texrender *&target = filter->video.filter_texrender;
	if (target && gs_texrender_get_format(target) != format) {
		gs_texrender_destroy(target);
		target = nullptr;
	}
	if (!target)
		target = gs_texrender_create(format, GS_ZS_NONE);
	return target;
}

void render_input(vuk_source *filter, uint32_t cx, uint32_t cy)
{
	vuk_source *target = filter->video.filter_target;
	vuk_source *parent = filter->video.filter_parent;
	const pass_draw_state state(true);
	// Alpha uses a factor of one, so the input's alpha reaches the cleared texture unchanged: 0.5
	// is stored as 0.5, where weighting it by itself would give 0.25.
	gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	vec4 clear_color;
	vec4_zero(&clear_color);
	gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
	// The projection spans the same size as the texture, so one unit is one texel.
	gs_ortho(0.0f, float(cx), 0.0f, float(cy), -100.0f, 100.0f);
	if (target == parent && !(parent->info.output_flags & filter_target_draws_itself))
		vuk_source_default_render(parent);
	else
		vuk_source_video_render(target);
}

void draw_bypass(vuk_source *filter, gs_effect *effect, const char *technique_name)
{
	gs_technique *technique = gs_effect_get_technique(effect, technique_name);
	if (!technique)
		return;
	const size_t passes = gs_technique_begin(technique);
	// The target is drawn anew inside each pass, which puts its own drawing under the filter's
	// technique.
	for (size_t pass = 0; pass < passes; pass++) {
		gs_technique_begin_pass(technique, pass);
		vuk_source_video_render(filter->video.filter_target);
		gs_technique_end_pass(technique);
	}
	gs_technique_end(technique);
}

void draw_input(vuk_source *filter, gs_effect *effect, uint32_t width, uint32_t height, const char *technique_name)
{
	gs_texture *texture = gs_texrender_get_texture(filter->video.filter_texrender);
	if (!texture)
		return;
	gs_technique *technique = gs_effect_get_technique(effect, technique_name);
	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
	// vuk_source_process_filter_tech_end has just set this from the filter's flag. It picks both
	// the texture's sampling and the framebuffer's encoding, so the two have to change together.
	const bool linear = gs_get_linear_srgb();
	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear);
	if (linear)
		gs_effect_set_texture_srgb(image, texture);
	else
		gs_effect_set_texture(image, texture);
	// A missing technique gives zero passes instead of an early return, so the framebuffer state
	// is still restored at the end.
	const size_t passes = technique ? gs_technique_begin(technique) : 0;
	for (size_t pass = 0; pass < passes; pass++) {
		gs_technique_begin_pass(technique, pass);
		gs_draw_sprite(texture, 0, width, height);
		gs_technique_end_pass(technique);
	}
	if (technique)
		gs_technique_end(technique);
	gs_enable_framebuffer_srgb(previous_srgb);
}

} // namespace

bool vuk_source_process_filter_begin(vuk_source *filter, gs_color_format format, vuk_allow_direct_render allow_direct)
{
	return vuk_source_process_filter_begin_with_color_space(filter, format, GS_CS_SRGB, allow_direct);
}

// False means there is nothing left for an end call to draw: a link is missing, or the filter was
// skipped and its input already drawn.
bool vuk_source_process_filter_begin_with_color_space(vuk_source *filter, gs_color_format format, gs_color_space space,
						      vuk_allow_direct_render allow_direct)
{
	if (!vuk_ptr_valid(filter, "vuk_source_process_filter_begin_with_color_space", "filter"))
		return false;
	// Cleared first, so that a begin that fails leaves no bypass behind for a later end call.
	filter->video.filter_bypass_active = false;
	vuk_source *target = filter->video.filter_target;
	if (!target) {
		blog(LOG_INFO, "filter '%s' being processed with no target!", filter->context.name);
		return false;
	}
	if (!filter->video.filter_parent) {
		blog(LOG_INFO, "filter '%s' being processed with no parent!", filter->context.name);
		return false;
	}
	// The size comes from the target, not the parent, because the target is what render_input
	// draws.
	const uint32_t cx = source_base_width(target);
	const uint32_t cy = source_base_height(target);
	filter->video.allow_direct = allow_direct;
	// Tested before the size, since a bypass needs no texture.
	if (can_bypass(filter, space, allow_direct)) {
		filter->video.filter_bypass_active = true;
		return true;
	}
	if (!cx || !cy) {
		vuk_source_skip_video_filter(filter);
		return false;
	}
	// A second begin in one frame is refused, so a filter drawn twice renders its input once.
	gs_texrender *input = input_target(filter, format);
	if (input && gs_texrender_begin_with_color_space(input, cx, cy, space)) {
		render_input(filter, cx, cy);
		gs_texrender_end(input);
	}
	// Also true when the texture refused to begin: what it already holds is then drawn by the end
	// call.
	return true;
}

void vuk_source_process_filter_tech_end(vuk_source *filter, gs_effect *effect, uint32_t width, uint32_t height,
					const char *technique_name)
{
	if (!filter)
		return;
	// Read and cleared at once, so one begin allows one bypassed draw at most, even if the checks
	// below return early.
	const bool bypass = filter->video.filter_bypass_active;
	filter->video.filter_bypass_active = false;
	if (!filter->video.filter_target || !filter->video.filter_parent)
		return;
	const bool previous_linear = gs_set_linear_srgb(srgb_aware(filter));
	if (!technique_name || !*technique_name)
		technique_name = "Draw";
	if (bypass)
		draw_bypass(filter, effect, technique_name);
	else
		draw_input(filter, effect, width, height, technique_name);
	gs_set_linear_srgb(previous_linear);
}

void vuk_source_process_filter_end(vuk_source *filter, gs_effect *effect, uint32_t width, uint32_t height)
{
	if (vuk_ptr_valid(filter, "vuk_source_process_filter_end", "filter"))
		vuk_source_process_filter_tech_end(filter, effect, width, height, "Draw");
}

// Draws the input as if this filter were absent, straight to the current render target. An outer
// filter passes control to the next one inward; the innermost has the parent drawn in its role as
// a filter's input.
void vuk_source_skip_video_filter(vuk_source *filter)
{
	if (!vuk_ptr_valid(filter, "vuk_source_skip_video_filter", "filter"))
		return;
	vuk_source *target = filter->video.filter_target;
	vuk_source *parent = filter->video.filter_parent;
	if (!target || !parent)
		return;
	if (target != parent)
		vuk_source_video_render(target);
	else
		source_draw_as_filter_parent(parent);
}
