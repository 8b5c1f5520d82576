// A clear held back until its target is next read or written, so that a copy covering the whole
// target makes its colour needless: the colour is then never written. Around a picture copied into
// a swap chain's image, the colour the frame before left there serves as well.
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
	if (context->held_clear_of_swapchain)
		forget_kept_clear(context);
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

// The viewport and the size of the swap chain's image it lies in.
struct viewport_area {
	gs_rectangle viewport = {};
	uint32_t cx = 0, cy = 0;

	bool covers_the_image() const
	{
		return cx && cy && viewport.x == 0 && viewport.y == 0 && uint32_t(viewport.width) == cx &&
		       uint32_t(viewport.height) == cy;
	}
};

viewport_area current_viewport_area(graphics *context)
{
	viewport_area area;
	context->funcs.device_get_viewport(context->backend_device, &area.viewport);
	context->funcs.device_get_size(context->backend_device, &area.cx, &area.cy);
	return area;
}

bool same_colour(const vec4 &a, const vec4 &b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool same_viewport(const gs_rectangle &a, const gs_rectangle &b)
{
	return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

kept_clear kept_clear_for(graphics *context, const viewport_area &area)
{
	const bool srgb = context->funcs.device_framebuffer_srgb_enabled(context->backend_device);
	return {context->held_clear_color, area.viewport, area.cx, area.cy, srgb};
}

// True when the image already holds, outside the viewport, what the held clear would write there.
bool held_clear_kept_outside(graphics *context, const viewport_area &area)
{
	const auto kept = context->kept_clears.find(context->loaded_swapchain);
	if (kept == context->kept_clears.end())
		return false;
	const kept_clear now = kept_clear_for(context, area);
	const kept_clear &before = kept->second;
	return same_colour(now.color, before.color) && same_viewport(now.viewport, before.viewport) &&
	       now.cx == before.cx && now.cy == before.cy && now.srgb == before.srgb;
}

// The clear's depth and stencil parts, which no copy makes needless.
void make_all_but_the_colour(graphics *context)
{
	const uint32_t beside_the_colour = context->held_clear_flags & ~uint32_t(GS_CLEAR_COLOR);
	context->held_clear_of_swapchain = false;
	context->held_clear_flags = 0;
	if (beside_the_colour)
		context->funcs.device_clear(context->backend_device, beside_the_colour, nullptr,
					    context->held_clear_depth, context->held_clear_stencil);
}

// The held clear of the swap chain's image under a copy into the viewport: its colour left out
// where the copy covers the image, or where the image keeps that colour outside the viewport from
// the frame before; else made whole, and kept for the next frame. A refused copy leaves the clear
// held.
bool copy_over_held_swapchain_clear(graphics *context, gs_texture *src)
{
	const gs_backend_funcs &funcs = context->funcs;
	const viewport_area area = current_viewport_area(context);
	const bool covers = area.covers_the_image();
	if (covers || held_clear_kept_outside(context, area)) {
		if (!funcs.device_copy_texture_to_viewport(context->backend_device, src))
			return false;
		make_all_but_the_colour(context);
		// The picture over all of the image leaves nothing of the colour kept before.
		if (covers)
			forget_kept_clear(context);
		return true;
	}
	const kept_clear kept = kept_clear_for(context, area);
	make_held_clear(context);
	if (!funcs.device_copy_texture_to_viewport(context->backend_device, src))
		return false;
	if (context->loaded_swapchain)
		context->kept_clears[context->loaded_swapchain] = kept;
	return true;
}

} // namespace

// Into the swap chain's image, over the held clear as above; any other copy first makes a held
// clear of what it writes or reads, and a copy into another part of the image than the kept
// clear's picture ends what that says.
bool copy_into_the_viewport_over_held_clear(graphics *context, gs_texture *src)
{
	if (context->held_clear_of_swapchain)
		return copy_over_held_swapchain_clear(context, src);
	const gs_backend_funcs &funcs = context->funcs;
	gs_device *device = context->backend_device;
	gs_texture *target = funcs.device_get_render_target(device);
	make_held_clear_of(context, target);
	make_held_clear_of(context, src);
	if (!funcs.device_copy_texture_to_viewport(device, src))
		return false;
	if (target)
		return true;
	const auto kept = context->kept_clears.find(context->loaded_swapchain);
	if (kept != context->kept_clears.end() &&
	    !same_viewport(kept->second.viewport, current_viewport_area(context).viewport))
		forget_kept_clear(context);
	return true;
}

void forget_kept_clear(graphics *context)
{
	context->kept_clears.erase(context->loaded_swapchain);
}

void forget_kept_clear_under_draws(graphics *context)
{
	if (!context->kept_clears.empty() && !context->funcs.device_get_render_target(context->backend_device))
		forget_kept_clear(context);
}

void forget_held_clear_of(graphics *context, const gs_texture *texture)
{
	if (!texture || context->held_clear_target != texture)
		return;
	context->held_clear_target = nullptr;
	context->held_clear_flags = 0;
}
