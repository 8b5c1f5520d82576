// Textures: 2D, cube and volume storage in every colour format, uploads, and the write mapping of
// dynamic textures through a pixel-unpack buffer.
#include "gl-internal.hpp"

#include <algorithm>

using namespace vuk_gl;

namespace {

// Creation and uploads bind here, so the units that shaders sample stay as the device left them.
constexpr GLenum scratch_unit = GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS;

// Halves the largest side until it reaches 1. For 640x360 the sizes run 640, 320, 160, 80, 40, 20,
// 10, 5, 2, 1, which makes 10 levels.
uint32_t full_chain(uint32_t width, uint32_t height, uint32_t depth)
{
	uint32_t size = std::max({width, height, depth});
	uint32_t levels = 1;
	while (size > 1) {
		size >>= 1;
		levels++;
	}
	return levels;
}

// The shorter side runs out first, so it is held at 1: at level 9 a 640x360 texture is 1x1,
// although 360 >> 9 is 0.
uint32_t level_size(uint32_t size, uint32_t level)
{
	return std::max(1u, size >> level);
}

void bind_scratch(const gs_texture *tex)
{
	glActiveTexture(scratch_unit);
	glBindTexture(tex->target, tex->id);
}

// Expects the scratch unit to be active still, as bind_scratch left it. Unit 0 is active
// afterwards, the state that the other functions here also restore.
void unbind_scratch(const gs_texture *tex)
{
	glBindTexture(tex->target, 0);
	glActiveTexture(GL_TEXTURE0);
}

// Null pixels reserve storage without filling it. No pixel-unpack buffer may be bound here, since
// GL would then read the pointer as an offset into that buffer; settle_upload, gs_texture_map and
// gs_texture_unmap therefore all bind 0 when they are done.
void upload_2d(const gs_texture *tex, GLenum target, uint32_t level, const uint8_t *pixels)
{
	const FormatInfo *info = tex->info;
	const uint32_t w = level_size(tex->width, level);
	const uint32_t h = level_size(tex->height, level);
	// Compressed data needs its exact byte count. With no data to pass, glTexImage2D reserves the
	// same internal format, and its format and type arguments merely have to be a valid pair.
	if (info->compressed) {
		const GLsizei bytes = (GLsizei)image_bytes(tex->format, w, h);
		if (pixels)
			glCompressedTexImage2D(target, (GLint)level, info->internal_format, (GLsizei)w, (GLsizei)h, 0,
					       bytes, pixels);
		else
			glTexImage2D(target, (GLint)level, info->internal_format, (GLsizei)w, (GLsizei)h, 0, GL_RGBA,
				     GL_UNSIGNED_BYTE, nullptr);
		return;
	}
	glTexImage2D(target, (GLint)level, info->internal_format, (GLsizei)w, (GLsizei)h, 0, info->format, info->type,
		     pixels);
}

void upload_3d(const gs_texture *tex, uint32_t level, const uint8_t *pixels)
{
	const FormatInfo *info = tex->info;
	const uint32_t w = level_size(tex->width, level);
	const uint32_t h = level_size(tex->height, level);
	const uint32_t d = level_size(tex->depth, level);
	if (info->compressed && pixels) {
		// Each slice is compressed as a 2D image of its own, so the total is one slice's bytes
		// times the depth of this level.
		const GLsizei bytes = (GLsizei)(image_bytes(tex->format, w, h) * d);
		glCompressedTexImage3D(GL_TEXTURE_3D, (GLint)level, info->internal_format, (GLsizei)w, (GLsizei)h,
				       (GLsizei)d, 0, bytes, pixels);
		return;
	}
	glTexImage3D(GL_TEXTURE_3D, (GLint)level, info->internal_format, (GLsizei)w, (GLsizei)h, (GLsizei)d, 0,
		     info->compressed ? GL_RGBA : info->format, info->compressed ? GL_UNSIGNED_BYTE : info->type,
		     pixels);
}

// Uploads every face or level the caller gave; with mipmaps built here only level 0 is given.
void upload_levels(gs_texture *tex, const uint8_t **data)
{
	const uint32_t given = tex->build_mipmaps ? 1 : tex->levels;
	const uint32_t faces = tex->type == GS_TEXTURE_CUBE ? 6 : 1;
	for (uint32_t face = 0; face < faces; face++) {
		for (uint32_t level = 0; level < tex->levels; level++) {
			// The caller's array runs face by face, with that face's levels side by side: with 3
			// levels given, face 2, level 1 is entry 2 * 3 + 1 = 7. Levels past the given ones get
			// storage only.
			const uint8_t *pixels = data && level < given ? data[face * given + level] : nullptr;
			if (tex->type == GS_TEXTURE_3D)
				upload_3d(tex, level, pixels);
			else if (tex->type == GS_TEXTURE_CUBE)
				upload_2d(tex, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, pixels);
			else
				upload_2d(tex, GL_TEXTURE_2D, level, pixels);
		}
	}
	// Without data there is no level 0 picture to build the smaller ones from.
	if (tex->build_mipmaps && data)
		glGenerateMipmap(tex->target);
}

gs_texture *create_texture(gs_device *device, const char *function, gs_texture_type type, uint32_t width,
			   uint32_t height, uint32_t depth, enum gs_color_format color_format, uint32_t levels,
			   const uint8_t **data, uint32_t flags)
{
	// Render targets and uploaded textures look their format up separately, so a colour format may
	// be known to one and refused by the other.
	const FormatInfo *info =
		flags & GS_RENDER_TARGET ? format_info(color_format) : uploaded_format_info(color_format);
	if (!info) {
		blog(LOG_ERROR, "%s: colour format %d is not supported", function, color_format);
		return nullptr;
	}
	if (!width || !height || !depth) {
		blog(LOG_ERROR, "%s: a texture of %ux%ux%u has no pixels", function, width, height, depth);
		return nullptr;
	}

	gs_texture *tex = make_object<gs_texture>();
	tex->device = device;
	tex->type = type;
	tex->format = color_format;
	tex->info = info;
	tex->target = type == GS_TEXTURE_3D     ? GL_TEXTURE_3D
		      : type == GS_TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP
						: GL_TEXTURE_2D;
	tex->width = width;
	tex->height = height;
	tex->depth = depth;
	tex->render_target = (flags & GS_RENDER_TARGET) != 0;
	tex->dynamic = (flags & GS_DYNAMIC) != 0;
	tex->build_mipmaps = (flags & GS_BUILD_MIPMAPS) != 0;
	// Depth counts for volumes alone, as they are the one kind whose depth shrinks from level to
	// level.
	const uint32_t chain = full_chain(width, height, type == GS_TEXTURE_3D ? depth : 1);
	// When mipmaps are built, 0 or 1 asks for the whole chain: 640x360 gets 10 levels, a request
	// for 4 gets 4 and one for 20 gets 10. Otherwise 0 means a single level, and larger requests
	// are cut to the chain in the same way.
	if (tex->build_mipmaps)
		tex->levels = levels <= 1 ? chain : std::min(levels, chain);
	else
		tex->levels = levels == 0 ? 1 : std::min(levels, chain);

	glGenTextures(1, &tex->id);
	bind_scratch(tex);
	glTexParameteri(tex->target, GL_TEXTURE_BASE_LEVEL, 0);
	// GL otherwise expects a chain down to 1x1 and treats a texture with fewer levels as
	// incomplete when a mipmapping filter samples it.
	glTexParameteri(tex->target, GL_TEXTURE_MAX_LEVEL, (GLint)tex->levels - 1);
	glTexParameteriv(tex->target, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
	// Readable storage is tried just for render targets that start without data. If it cannot be
	// made, the texture falls back to ordinary storage through upload_levels.
	const bool cpu_readable = (flags & GS_CPU_READABLE) && tex->render_target && !data;
	if (!cpu_readable || !make_cpu_readable_storage(tex))
		upload_levels(tex, data);
	unbind_scratch(tex);

	// GL reports failed allocations through its error state, so the check comes after all calls.
	// The half-made texture already has its device and id, which gs_texture_destroy needs.
	if (!check_gl(function)) {
		gs_texture_destroy(tex);
		return nullptr;
	}
	return tex;
}

} // namespace

// Moves a picture written through gs_texture_map from the buffer into level 0. It has to run
// before the texture is sampled or its id handed out, and it costs nothing when no picture is
// waiting. Mapping is limited to 2D textures, which is why the target is fixed.
void vuk_gl::settle_upload(gs_texture *tex)
{
	if (!tex->upload_pending)
		return;
	tex->upload_pending = false;
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, tex->upload_buffer);
	bind_scratch(tex);
	// With an unpack buffer bound, the null pointer is offset 0 into that buffer, so the pixels
	// come from there.
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)tex->width, (GLsizei)tex->height, tex->info->format,
			tex->info->type, nullptr);
	if (tex->build_mipmaps)
		glGenerateMipmap(GL_TEXTURE_2D);
	unbind_scratch(tex);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

