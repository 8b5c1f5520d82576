// The calls on one texture, cube or volume texture or staging surface, and the copy of a
// picture into a texture's mapping.
#include "graphics-calls-internal.hpp"

#include <cstring>

// Checks the context and pointers, then forwards to the back end's entry for that kind of object;
// failed checks answer 0, false, null or GS_UNKNOWN. Calls that expose or change a 2D texture's
// contents first make a clear held for it, so that the clear neither goes missing from what is
// read nor wipes what is written later. Mapping comes in pairs: a successful map is followed by
// its unmap, as gs_texture_set_image does internally.
void gs_texture_destroy(gs_texture *tex)
{
	if (!gs_valid(__func__) || !tex)
		return;
	// The pixels are going away, so the clear is dropped rather than made. Left in place, it would
	// refer to a destroyed texture.
	forget_held_clear_of(thread_graphics, tex);
	backend().gs_texture_destroy(tex);
}

uint32_t gs_texture_get_width(const gs_texture *tex)
{
	return gs_valid_p(__func__, tex, "tex") ? backend().gs_texture_get_width(tex) : 0;
}

uint32_t gs_texture_get_height(const gs_texture *tex)
{
	return gs_valid_p(__func__, tex, "tex") ? backend().gs_texture_get_height(tex) : 0;
}

gs_color_format gs_texture_get_color_format(const gs_texture *tex)
{
	if (!gs_valid_p(__func__, tex, "tex"))
		return GS_UNKNOWN;
	return backend().gs_texture_get_color_format(tex);
}

bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize)
{
	if (!gs_valid_p3(__func__, tex, "tex", ptr, "ptr", linesize, "linesize"))
		return false;
	// Made later, the clear would wipe out what the caller writes through the mapping.
	make_held_clear_of(thread_graphics, tex);
	return backend().gs_texture_map(tex, ptr, linesize);
}

void gs_texture_unmap(gs_texture *tex)
{
	if (gs_valid_p(__func__, tex, "tex"))
		backend().gs_texture_unmap(tex);
}

bool gs_texture_is_rect(const gs_texture *tex)
{
	// This entry is optional; without it the texture is reported as not rectangular.
	if (!gs_valid_p(__func__, tex, "tex") || !backend().gs_texture_is_rect)
		return false;
	return backend().gs_texture_is_rect(tex);
}

bool gs_texture_read_drawn(gs_texture *tex, const uint8_t **data, uint32_t *linesize)
{
	if (!gs_valid_p3(__func__, tex, "tex", data, "data", linesize, "linesize") || !backend().gs_texture_read_drawn)
		return false;
	// The caller reads the pixels, so the clear must already be in them.
	make_held_clear_of(thread_graphics, tex);
	return backend().gs_texture_read_drawn(tex, data, linesize);
}

void *gs_texture_get_obj(gs_texture *tex)
{
	if (!gs_valid_p(__func__, tex, "tex"))
		return nullptr;
	// The caller may use the object outside these calls.
	make_held_clear_of(thread_graphics, tex);
	return backend().gs_texture_get_obj(tex);
}

// Copies as many rows as the texture is high, so data must hold linesize times that height in
// bytes. The picture's own height is not passed in.
void gs_texture_set_image(gs_texture *tex, const uint8_t *data, uint32_t linesize, bool flip)
{
	if (!gs_valid_p2(__func__, tex, "tex", data, "data"))
		return;

	make_held_clear_of(thread_graphics, tex);
	uint8_t *mapped = nullptr;
	uint32_t mapped_linesize = 0;
	// When mapping fails there is nothing to unmap, and the caller is not told.
	if (!backend().gs_texture_map(tex, &mapped, &mapped_linesize))
		return;

	const uint32_t height = backend().gs_texture_get_height(tex);
	// The smaller pitch stays inside both rows. With 400 bytes a row in data and 512 in the
	// mapping, 400 are copied and the last 112 are left alone.
	const size_t row_size = linesize < mapped_linesize ? linesize : mapped_linesize;

	if (flip) {
		// With a height of 3, rows 0, 1 and 2 take source rows 2, 1 and 0. Widening to size_t
		// before multiplying keeps large offsets from wrapping at 32 bits where size_t is wider.
		for (uint32_t row = 0; row < height; row++)
			memcpy(mapped + size_t(mapped_linesize) * row, data + size_t(linesize) * (height - row - 1),
			       row_size);
	} else if (linesize == mapped_linesize) {
		// With equal pitches the rows line up, so one copy does for them all, padding included.
		memcpy(mapped, data, size_t(linesize) * height);
	} else {
		for (uint32_t row = 0; row < height; row++)
			memcpy(mapped + size_t(mapped_linesize) * row, data + size_t(linesize) * row, row_size);
	}

	backend().gs_texture_unmap(tex);
}

