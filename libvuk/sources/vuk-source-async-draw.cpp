// Drawing the current asynchronous picture with the default effect: the technique for the
// picture's and the target's colour spaces, rotation, vertical flip and non-linear alpha; or, when
// the draw would leave the picture's bytes as they are, a copy.
#include "vuk-source-internal.hpp"
#include "vuk-source-video-internal.hpp"
#include "vuk-source-profiler-internal.hpp"

#include "graphics/math-defs.h"

#include <cstring>

namespace {

struct draw_choice {
	const char *technique;
	float multiplier;
	bool linear;
	bool nonlinear_alpha;
};

// A picture without alpha samples as 1.0 everywhere, where applying alpha in nonlinear light
// changes nothing but costs two transfer curves per pixel. The CPU's conversion writes alpha 1.
bool picture_is_opaque(const async_texture_state &texture)
{
	gs_texture *picture = async_texture_set_picture(texture.current);
	return picture && (texture.cpu_conversion || gs_texture_get_color_format(picture) == GS_BGRX);
}

draw_choice choose_draw(const vuk_source *source, gs_color_space picture, gs_color_space target, float white)
{
	draw_choice choice = {"Draw", 1.0f, gs_get_linear_srgb(), false};
	switch (picture) {
	case GS_CS_SRGB:
		choice.linear = choice.linear || target != GS_CS_SRGB;
		choice.nonlinear_alpha = choice.linear && !source->video.texture.linear_alpha;
		// The blending of nonlinear alpha stays, so an opaque picture blends as before.
		{
			const bool curves = choice.nonlinear_alpha && !picture_is_opaque(source->video.texture);
			if (target == GS_CS_709_SCRGB) {
				choice.technique = curves ? "DrawNonlinearAlphaMultiply" : "DrawMultiply";
				choice.multiplier = white / 80.0f;
			} else if (target == GS_CS_SRGB || target == GS_CS_SRGB_16F || target == GS_CS_709_EXTENDED) {
				choice.technique = curves ? "DrawNonlinearAlpha" : "Draw";
			}
		}
		break;
	case GS_CS_SRGB_16F:
		if (target == GS_CS_709_SCRGB) {
			choice.technique = "DrawMultiply";
			choice.multiplier = white / 80.0f;
		}
		break;
	case GS_CS_709_EXTENDED:
		if (target == GS_CS_SRGB || target == GS_CS_SRGB_16F) {
			choice.technique = "DrawTonemap";
			choice.linear = true;
		} else if (target == GS_CS_709_SCRGB) {
			choice.technique = "DrawMultiply";
			choice.multiplier = white / 80.0f;
		}
		break;
	default:
		break;
	}
	return choice;
}

// A quarter turn moves the picture out of the target; the translation brings it back.
void rotate(int32_t rotation, uint32_t width, uint32_t height)
{
	gs_matrix_push();
	if (rotation == 90)
		gs_matrix_translate3f(0.0f, float(width), 0.0f);
	else if (rotation == 180)
		gs_matrix_translate3f(float(width), float(height), 0.0f);
	else if (rotation == 270 || rotation == -90)
		gs_matrix_translate3f(float(height), 0.0f, 0.0f);
	gs_matrix_rotaa4f(0.0f, 0.0f, -1.0f, RAD(float(rotation)));
}

void draw_picture(vuk_source *source)
{
	const async_texture_state &texture = source->video.texture;
	gs_texture *picture = async_texture_set_picture(texture.current);
	// A sprite of the picture's own size, with "image" set for the linear-sRGB flag.
	if (picture)
		vuk_source_draw(picture, 0, 0, 0, 0, texture.flip);
}

// An opaque picture drawn unturned onto a target of its own size and colour space, pixel for
// pixel, gives the target the picture's own values (the sprite's draw encodes what it decoded): a
// copy does the same without a pass, where it joins the two formats. Taken for the CPU's
// conversions, whose RGBA pictures a copy takes into the mix's target.
bool copies_as_drawn(const vuk_source *source, gs_color_space space, const draw_choice &choice, gs_texture *picture)
{
	const async_texture_state &texture = source->video.texture;
	gs_texture *target = gs_get_render_target();
	return texture.cpu_conversion && !texture.flip && source->video.rotation == 0 && target &&
	       space == GS_CS_SRGB && gs_get_color_space() == GS_CS_SRGB &&
	       std::strcmp(choice.technique, "Draw") == 0 &&
	       gs_formats_copy(gs_texture_get_color_format(target), gs_texture_get_color_format(picture)) &&
	       gs_maps_pixel_for_pixel(texture.width, texture.height);
}

} // namespace

void source_async_draw(vuk_source *source)
{
	vuk_source_video_state &video = source->video;
	const async_texture_state &texture = video.texture;
	if (!texture.current.textures[0] || !video.async_active)
		return;
	const source_profiler_render_scope profiled(source);
	const gs_color_space picture = async_picture_color_space(texture.format, texture.trc);
	const draw_choice choice = choose_draw(source, picture, gs_get_color_space(), vuk_get_video_sdr_white_level());
	gs_texture *converted = async_texture_set_picture(texture.current);
	if (converted && copies_as_drawn(source, picture, choice, converted)) {
		gs_copy_texture(gs_get_render_target(), converted);
		return;
	}

	const bool previous_linear = gs_set_linear_srgb(choice.linear);
	gs_effect *effect = vuk_core_effect(BASE_EFFECT_DEFAULT);
	gs_technique *technique = effect ? gs_effect_get_technique(effect, choice.technique) : nullptr;
	if (!technique) {
		gs_set_linear_srgb(previous_linear);
		return;
	}
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), choice.multiplier);
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);
	const bool rotated = video.rotation != 0;
	if (rotated)
		rotate(video.rotation, texture.width, texture.height);
	gs_blend_state_push();
	if (choice.nonlinear_alpha)
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	// A picture without alpha covers what is under it: drawn unblended, the target is not read.
	const bool opaque = picture_is_opaque(texture);
	if (opaque)
		gs_blend_state_push_opaque();
	draw_picture(source);
	if (opaque)
		gs_blend_state_pop();
	gs_blend_state_pop();
	if (rotated)
		gs_matrix_pop();
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
	gs_set_linear_srgb(previous_linear);
}

void source_async_draw_picture(vuk_source *source)
{
	if (source->video.deinterlace.mode != VUK_DEINTERLACE_MODE_DISABLE)
		source_deinterlace_draw(source);
	else
		source_async_draw(source);
}