gs_texture *device_texture_create(gs_device *device, uint32_t width, uint32_t height, enum gs_color_format color_format,
				  uint32_t levels, const uint8_t **data, uint32_t flags)
{
	return create_texture(device, "device_texture_create", GS_TEXTURE_2D, width, height, 1, color_format, levels,
			      data, flags);
}

gs_cubetexture *device_cubetexture_create(gs_device *device, uint32_t size, enum gs_color_format color_format,
					  uint32_t levels, const uint8_t **data, uint32_t flags)
{
	return create_texture(device, "device_cubetexture_create", GS_TEXTURE_CUBE, size, size, 1, color_format, levels,
			      data, flags);
}

gs_voltexture *device_voltexture_create(gs_device *device, uint32_t width, uint32_t height, uint32_t depth,
					enum gs_color_format color_format, uint32_t levels, const uint8_t **data,
					uint32_t flags)
{
	return create_texture(device, "device_voltexture_create", GS_TEXTURE_3D, width, height, depth, color_format,
			      levels, data, flags);
}

enum gs_texture_type device_get_texture_type(const gs_texture *texture)
{
	return texture->type;
}

void gs_texture_destroy(gs_texture *tex)
{
	if (!tex)
		return;
	// The device may still hold this texture, for instance in a texture unit, so it is told before
	// the memory goes.
	forget_texture(tex->device, tex);
	// The two planes point at each other; clearing the survivor's link keeps it from reaching into
	// freed memory, whichever plane is destroyed first.
	if (tex->chroma_plane)
		tex->chroma_plane->luma_plane = nullptr;
	if (tex->luma_plane)
		tex->luma_plane->chroma_plane = nullptr;
	if (tex->upload_buffer)
		glDeleteBuffers(1, &tex->upload_buffer);
	glDeleteTextures(1, &tex->id);
	release_cpu_readable_storage(tex);
	delete_object(tex);
}

