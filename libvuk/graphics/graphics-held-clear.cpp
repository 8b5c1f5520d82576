// A clear held back until its target is next read or written, so that a copy covering the whole
// target makes its colour needless: the colour is then never written.
#include "graphics-calls-internal.hpp"

void gs_hold_back_clears(bool hold)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	thread_graphics->clears_held_back = hold;
}

bool hold_back_clear(graphics *context, uint32_t clear_flags, const vec4 *color, float depth, uint8_t stencil)
{
	if (!context->clears_held_back || !(clear_flags & GS_CLEAR_COLOR) || !color)
		return false;
	gs_texture *target = context->funcs.device_get_render_target(context->backend_device);
	// A texture's clear waits only as a plain colour clear; the swap chain's with its depth and
	// stencil parts.
	if (target && clear_flags != GS_CLEAR_COLOR)
		return false;
	// The device clears the whole target whatever the scissor and masks say, so a later clear of
	// the same target replaces an earlier one that clears no more; target switches make a held
	// clear first.
	if (context->held_clear_flags & ~clear_flags)
		make_held_clear(context);
	context->held_clear_target = target;
	context->held_clear_of_swapchain = !target;
	context->held_clear_flags = clear_flags;
	context->held_clear_color = *color;
	context->held_clear_depth = depth;
	context->held_clear_stencil = stencil;
	return true;
}

void make_held_clear(graphics *context)
{
	if (!context->held_clear_target && !context->held_clear_of_swapchain)
		return;
	context->held_clear_target = nullptr;
	context->held_clear_of_swapchain = false;
	context->funcs.device_clear(context->backend_device, context->held_clear_flags, &context->held_clear_color,
				    context->held_clear_depth, context->held_clear_stencil);
	context->held_clear_flags = 0;
}

void make_held_clear_of(graphics *context, const gs_texture *texture)
{
	if (texture && context->held_clear_target == texture)
		make_held_clear(context);
}

// The device copies only between 2D textures of formats a copy joins; a copy it refuses leaves the
// clear due.
void copy_over_held_clear(graphics *context, gs_texture *dst, gs_texture *src)
{
	const gs_backend_funcs &funcs = context->funcs;
	const bool covers =
		dst == context->held_clear_target && src != dst &&
		funcs.device_get_texture_type(dst) == GS_TEXTURE_2D &&
		funcs.device_get_texture_type(src) == GS_TEXTURE_2D &&
		gs_formats_copy(funcs.gs_texture_get_color_format(dst), funcs.gs_texture_get_color_format(src)) &&
		funcs.gs_texture_get_width(dst) == funcs.gs_texture_get_width(src) &&
		funcs.gs_texture_get_height(dst) == funcs.gs_texture_get_height(src);
	if (covers)
		forget_held_clear_of(context, dst);
	else
		make_held_clear(context);
}

namespace {

bool viewport_covers_the_swapchain_image(graphics *context)
{
	const gs_backend_funcs &funcs = context->funcs;
	gs_rectangle viewport = {};
	uint32_t cx = 0, cy = 0;
	funcs.device_get_viewport(context->backend_device, &viewport);
	funcs.device_get_size(context->backend_device, &cx, &cy);
	return cx && cy && viewport.x == 0 && viewport.y == 0 && uint32_t(viewport.width) == cx &&
	       uint32_t(viewport.height) == cy;
}

} // namespace

// Into the swap chain's image over the whole of it, the copy leaves the held clear's colour out once
// the device has made it (a refused copy leaves the clear held); any other copy first makes a held
// clear of what it writes or reads.
bool copy_into_the_viewport_over_held_clear(graphics *context, gs_texture *src)
{
	const gs_backend_funcs &funcs = context->funcs;
	gs_device *device = context->backend_device;
	if (context->held_clear_of_swapchain && viewport_covers_the_swapchain_image(context)) {
		if (!funcs.device_copy_texture_to_viewport(device, src))
			return false;
		context->held_clear_of_swapchain = false;
		const uint32_t beside_the_colour = context->held_clear_flags & ~uint32_t(GS_CLEAR_COLOR);
		context->held_clear_flags = 0;
		if (beside_the_colour)
			funcs.device_clear(device, beside_the_colour, nullptr, context->held_clear_depth,
					   context->held_clear_stencil);
		return true;
	}
	if (context->held_clear_of_swapchain)
		make_held_clear(context);
	make_held_clear_of(context, funcs.device_get_render_target(device));
	make_held_clear_of(context, src);
	return funcs.device_copy_texture_to_viewport(device, src);
}

void forget_held_clear_of(graphics *context, const gs_texture *texture)
{
	if (!texture || context->held_clear_target != texture)
		return;
	context->held_clear_target = nullptr;
	context->held_clear_flags = 0;
}
