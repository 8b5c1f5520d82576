// Keeping a dynamic texture in step with a CPU picture.
#include "picture-texture.hpp"
#include "opaque-bgrx.hpp"

#include "libvuk/vuk.h"

// The graphics context is entered only when there is a texture to destroy, so an object that never
// held one costs nothing to drop.
picture_texture::~picture_texture()
{
	if (!texture)
		return;
	vuk_enter_graphics();
	gs_texture_destroy(texture);
	vuk_leave_graphics();
}

// Both setters go through here and take null as nothing to fill, which covers an empty picture as
// well as a creation that failed.
gs_texture *picture_texture::sized(uint32_t width, uint32_t height, gs_color_format format)
{
	if (texture && (gs_texture_get_width(texture) != width || gs_texture_get_height(texture) != height ||
			texture_format != format)) {
		gs_texture_destroy(texture);
		// Cleared so that the return below answers null for an empty picture instead of the
		// texture just destroyed.
		texture = nullptr;
	}
	if (!width || !height || texture)
		return texture;
	// Creation takes whole rows; a picture with padded rows is filled in after.
	texture = gs_texture_create(width, height, format, 1, nullptr, GS_DYNAMIC);
	texture_format = format;
	return texture;
}

void picture_texture::set(uint32_t width, uint32_t height, gs_color_format format, const uint8_t *pixels,
			  uint32_t linesize)
{
	if (sized(width, height, format))
		gs_texture_set_image(texture, pixels, linesize, false);
}

void picture_texture::set_bgrx_as_rgba(uint32_t width, uint32_t height, const uint8_t *pixels, uint32_t linesize)
{
	if (!sized(width, height, GS_RGBA))
		return;
	uint8_t *rows = nullptr;
	uint32_t rows_linesize = 0;
	if (!gs_texture_map(texture, &rows, &rows_linesize))
		return;
	// The mapped rows have a pitch of their own, so source and destination each step by their own
	// linesize.
	copy_bgrx_as_rgba(pixels, linesize, rows, rows_linesize, width, height);
	gs_texture_unmap(texture);
}
