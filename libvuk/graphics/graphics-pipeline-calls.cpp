// The pipeline's bindings: buffers, textures, samplers and shaders loaded for drawing, render
// targets, and copies and staging between textures.
#include "graphics-calls-internal.hpp"

// Checks the context, and in some calls the pointers, before passing a binding or copy on to the
// back end. A clear may be held back in thread_graphics instead of having reached the device, so
// the calls that switch render targets, change sRGB encoding, or copy or stage a texture settle
// that clear before their own work goes out. When the check fails, getters answer null, false or
// GS_TEXTURE_2D and the other calls leave the device alone.
gs_texture_type gs_get_texture_type(const gs_texture *texture)
{
	if (!gs_valid_p(__func__, texture, "texture"))
		return GS_TEXTURE_2D;
	return backend().device_get_texture_type(texture);
}

void gs_load_vertexbuffer(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid(__func__))
		backend().device_load_vertexbuffer(device(), vertbuffer);
}

void gs_load_indexbuffer(gs_indexbuffer *indexbuffer)
{
	if (gs_valid(__func__))
		backend().device_load_indexbuffer(device(), indexbuffer);
}

void gs_load_texture(gs_texture *tex, int unit)
{
	if (gs_valid(__func__))
		backend().device_load_texture(device(), tex, unit);
}

void gs_load_samplerstate(gs_samplerstate *samplerstate, int unit)
{
	if (gs_valid(__func__))
		backend().device_load_samplerstate(device(), samplerstate, unit);
}

void gs_load_vertexshader(gs_shader *vertshader)
{
	if (gs_valid(__func__))
		backend().device_load_vertexshader(device(), vertshader);
}

void gs_load_pixelshader(gs_shader *pixelshader)
{
	if (gs_valid(__func__))
		backend().device_load_pixelshader(device(), pixelshader);
}

void gs_load_default_samplerstate(bool b_3d, int unit)
{
	if (gs_valid(__func__))
		backend().device_load_default_samplerstate(device(), b_3d, unit);
}

gs_shader *gs_get_vertex_shader(void)
{
	return gs_valid(__func__) ? backend().device_get_vertex_shader(device()) : nullptr;
}

gs_shader *gs_get_pixel_shader(void)
{
	return gs_valid(__func__) ? backend().device_get_pixel_shader(device()) : nullptr;
}

gs_texture *gs_get_render_target(void)
{
	return gs_valid(__func__) ? backend().device_get_render_target(device()) : nullptr;
}

gs_zstencil *gs_get_zstencil_target(void)
{
	return gs_valid(__func__) ? backend().device_get_zstencil_target(device()) : nullptr;
}

void gs_set_render_target(gs_texture *tex, gs_zstencil *zstencil)
{
	if (!gs_valid(__func__))
		return;
	// The held clear was meant for the targets bound until now. Made after the switch, it would
	// land on the new ones.
	make_held_clear(thread_graphics);
	backend().device_set_render_target(device(), tex, zstencil);
}

void gs_set_render_target_with_color_space(gs_texture *tex, gs_zstencil *zstencil, gs_color_space space)
{
	if (!gs_valid(__func__))
		return;
	make_held_clear(thread_graphics);
	backend().device_set_render_target_with_color_space(device(), tex, zstencil, space);
}

void gs_set_cube_render_target(gs_texture *cubetex, int side, gs_zstencil *zstencil)
{
	if (!gs_valid(__func__))
		return;
	// Another face of the same cube is also a new target, so the clear is settled here too.
	make_held_clear(thread_graphics);
	backend().device_set_cube_render_target(device(), cubetex, side, zstencil);
}

void gs_enable_framebuffer_srgb(bool enable)
{
	if (!gs_valid(__func__))
		return;
	// The device's clear encodes its colour when the framebuffer encodes sRGB.
	make_held_clear(thread_graphics);
	backend().device_enable_framebuffer_srgb(device(), enable);
}

bool gs_framebuffer_srgb_enabled(void)
{
	return gs_valid(__func__) ? backend().device_framebuffer_srgb_enabled(device()) : false;
}

// Needs no context. Equal formats pass, and so do GS_RGBA and GS_BGRA in either order; GS_RGBA
// with GS_RGBA16F gives false.
bool gs_formats_copy(gs_color_format dst, gs_color_format src)
{
	const auto eight_bit_rgba = [](gs_color_format format) { return format == GS_RGBA || format == GS_BGRA; };
	return dst == src || (eight_bit_rgba(dst) && eight_bit_rgba(src));
}

void gs_copy_texture(gs_texture *dst, gs_texture *src)
{
	if (!gs_valid_p2(__func__, dst, "dst", src, "src"))
		return;
	// Both textures go to the helper, since a held clear may concern either: src is about to be
	// read and dst to be written.
	copy_over_held_clear(thread_graphics, dst, src);
	backend().device_copy_texture(device(), dst, src);
}

void gs_copy_texture_region(gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src, uint32_t src_x,
			    uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	if (!gs_valid_p(__func__, dst, "dst"))
		return;
	// The copy covers just a region of dst, so a clear held for dst still counts outside that
	// region. One held for src must be in its pixels before they are read.
	make_held_clear_of(thread_graphics, dst);
	make_held_clear_of(thread_graphics, src);
	backend().device_copy_texture_region(device(), dst, dst_x, dst_y, src, src_x, src_y, src_w, src_h);
}

bool gs_copy_texture_to_viewport(gs_texture *src)
{
	if (!gs_valid_p(__func__, src, "src"))
		return false;
	graphics *context = thread_graphics;
	// A copy takes no notice of the scissor or the colour mask, so it could not stand in for a
	// draw while either is in force. The back-end entry is optional.
	if (!backend().device_copy_texture_to_viewport || context->scissor_set || !context->every_channel_written)
		return false;
	return copy_into_the_viewport_over_held_clear(context, src);
}

void gs_stage_texture(gs_stagesurface *dst, gs_texture *src)
{
	if (!gs_valid(__func__))
		return;
	// Staging reads src, so without this the staged pixels would be those from before the clear.
	make_held_clear_of(thread_graphics, src);
	backend().device_stage_texture(device(), dst, src);
}