void gs_cubetexture_destroy(gs_cubetexture *cubetex)
{
	// Null is passed over quietly, as in the other destroy calls.
	if (gs_valid(__func__) && cubetex)
		backend().gs_cubetexture_destroy(cubetex);
}

uint32_t gs_cubetexture_get_size(const gs_cubetexture *cubetex)
{
	// A size of 0 means that the check failed.
	return gs_valid_p(__func__, cubetex, "cubetex") ? backend().gs_cubetexture_get_size(cubetex) : 0;
}

gs_color_format gs_cubetexture_get_color_format(const gs_cubetexture *cubetex)
{
	if (!gs_valid_p(__func__, cubetex, "cubetex"))
		return GS_UNKNOWN;
	return backend().gs_cubetexture_get_color_format(cubetex);
}

void gs_voltexture_destroy(gs_voltexture *voltex)
{
	if (gs_valid(__func__) && voltex)
		backend().gs_voltexture_destroy(voltex);
}

uint32_t gs_voltexture_get_width(const gs_voltexture *voltex)
{
	return gs_valid_p(__func__, voltex, "voltex") ? backend().gs_voltexture_get_width(voltex) : 0;
}

uint32_t gs_voltexture_get_height(const gs_voltexture *voltex)
{
	return gs_valid_p(__func__, voltex, "voltex") ? backend().gs_voltexture_get_height(voltex) : 0;
}

uint32_t gs_voltexture_get_depth(const gs_voltexture *voltex)
{
	return gs_valid_p(__func__, voltex, "voltex") ? backend().gs_voltexture_get_depth(voltex) : 0;
}

gs_color_format gs_voltexture_get_color_format(const gs_voltexture *voltex)
{
	if (!gs_valid_p(__func__, voltex, "voltex"))
		return GS_UNKNOWN;
	return backend().gs_voltexture_get_color_format(voltex);
}

void gs_stagesurface_destroy(gs_stagesurface *stagesurf)
{
	// Unlike gs_texture_destroy, no held clear is dropped here; in these calls held clears go with
	// textures, not staging surfaces.
	if (gs_valid(__func__) && stagesurf)
		backend().gs_stagesurface_destroy(stagesurf);
}

uint32_t gs_stagesurface_get_width(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p(__func__, stagesurf, "stagesurf"))
		return 0;
	return backend().gs_stagesurface_get_width(stagesurf);
}

uint32_t gs_stagesurface_get_height(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p(__func__, stagesurf, "stagesurf"))
		return 0;
	return backend().gs_stagesurface_get_height(stagesurf);
}

gs_color_format gs_stagesurface_get_color_format(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p(__func__, stagesurf, "stagesurf"))
		return GS_UNKNOWN;
	return backend().gs_stagesurface_get_color_format(stagesurf);
}

bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize)
{
	if (!gs_valid_p3(__func__, stagesurf, "stagesurf", data, "data", linesize, "linesize"))
		return false;
	// No clear needs settling, since gs_stage_texture made the one held for its source before
	// copying. After true, the caller owes a gs_stagesurface_unmap.
	return backend().gs_stagesurface_map(stagesurf, data, linesize);
}

void gs_stagesurface_unmap(gs_stagesurface *stagesurf)
{
	if (gs_valid_p(__func__, stagesurf, "stagesurf"))
		backend().gs_stagesurface_unmap(stagesurf);
}
