// Drawing a canvas's last composed picture into the current target: the program view, projectors
// and screenshots show the mix's render texture this way instead of rendering the view again.
#include "vuk-canvas-internal.hpp"
#include "vuk-display-cpu-picture.hpp"
#include "vuk-display-pictures.hpp"
#include "vuk-video-internal.hpp"

#include "graphics/effect.h"

namespace {

struct texture_technique {
	const char *name;
	float multiplier;
};

texture_technique choose_technique(gs_color_space texture_space)
{
	switch (gs_get_color_space()) {
	case GS_CS_SRGB:
	case GS_CS_SRGB_16F:
		return {texture_space == GS_CS_709_EXTENDED ? "DrawTonemap" : "Draw", 1.0f};
	case GS_CS_709_SCRGB:
		return {"DrawMultiply", vuk_get_video_sdr_white_level() / 80.0f};
	default:
		return {"Draw", 1.0f};
	}
}

// The canvas's mix for whoever shows its picture, drawn now when stale and noted for the display
// being drawn; null while it has no picture.
video_mix *mix_to_show(vuk_canvas *canvas)
{
	video_mix *mix = canvas ? canvas->mix : nullptr;
	if (mix)
		vuk_mix_prepare_to_show(mix);
	display_note_shown_mix(mix);
	return mix && mix->texture_rendered && mix->render_texture ? mix : nullptr;
}

// A picture that fills a display's viewport, its colour replacing what lies there, scaled by the
// CPU where the renderer draws on it; false where the renderer is to draw it.
bool draw_scaled_on_the_cpu(const video_mix *mix, gs_blend_type dest_color)
{
	const vuk_video_state &state = vuk->video.state;
	vuk_display *display = display_being_drawn();
	if (!state.renderer_draws_on_the_cpu || !display || dest_color != GS_BLEND_ZERO || gs_get_render_target() ||
	    gs_get_color_space() != GS_CS_SRGB || mix->render_space != GS_CS_SRGB)
		return false;
	gs_texture *picture = mix->render_texture;
	gs_rectangle viewport = {};
	gs_get_viewport(&viewport);
	// A zoomed view reaching past the window's edges is left to the renderer, which draws only what
	// shows.
	const bool inside = viewport.x >= 0 && viewport.y >= 0 && viewport.width > 0 && viewport.height > 0 &&
			    uint64_t(viewport.x) + uint64_t(viewport.width) <= display->cx &&
			    uint64_t(viewport.y) + uint64_t(viewport.height) <= display->cy;
	if (!inside || !gs_sprite_fills_viewport(gs_texture_get_width(picture), gs_texture_get_height(picture)))
		return false;
	if (!display->cpu_picture)
		display->cpu_picture.reset(new display_cpu_picture());
	return display->cpu_picture->draw(picture, uint32_t(viewport.width), uint32_t(viewport.height),
					  device_srgb_tables(), vuk_get_base_effect(VUK_EFFECT_DEFAULT),
					  state.point_sampler);
}

void render_canvas_texture(vuk_canvas *canvas, gs_blend_type dest_color)
{
	const video_mix *mix = mix_to_show(canvas);
	if (!mix || draw_scaled_on_the_cpu(mix, dest_color))
		return;

	const texture_technique technique = choose_technique(mix->render_space);
	gs_effect *effect = vuk_get_base_effect(VUK_EFFECT_DEFAULT);
	const bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), mix->render_texture);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "multiplier"), technique.multiplier);

	gs_blend_state_push();
	gs_blend_function_separate(GS_BLEND_ONE, dest_color, GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	// A window shows no alpha, and where the colour replaces what lies there a blend only costs a
	// read of every pixel (on a software renderer, much of the draw).
	if (dest_color == GS_BLEND_ZERO && !gs_get_render_target())
		gs_enable_blending(false);
	while (gs_effect_loop(effect, technique.name))
		gs_draw_sprite(mix->render_texture, 0, 0, 0);
	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(previous);
}

vuk_canvas *main_canvas()
{
	return vuk ? vuk->data.main_canvas : nullptr;
}

} // namespace

void vuk_render_canvas_texture(vuk_canvas *canvas)
{
	render_canvas_texture(canvas, GS_BLEND_INVSRCALPHA);
}

void vuk_render_canvas_texture_src_color_only(vuk_canvas *canvas)
{
	render_canvas_texture(canvas, GS_BLEND_ZERO);
}

void vuk_render_main_texture(void)
{
	render_canvas_texture(main_canvas(), GS_BLEND_INVSRCALPHA);
}

void vuk_render_main_texture_src_color_only(void)
{
	render_canvas_texture(main_canvas(), GS_BLEND_ZERO);
}

gs_texture *vuk_get_main_texture(void)
{
	const video_mix *mix = mix_to_show(main_canvas());
	return mix ? mix->render_texture : nullptr;
}
