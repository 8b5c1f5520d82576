// The rasteriser's state: culling, depth and stencil tests, colour writes, the viewport, the
// scissor and the projection; and whether a sprite drawn now lands on the target pixel for pixel.
#include "graphics-calls-internal.hpp"

#include <cstring>

// Passes rasteriser settings to the back end and records some of them in thread_graphics: whether
// every channel is written, whether a scissor is set, and the projection with its stack. The two
// queries at the end answer from those records, the world matrix, the bound targets and the
// viewport. gs_copy_texture_to_viewport reads the scissor and channel records as well.
void gs_set_cull_mode(gs_cull_mode mode)
{
	if (gs_valid(__func__))
		backend().device_set_cull_mode(device(), mode);
}

gs_cull_mode gs_get_cull_mode(void)
{
	return gs_valid(__func__) ? backend().device_get_cull_mode(device()) : GS_NEITHER;
}

void gs_enable_depth_test(bool enable)
{
	if (gs_valid(__func__))
		backend().device_enable_depth_test(device(), enable);
}

void gs_enable_stencil_test(bool enable)
{
	if (gs_valid(__func__))
		backend().device_enable_stencil_test(device(), enable);
}

void gs_enable_stencil_write(bool enable)
{
	if (gs_valid(__func__))
		backend().device_enable_stencil_write(device(), enable);
}

void gs_enable_color(bool red, bool green, bool blue, bool alpha)
{
	if (!gs_valid(__func__))
		return;
	// One masked channel is enough to lower the flag: true, true, true, false gives false.
	thread_graphics->every_channel_written = red && green && blue && alpha;
	backend().device_enable_color(device(), red, green, blue, alpha);
}

void gs_depth_function(gs_depth_test test)
{
	if (gs_valid(__func__))
		backend().device_depth_function(device(), test);
}

void gs_stencil_function(gs_stencil_side side, gs_depth_test test)
{
	if (gs_valid(__func__))
		backend().device_stencil_function(device(), side, test);
}

void gs_stencil_op(gs_stencil_side side, gs_stencil_op_type fail, gs_stencil_op_type zfail, gs_stencil_op_type zpass)
{
	if (gs_valid(__func__))
		backend().device_stencil_op(device(), side, fail, zfail, zpass);
}

void gs_set_viewport(int x, int y, int width, int height)
{
	if (gs_valid(__func__))
		backend().device_set_viewport(device(), x, y, width, height);
}

void gs_get_viewport(gs_rectangle *rect)
{
	if (gs_valid_p(__func__, rect, "rect"))
		backend().device_get_viewport(device(), rect);
}

void gs_set_scissor_rect(const gs_rectangle *rect)
{
	if (!gs_valid(__func__))
		return;
	// Null means no scissor. A rectangle counts as set whatever its size, even when it covers the
	// whole target.
	thread_graphics->scissor_set = rect != nullptr;
	backend().device_set_scissor_rect(device(), rect);
}

void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (!gs_valid(__func__))
		return;
	// The leading true marks an orthographic projection; gs_frustum records false there, which
	// gs_sprite_fills_viewport turns down.
	thread_graphics->projection = {true, left, right, top, bottom, znear, zfar};
	backend().device_ortho(device(), left, right, top, bottom, znear, zfar);
}

void gs_frustum(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (!gs_valid(__func__))
		return;
	thread_graphics->projection = {false, left, right, top, bottom, znear, zfar};
	backend().device_frustum(device(), left, right, top, bottom, znear, zfar);
}

void gs_projection_push(void)
{
	if (!gs_valid(__func__))
		return;
	// The record is stacked in step with the device's own projection stack, so a pop brings back
	// the matching one.
	thread_graphics->projection_stack.push_back(thread_graphics->projection);
	backend().device_projection_push(device());
}

void gs_projection_pop(void)
{
	if (!gs_valid(__func__))
		return;
	std::vector<gs_projection_shadow> &stack = thread_graphics->projection_stack;
	// Calling back() on an empty vector is undefined, so the record then stays as it is, while the
	// device is still asked to pop.
	if (!stack.empty()) {
		thread_graphics->projection = stack.back();
		stack.pop_back();
	}
	backend().device_projection_pop(device());
}

bool gs_sprite_fills_viewport(uint32_t width, uint32_t height)
{
	if (!gs_valid(__func__))
		return false;
	const gs_projection_shadow &p = thread_graphics->projection;
	// For 1920 by 1080, an ortho of 0, 1920, 0, 1080 with depth from -100 to 100 passes. A near
	// plane of 0 fails, because z = 0 must lie strictly inside the range.
	if (!p.ortho || p.left != 0.0f || p.right != float(width) || p.top != 0.0f || p.bottom != float(height) ||
	    !(p.znear < 0.0f && p.zfar > 0.0f))
		return false;
	matrix4 world, identity;
	gs_matrix_get(&world);
	matrix4_identity(&identity);
	// This compares bytes, so a matrix holding -0.0 where the identity has 0.0 gives false, though
	// the values are equal.
	return std::memcmp(&world, &identity, sizeof(world)) == 0;
}

bool gs_maps_pixel_for_pixel(uint32_t width, uint32_t height)
{
	if (!gs_valid(__func__))
		return false;
	const graphics *context = thread_graphics;
	gs_texture *target = gs_get_render_target();
	// A depth target, a scissor or a masked channel could each keep some pixels from being written
	// as drawn, so any one of them rules out the match.
	if (!target || gs_get_zstencil_target() || gs_texture_get_width(target) != width ||
	    gs_texture_get_height(target) != height || context->scissor_set || !context->every_channel_written)
		return false;
	gs_rectangle viewport = {};
	gs_get_viewport(&viewport);
	if (viewport.x != 0 || viewport.y != 0 || viewport.width != int(width) || viewport.height != int(height))
		return false;
	return gs_sprite_fills_viewport(width, height);
}