uint32_t gs_texture_get_width(const gs_texture *tex)
{
	return tex->width;
}

uint32_t gs_texture_get_height(const gs_texture *tex)
{
	return tex->height;
}

enum gs_color_format gs_texture_get_color_format(const gs_texture *tex)
{
	return tex->format;
}

// Hands out write-only memory whose old contents are undefined, so the caller must fill the whole
// picture, stepping linesize bytes per row. The pointer is valid until gs_texture_unmap. On
// failure neither output is written.
bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize)
{
	if (tex->type != GS_TEXTURE_2D || !tex->dynamic || tex->info->compressed) {
		blog(LOG_ERROR, "%s: only dynamic 2D textures can be mapped", __func__);
		return false;
	}
	if (tex->mapped) {
		blog(LOG_ERROR, "%s: the texture is mapped already", __func__);
		return false;
	}

	const GLsizeiptr size = (GLsizeiptr)image_bytes(tex->format, tex->width, tex->height);
	// The picture about to be written replaces the one still waiting in the buffer.
	tex->upload_pending = false;
	const bool made = !tex->upload_buffer;
	if (made)
		glGenBuffers(1, &tex->upload_buffer);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, tex->upload_buffer);
	// The store is made once: invalidating it lets the driver give a fresh one where the previous
	// upload still reads it, so the writer never waits, and reuse it where none does, where a new
	// store would be cleared first (a pass over every byte on a software renderer).
	if (made)
		glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
	void *mapping =
		glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
	// The mapping outlives the binding. Unbinding keeps uploads made in the meantime from taking
	// their pixels from this buffer.
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	if (!mapping) {
		check_gl(__func__);
		return false;
	}
	*ptr = static_cast<uint8_t *>(mapping);
	*linesize = row_bytes(tex->format, tex->width);
	tex->mapped = true;
	return true;
}

