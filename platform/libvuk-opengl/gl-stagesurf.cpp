// Staging surfaces: a texture's pixels copied into a pixel-pack buffer, mapped for reading later
// so the copy can finish while the CPU does other work.
#include "gl-internal.hpp"

using namespace vuk_gl;

gs_stagesurface *device_stagesurface_create(gs_device *device, uint32_t width, uint32_t height,
					    enum gs_color_format color_format)
{
	const FormatInfo *info = format_info(color_format);
	if (!info || info->compressed) {
		blog(LOG_ERROR, "device_stagesurface_create: colour format %d cannot be staged",
		     color_format);
		return nullptr;
	}
	if (!width || !height) {
		blog(LOG_ERROR, "device_stagesurface_create: a %ux%u surface has no pixels", width,
		     height);
		return nullptr;
	}

	gs_stagesurface *surface = make_object<gs_stagesurface>();
	surface->device = device;
	surface->format = color_format;
	surface->width = width;
	surface->height = height;
	surface->linesize = row_bytes(color_format, width);
	glGenBuffers(1, &surface->buffer);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, surface->buffer);
	glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)surface->linesize * height, nullptr,
		     GL_STREAM_READ);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	if (!check_gl("device_stagesurface_create")) {
		gs_stagesurface_destroy(surface);
		return nullptr;
	}
	return surface;
}

void gs_stagesurface_destroy(gs_stagesurface *stagesurf)
{
	if (!stagesurf)
		return;
	if (stagesurf->mapped)
		gs_stagesurface_unmap(stagesurf);
	glDeleteBuffers(1, &stagesurf->buffer);
	delete_object(stagesurf);
}

uint32_t gs_stagesurface_get_width(const gs_stagesurface *stagesurf)
{
	return stagesurf->width;
}

uint32_t gs_stagesurface_get_height(const gs_stagesurface *stagesurf)
{
	return stagesurf->height;
}

enum gs_color_format gs_stagesurface_get_color_format(const gs_stagesurface *stagesurf)
{
	return stagesurf->format;
}

void device_stage_texture(gs_device *, gs_stagesurface *dst, gs_texture *src)
{
	if (!dst || !src) {
		blog(LOG_ERROR, "device_stage_texture: a surface or texture is missing");
		return;
	}
	if (src->type != GS_TEXTURE_2D || src->format != dst->format ||
	    src->width != dst->width || src->height != dst->height) {
		blog(LOG_ERROR,
		     "device_stage_texture: a %ux%u texture of format %d does not fit a %ux%u "
		     "surface of format %d",
		     src->width, src->height, src->format, dst->width, dst->height, dst->format);
		return;
	}
	if (dst->mapped)
		gs_stagesurface_unmap(dst);

	glBindBuffer(GL_PIXEL_PACK_BUFFER, dst->buffer);
	glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
	glBindTexture(GL_TEXTURE_2D, src->id);
	glGetTexImage(GL_TEXTURE_2D, 0, src->info->format, src->info->type, nullptr);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	dst->staged = check_gl("device_stage_texture");
}

bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize)
{
	if (stagesurf->mapped) {
		blog(LOG_ERROR, "gs_stagesurface_map: the surface is mapped already");
		return false;
	}
	if (!stagesurf->staged)
		return false;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, stagesurf->buffer);
	void *mapping =
	    glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
			     (GLsizeiptr)stagesurf->linesize * stagesurf->height, GL_MAP_READ_BIT);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	if (!mapping) {
		check_gl("gs_stagesurface_map");
		return false;
	}
	*data = static_cast<uint8_t *>(mapping);
	*linesize = stagesurf->linesize;
	stagesurf->mapped = true;
	return true;
}

void gs_stagesurface_unmap(gs_stagesurface *stagesurf)
{
	if (!stagesurf->mapped)
		return;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, stagesurf->buffer);
	glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	stagesurf->mapped = false;
}
