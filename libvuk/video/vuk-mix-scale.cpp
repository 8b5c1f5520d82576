// The scale step of a video mix. The bicubic filter in one pass makes twelve filtered fetches a
// pixel; filtering the rows first into a float target and then summing four of them down makes
// the same sums with seven plain ones, which a renderer that shades on the CPU pays for in full.
#include "vuk-mix-scale.hpp"
#include "core/vuk-pass-state-internal.hpp"

#include "graphics/effect.h"
#include "graphics/vec2.h"
#include "media-io/media-formats.h"

namespace {

void set_dimensions(gs_effect *effect, uint32_t width, uint32_t height)
{
	if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension")) {
		const vec2 size = {{{static_cast<float>(width), static_cast<float>(height)}}};
		gs_effect_set_vec2(param, &size);
	}
	if (gs_effect_param *param = gs_effect_get_param_by_name(effect, "base_dimension_i")) {
		const vec2 inverse = {{{1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)}}};
		gs_effect_set_vec2(param, &inverse);
	}
}

void draw_into(gs_effect *effect, const char *technique, gs_texture *target, gs_color_space space, bool srgb,
	       uint32_t width, uint32_t height)
{
	gs_set_render_target_with_color_space(target, nullptr, space);
	gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
	gs_set_viewport(0, 0, static_cast<int>(width), static_cast<int>(height));
	gs_enable_framebuffer_srgb(srgb);
	while (gs_effect_loop(effect, technique))
		gs_draw_quadf(nullptr, 0, static_cast<float>(width), static_cast<float>(height));
	gs_enable_framebuffer_srgb(false);
}

} // namespace

mix_scale_filter mix_choose_scale_filter(const vuk_video_info &ovi)
{
	const uint32_t width_difference = ovi.base_width > ovi.output_width ? ovi.base_width - ovi.output_width
									    : ovi.output_width - ovi.base_width;
	const uint32_t height_difference = ovi.base_height > ovi.output_height ? ovi.base_height - ovi.output_height
									       : ovi.output_height - ovi.base_height;
	if (width_difference <= 16 && height_difference <= 16)
		return mix_scale_filter::bilinear;
	if (ovi.output_width < ovi.base_width / 2 && ovi.output_height < ovi.base_height / 2)
		return mix_scale_filter::bilinear_lowres;
	switch (ovi.scale_type) {
	case VUK_SCALE_BILINEAR:
		return mix_scale_filter::bilinear;
	case VUK_SCALE_LANCZOS:
		return mix_scale_filter::lanczos;
	case VUK_SCALE_AREA:
		return mix_scale_filter::area;
	default:
		return mix_scale_filter::bicubic;
	}
}

bool mix_scale_is_separable(gs_effect *effect)
{
	return effect && gs_effect_get_technique(effect, "DrawRows") && gs_effect_get_technique(effect, "DrawColumns");
}

void mix_scale_picture(gs_effect *effect, gs_texture *picture, gs_texture *rows, gs_texture *target,
		       gs_color_space space)
{
	const uint32_t picture_width = gs_texture_get_width(picture);
	const uint32_t picture_height = gs_texture_get_height(picture);
	const uint32_t width = gs_texture_get_width(target);
	const uint32_t height = gs_texture_get_height(target);
	const pass_draw_state state(false);
	gs_effect_param *image = gs_effect_get_param_by_name(effect, "image");
	gs_effect_set_texture_srgb(image, picture);
	set_dimensions(effect, picture_width, picture_height);
	if (!rows || !mix_scale_is_separable(effect)) {
		draw_into(effect, "Draw", target, space, true, width, height);
		return;
	}
	// Linear values in a float target: nothing to encode between the passes.
	draw_into(effect, "DrawRows", rows, space, false, width, picture_height);
	gs_effect_set_texture(image, rows);
	set_dimensions(effect, width, picture_height);
	draw_into(effect, "DrawColumns", target, space, true, width, height);
}