void gs_texture_unmap(gs_texture *tex)
{
	if (!tex->mapped)
		return;
	tex->mapped = false;
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, tex->upload_buffer);
	glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	// The transfer itself waits for settle_upload, called when the texture is loaded or its object
	// is asked for. A texture mapped again before that skips the copy of the replaced picture.
	tex->upload_pending = true;
	// Mipmaps are built from the texture itself.
	if (tex->build_mipmaps)
		settle_upload(tex);
	check_gl(__func__);
}

bool gs_texture_is_rect(const gs_texture *)
{
	return false;
}

// The pointer leads into the texture itself and is good only as long as the texture lives. A
// waiting upload is settled first, as outside users of the id would not know of it.
void *gs_texture_get_obj(gs_texture *tex)
{
	settle_upload(tex);
	return &tex->id;
}

void gs_cubetexture_destroy(gs_cubetexture *cubetex)
{
	gs_texture_destroy(cubetex);
}

// Width serves as the size because device_cubetexture_create passes one size for both sides.
uint32_t gs_cubetexture_get_size(const gs_cubetexture *cubetex)
{
	return cubetex->width;
}

enum gs_color_format gs_cubetexture_get_color_format(const gs_cubetexture *cubetex)
{
	return cubetex->format;
}

void gs_voltexture_destroy(gs_voltexture *voltex)
{
	gs_texture_destroy(voltex);
}

uint32_t gs_voltexture_get_width(const gs_voltexture *voltex)
{
	return voltex->width;
}

uint32_t gs_voltexture_get_height(const gs_voltexture *voltex)
{
	return voltex->height;
}

uint32_t gs_voltexture_get_depth(const gs_voltexture *voltex)
{
	return voltex->depth;
}

enum gs_color_format gs_voltexture_get_color_format(const gs_voltexture *voltex)
{
	return voltex->format;
}

void device_load_texture(gs_device *device, gs_texture *tex, int unit)
{
	if (unit < 0 || unit >= GS_MAX_TEXTURE_UNITS)
		return;
	device->textures[unit] = tex;
	// The sRGB choice belongs to the texture that was loaded before, so each load starts again
	// without it.
	device->srgb_units[unit] = false;
	// This must precede glActiveTexture below: settling switches to the scratch unit and ends on
	// unit 0, so the bind would otherwise land on the wrong unit.
	if (tex)
		settle_upload(tex);
	glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
	if (tex) {
		glBindTexture(tex->target, tex->id);
	} else {
		// The kind of the texture last bound here is not looked up, so all three targets are
		// cleared.
		glBindTexture(GL_TEXTURE_2D, 0);
		glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
		glBindTexture(GL_TEXTURE_3D, 0);
	}
	glActiveTexture(GL_TEXTURE0);
}
