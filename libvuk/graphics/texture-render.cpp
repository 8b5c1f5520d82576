// Render-to-texture: drawing into a kept render target as if it were the screen, with the caller's
// render target, colour space, viewport, projection and transform restored afterwards.
#include "graphics-internal.hpp"

#include "../util/bmem.h"

// Keeps one colour target and an optional depth-stencil buffer, and brackets drawing into them
// between begin and end. Begin creates the targets on first use and again when the requested size
// changes; reset and end leave them in place. End sets rendered, and begin then refuses until
// reset clears it, so a finished picture stays readable through the getter without being redrawn.
// The prev fields hold a single saved state, so a begin that returned true needs its end before
// the next one.
struct gs_texrender {
	gs_texture *target;
	gs_texture *prev_target;
	gs_zstencil *zstencil;
	gs_zstencil *prev_zstencil;
	enum gs_color_space prev_space;
	uint32_t width;
	uint32_t height;
	enum gs_color_format format;
	enum gs_zstencil_format zs_format;
	bool rendered;
};

namespace {

void release_targets(gs_texrender *texrender)
{
	gs_texture_destroy(texrender->target);
	gs_zstencil_destroy(texrender->zstencil);
	// resize_targets can return without a replacement, so the freed handles must not stay behind.
	texrender->target = nullptr;
	texrender->zstencil = nullptr;
}

// The new size is kept even when creation fails, so a retry at the same size stays refused.
void resize_targets(gs_texrender *texrender, uint32_t cx, uint32_t cy)
{
	release_targets(texrender);
	texrender->width = cx;
	texrender->height = cy;

	texrender->target = gs_texture_create(cx, cy, texrender->format, 1, nullptr, GS_RENDER_TARGET);
	if (!texrender->target || texrender->zs_format == GS_ZS_NONE)
		return;

	texrender->zstencil = gs_zstencil_create(cx, cy, texrender->zs_format);
	// Begin tests only target, so dropping it here is what reports the missing depth buffer.
	if (!texrender->zstencil) {
		gs_texture_destroy(texrender->target);
		texrender->target = nullptr;
	}
}

} // namespace

gs_texrender *gs_texrender_create(gs_color_format format, gs_zstencil_format zsformat)
{
	// Zeroed memory gives a 0 by 0 size, which begin refuses, so the first accepted size differs
	// and creates the targets.
	auto *texrender = static_cast<gs_texrender *>(bzalloc(sizeof(gs_texrender)));
	texrender->format = format;
	texrender->zs_format = zsformat;
	return texrender;
}

void gs_texrender_destroy(gs_texrender *texrender)
{
	if (!texrender)
		return;
	release_targets(texrender);
	bfree(texrender);
}

bool gs_texrender_begin(gs_texrender *texrender, uint32_t cx, uint32_t cy)
{
	return gs_texrender_begin_with_color_space(texrender, cx, cy, GS_CS_SRGB);
}

bool gs_texrender_begin_with_color_space(gs_texrender *texrender, uint32_t cx, uint32_t cy, gs_color_space space)
{
	if (!texrender || texrender->rendered || !cx || !cy)
		return false;

	if (cx != texrender->width || cy != texrender->height) {
		resize_targets(texrender, cx, cy);
		if (!texrender->target)
			return false;
	}
	// Reached with a null target when an earlier creation at this same size failed.
	if (!texrender->target)
		return false;

	gs_viewport_push();
	gs_projection_push();
	gs_matrix_push();
	gs_matrix_identity();

	// Read before the switch below, which would otherwise make the saved state our own target.
	texrender->prev_target = gs_get_render_target();
	texrender->prev_zstencil = gs_get_zstencil_target();
	texrender->prev_space = gs_get_color_space();

	gs_set_render_target_with_color_space(texrender->target, texrender->zstencil, space);
	gs_set_viewport(0, 0, int(cx), int(cy));
	return true;
}

void gs_texrender_end(gs_texrender *texrender)
{
	if (!texrender)
		return;

	gs_set_render_target_with_color_space(texrender->prev_target, texrender->prev_zstencil, texrender->prev_space);
	gs_matrix_pop();
	gs_projection_pop();
	gs_viewport_pop();
	texrender->rendered = true;
}

void gs_texrender_reset(gs_texrender *texrender)
{
	if (texrender)
		texrender->rendered = false;
}

// The texture stays owned by the texrender; a begin at another size or a destroy ends its life.
gs_texture *gs_texrender_get_texture(const gs_texrender *texrender)
{
	return texrender ? texrender->target : nullptr;
}

gs_color_format gs_texrender_get_format(const gs_texrender *texrender)
{
	return texrender->format;
}
