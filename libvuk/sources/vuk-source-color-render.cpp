// A source's own drawing in its own colour space: straight into the render target when the spaces
// agree, else through an intermediate target and a tone-mapping or multiplying technique.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "vuk-source-profiler-internal.hpp"
#include "core/vuk-pass-state-internal.hpp"
#include "vuk-video.h"

namespace {

// The target stays on the source between frames and is remade when the format differs. Working
// through a reference to the source's own pointer keeps a destroyed target from being left there.
gs_texrender *intermediate_target(vuk_source *source, gs_color_format format)
{
	gs_texrender *&target = source->video.color_space_texrender;
	if (target && gs_texrender_get_format(target) != format) {
		gs_texrender_destroy(target);
		target = nullptr;
	}
	if (!target)
		target = gs_texrender_create(format, GS_ZS_NONE);
	gs_texrender_reset(target);
	return target;
}

bool render_into(vuk_source *source, gs_effect *effect, gs_texrender *target, gs_color_space space)
{
	const uint32_t cx = source_base_width(source);
	const uint32_t cy = source_base_height(source);
	// On false nothing was drawn and no end is owed; the caller then skips the converted draw.
	if (!target || !gs_texrender_begin_with_color_space(target, cx, cy, space))
		return false;
	{
		// The inner scope closes the pass state before the target itself is ended.
		const pass_draw_state state(false);
		// Pixels the source leaves unpainted must stay transparent, or they would cover what lies
		// beneath in the final draw.
		vec4 clear_color;
		vec4_zero(&clear_color);
		gs_clear(GS_CLEAR_COLOR, &clear_color, 0.0f, 0);
		gs_ortho(0.0f, float(cx), 0.0f, float(cy), -100.0f, 100.0f);
		source->info.video_render(source->context.data, effect);
	}
	gs_texrender_end(target);
	return true;
}

void draw_converted(gs_texrender *target, const color_conversion &chosen)
{
	gs_effect *effect = vuk_core_effect(BASE_EFFECT_DEFAULT);
	gs_technique *technique = effect ? gs_effect_get_technique(effect, chosen.technique) : nullptr;
	gs_texture *texture = gs_texrender_get_texture(target);
	// Saved here and put back at the end, so the caller's framebuffer setting survives the draw.
	const bool previous_srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	if (effect) {
		gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), texture);
		gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), chosen.multiplier);
	}
	gs_blend_state_push();
	// Colour is added whole and the background is dimmed by alpha: a pixel of alpha 0.25 keeps
	// 0.75 of what is beneath it.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	// Without a technique there are no passes, yet the blend state is still popped and the sRGB
	// setting restored.
	const size_t passes = technique ? gs_technique_begin(technique) : 0;
	for (size_t pass = 0; pass < passes; pass++) {
		if (gs_technique_begin_pass(technique, pass)) {
			gs_draw_sprite(texture, 0, 0, 0);
			gs_technique_end_pass(technique);
		}
	}
	if (technique)
		gs_technique_end(technique);
	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(previous_srgb);
}

} // namespace

// Multipliers move between SDR white (1.0 extended) and 80-nit units (1.0 scRGB).
color_conversion choose_color_conversion(gs_color_space source_space, gs_color_space target_space, float white)
{
	// The two SDR spaces count as one, so drawing from one to the other needs no conversion.
	const bool source_sdr = source_space == GS_CS_SRGB || source_space == GS_CS_SRGB_16F;
	const bool target_sdr = target_space == GS_CS_SRGB || target_space == GS_CS_SRGB_16F;
	if (source_sdr && target_space == GS_CS_709_EXTENDED)
		return {"Draw", 1.0f};
	// With SDR white at 300 nits, 1.0 becomes 300 / 80 = 3.75 in scRGB; the way back below
	// multiplies by 80 / 300.
	if ((source_sdr || source_space == GS_CS_709_EXTENDED) && target_space == GS_CS_709_SCRGB)
		return {"DrawMultiply", white / 80.0f};
	// Extended values already put SDR white at 1.0, so tone mapping needs no scaling first.
	if (source_space == GS_CS_709_EXTENDED && target_sdr)
		return {"DrawTonemap", 1.0f};
	if (source_space == GS_CS_709_SCRGB && target_sdr)
		return {"DrawMultiplyTonemap", 80.0f / white};
	if (source_space == GS_CS_709_SCRGB && target_space == GS_CS_709_EXTENDED)
		return {"DrawMultiply", 80.0f / white};
	// A null technique tells the caller to draw straight into the current target.
	return {nullptr, 1.0f};
}

void source_color_converted_render(vuk_source *source, gs_effect *effect)
{
	const source_profiler_render_scope profiled(source);
	const gs_color_space target_space = gs_get_color_space();
	// The target's space is offered as the preferred one; a source that answers with it avoids the
	// intermediate pass.
	const gs_color_space source_space = vuk_source_get_color_space(source, 1, &target_space);
	const color_conversion chosen =
		choose_color_conversion(source_space, target_space, vuk_get_video_sdr_white_level());
	if (!chosen.technique) {
		source->info.video_render(source->context.data, effect);
		return;
	}
	// Eight bits per channel are enough for plain sRGB; the other spaces get half floats, which
	// can hold values above 1.0.
	const gs_color_format format = source_space == GS_CS_SRGB ? GS_RGBA : GS_RGBA16F;
	gs_texrender *target = intermediate_target(source, format);
	if (render_into(source, effect, target, source_space))
		draw_converted(target, chosen);
}
