// The displays' part of a frame: each enabled display is resized or recoloured as asked, cleared
// to its background and handed to its draw callbacks, then presented; a display whose size,
// pictures and overlays are those of its last draw keeps what it presented.
#include "vuk-canvas-internal.hpp"
#include "vuk-display-pictures.hpp"
#include "core/vuk-pass-state-internal.hpp"

#include "graphics/effect.h"
#include "graphics/vec4.h"

#include <cmath>

namespace {

float srgb_to_linear(float value)
{
	return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

vec4 background_color(uint32_t color)
{
	vec4 result = {};
	vec4_set(&result, static_cast<float>(color & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
		 static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
	// Swap chains in other spaces take linear values.
	if (gs_get_color_space() != GS_CS_SRGB) {
		result.x = srgb_to_linear(result.x);
		result.y = srgb_to_linear(result.y);
		result.z = srgb_to_linear(result.z);
	}
	return result;
}

bool load_display_swapchain(vuk_display *display, uint32_t width, uint32_t height, bool update_color_space)
{
	gs_load_swapchain(display->swap);
	if (width != display->cx || height != display->cy) {
		gs_resize(width, height);
		display->cx = width;
		display->cy = height;
	} else if (update_color_space) {
		gs_update_color_space();
	}
	return gs_is_present_ready();
}

void clear_display(const vuk_display *display, uint32_t width, uint32_t height)
{
	const vec4 clear_color = background_color(display->background_color);
	const uint32_t flags = display->use_clear_workaround ? GS_CLEAR_DEPTH | GS_CLEAR_STENCIL
							     : GS_CLEAR_COLOR | GS_CLEAR_DEPTH | GS_CLEAR_STENCIL;
	gs_clear(flags, &clear_color, 1.0f, 0);
	gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
	gs_set_viewport(0, 0, static_cast<int>(width), static_cast<int>(height));

	if (display->use_clear_workaround) {
		gs_effect *solid = vuk_core_effect(BASE_EFFECT_SOLID);
		gs_effect_set_vec4(gs_effect_get_param_by_name(solid, "color"), &clear_color);
		while (gs_effect_loop(solid, "Solid"))
			gs_draw_sprite(nullptr, 0, width, height);
	}
}

void render_display(vuk_display *display)
{
	uint32_t width = 0;
	uint32_t height = 0;
	bool update_color_space = false;
	{
		mutex_lock lock(&display->draw_info_mutex);
		width = display->next_cx;
		height = display->next_cy;
		update_color_space = display->update_color_space;
		display->update_color_space = false;
	}
	// On a renderer that shades on the CPU, drawing a still picture again is most of an idle
	// frame's cost.
	const bool asked = display->redraw.exchange(false);
	if (!asked && !update_color_space && width == display->cx && height == display->cy &&
	    display_pictures_unchanged(display))
		return;
	display_forget_shown(display);
	if (!load_display_swapchain(display, width, height, update_color_space))
		return;
	gs_begin_scene();
	{
		const pass_draw_state state(true);
		const display_draw_notes notes(display);
		clear_display(display, width, height);
		vuk_display_draw_callbacks(display, width, height);
	}
	gs_end_scene();
	gs_present();
}

} // namespace

void vuk_render_displays(void)
{
	if (!vuk->data.valid)
		return;
	gs_enter_context(vuk->video.context);
	{
		mutex_lock lock(&vuk->data.displays_mutex);
		for (vuk_display *display = vuk->data.first_display; display; display = display->next)
			if (display->enabled)
				render_display(display);
	}
	gs_leave_context();
}
