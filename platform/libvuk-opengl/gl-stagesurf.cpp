// Staging surfaces: a texture's pixels copied into a pixel-pack buffer behind a fence, mapped for
// reading later so the copy can finish while the CPU does other work; a map before the fence
// signals waits for it. A two-plane texture is staged plane by plane into one buffer, its chroma
// rows after its luma rows.
#include "gl-internal.hpp"

using namespace vuk_gl;

namespace vuk_gl {

// The function name is the caller's, so log lines name the entry point that was used. GS_UNKNOWN
// as the chroma format means a single plane.
gs_stagesurface *create_stagesurface(gs_device *device, const char *function, uint32_t width, uint32_t height,
				     gs_color_format format, gs_color_format chroma_format)
{
	const FormatInfo *info = format_info(format);
	if (!info || info->compressed) {
		blog(LOG_ERROR, "%s: colour format %d cannot be staged", function, format);
		return nullptr;
	}
	if (!width || !height) {
		blog(LOG_ERROR, "%s: a %ux%u surface has no pixels", function, width, height);
		return nullptr;
	}

	gs_stagesurface *surface = make_object<gs_stagesurface>();
	surface->device = device;
	surface->format = format;
	surface->chroma_format = chroma_format;
	surface->width = width;
	surface->height = height;
	surface->linesize = row_bytes(format, width);
	surface->size = (size_t)surface->linesize * height;
	// Chroma is half as wide and half as high, rounded down. With 1920-byte rows in both planes at
	// 1920x1080, luma takes 2073600 bytes and chroma 1920 * 540 = 1036800, so the buffer holds
	// 3110400.
	if (chroma_format != GS_UNKNOWN)
		surface->size += (size_t)row_bytes(chroma_format, width / 2) * (height / 2);
	glGenBuffers(1, &surface->buffer);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, surface->buffer);
	glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)surface->size, nullptr, GL_STREAM_READ);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	if (!check_gl(function)) {
		gs_stagesurface_destroy(surface);
		return nullptr;
	}
	return surface;
}

// Returns once the fence has signalled or the wait itself fails. There is no upper limit on the
// time, and the fence is left for the caller to delete.
void wait_for_fence(GLsync fence, const char *function)
{
	constexpr GLuint64 one_second = 1000000000;
	// The fence may still sit in the unsent command queue, where it could never signal. The first
	// wait flushes it out; later rounds need no further flush, so the flag is dropped.
	GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
	bool reported = false;
	for (;;) {
		const GLenum result = glClientWaitSync(fence, flags, one_second);
		if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED)
			return;
		if (result == GL_WAIT_FAILED) {
			check_gl(function);
			return;
		}
		// Warns on the first timeout only, so a stall of ten seconds gives one line and not ten.
		if (!reported)
			blog(LOG_WARNING, "%s: the renderer is still drawing after a second", function);
		reported = true;
		flags = 0;
	}
}

} // namespace vuk_gl

namespace {

// A staged copy neither scales nor converts, so sizes and formats must match exactly. A 1920x1080
// surface with chroma needs a 960x540 chroma plane; a surface without chroma accepts a two-plane
// texture and takes its luma alone.
bool fits(const gs_stagesurface *dst, const gs_texture *src)
{
	if (src->type != GS_TEXTURE_2D || src->format != dst->format || src->width != dst->width ||
	    src->height != dst->height)
		return false;
	if (dst->chroma_format == GS_UNKNOWN)
		return true;
	const gs_texture *chroma = src->chroma_plane;
	return chroma && chroma->format == dst->chroma_format && chroma->width == dst->width / 2 &&
	       chroma->height == dst->height / 2;
}

// Reads one plane into the bound pixel-pack buffer at the offset.
void read_plane(gs_texture *plane, size_t offset)
{
	settle_upload(plane);
	glBindTexture(GL_TEXTURE_2D, plane->id);
	// While a pixel-pack buffer is bound, GL reads the last argument as a byte offset into that
	// buffer and not as an address.
	glGetTexImage(GL_TEXTURE_2D, 0, plane->info->format, plane->info->type, reinterpret_cast<void *>(offset));
}

void forget_copy(gs_stagesurface *surface)
{
	if (surface->copied)
		glDeleteSync(surface->copied);
	surface->copied = nullptr;
}

// The fence is deleted after the first wait, so mapping the same copy again goes straight on.
void wait_for_copy(gs_stagesurface *surface)
{
	if (!surface->copied)
		return;
	wait_for_fence(surface->copied, "gs_stagesurface_map");
	forget_copy(surface);
}

} // namespace

gs_stagesurface *device_stagesurface_create(gs_device *device, uint32_t width, uint32_t height,
					    enum gs_color_format color_format)
{
	return create_stagesurface(device, __func__, width, height, color_format, GS_UNKNOWN);
}

void gs_stagesurface_destroy(gs_stagesurface *stagesurf)
{
	if (!stagesurf)
		return;
	if (stagesurf->mapped)
		gs_stagesurface_unmap(stagesurf);
	forget_copy(stagesurf);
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
		blog(LOG_ERROR, "%s: a surface or texture is missing", __func__);
		return;
	}
	if (!fits(dst, src)) {
		blog(LOG_ERROR, "%s: a %ux%u texture of format %d does not fit a %ux%u surface of format %d", __func__,
		     src->width, src->height, src->format, dst->width, dst->height, dst->format);
		return;
	}
	// GL refuses to write into a mapped buffer, so a mapping left open is closed here; the pointer
	// given out for it is no longer valid.
	if (dst->mapped)
		gs_stagesurface_unmap(dst);

	glBindBuffer(GL_PIXEL_PACK_BUFFER, dst->buffer);
	// The unit just past the first GS_MAX_TEXTURE_UNITS is used for the reads, which leaves the
	// textures bound on those units in place.
	glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
	read_plane(src, 0);
	// Chroma starts where luma ends, at linesize * height, the same sum that sized the buffer.
	if (dst->chroma_format != GS_UNKNOWN)
		read_plane(src->chroma_plane, (size_t)dst->linesize * dst->height);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	// Commands finish in order, so the new fence also covers any earlier copy and the old one can
	// go.
	forget_copy(dst);
	// A failed copy leaves staged false and sets no fence; gs_stagesurface_map then returns false
	// instead of showing stale pixels.
	dst->staged = check_gl(__func__);
	if (dst->staged)
		dst->copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// Writes data and linesize only when it returns true. The chroma rows, if staged, follow in the
// same mapping at data + linesize * height. The staged mark stays set, so one copy can be mapped,
// unmapped and mapped again.
bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize)
{
	if (stagesurf->mapped) {
		blog(LOG_ERROR, "%s: the surface is mapped already", __func__);
		return false;
	}
	if (!stagesurf->staged)
		return false;
	wait_for_copy(stagesurf);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, stagesurf->buffer);
	void *mapping = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, (GLsizeiptr)stagesurf->size, GL_MAP_READ_BIT);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	if (!mapping) {
		check_gl(__func__);
		return false;
	}
	*data = static_cast<uint8_t *>(mapping);
	*linesize = stagesurf->linesize;
	stagesurf->mapped = true;
	return true;
}

// Does nothing on a surface that is not mapped. The pointer from gs_stagesurface_map must not be
// used after this.
void gs_stagesurface_unmap(gs_stagesurface *stagesurf)
{
	if (!stagesurf->mapped)
		return;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, stagesurf->buffer);
	glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	stagesurf->mapped = false;
}
