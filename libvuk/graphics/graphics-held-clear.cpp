// A colour clear held back until its target is next read or written, so that a copy covering the
// whole target makes it needless: the clear is then never made.
#include "graphics-calls-internal.hpp"

void gs_hold_back_clears(bool hold)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	thread_graphics->clears_held_back = hold;
}

bool hold_back_clear(graphics *context, uint32_t clear_flags, const vec4 *color)
{
	if (!context->clears_held_back || clear_flags != GS_CLEAR_COLOR || !color)
		return false;
	gs_texture *target = context->funcs.device_get_render_target(context->backend_device);
	if (!target)
		return false;
	// The device clears the whole target whatever the scissor and masks say, so a later clear of
	// the same target replaces an earlier one; target switches make a held clear first.
	context->held_clear_target = target;
	context->held_clear_color = *color;
	return true;
}

void make_held_clear(graphics *context)
{
	if (!context->held_clear_target)
		return;
	context->held_clear_target = nullptr;
	context->funcs.device_clear(context->backend_device, GS_CLEAR_COLOR, &context->held_clear_color, 1.0f, 0);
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
		context->held_clear_target = nullptr;
	else
		make_held_clear(context);
}

void forget_held_clear_of(graphics *context, const gs_texture *texture)
{
	if (context->held_clear_target == texture)
		context->held_clear_target = nullptr;
}
