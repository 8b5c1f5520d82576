// Render targets whose pixels the CPU reads where the renderer drew them, on a renderer that draws
// on the CPU and takes its storage from memory the process maps as well.
#pragma once

#include "graphics/graphics.h"

#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

struct gs_device;
struct gs_texture;

namespace vuk_gl {

typedef void(APIENTRYP CreateMemoryObjects)(GLsizei count, GLuint *objects);
typedef void(APIENTRYP DeleteMemoryObjects)(GLsizei count, const GLuint *objects);
typedef void(APIENTRYP ImportMemoryFd)(GLuint memory, GLuint64 size, GLenum handle_type, GLint fd);
typedef void(APIENTRYP TexStorageMem2D)(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width,
					GLsizei height, GLuint memory, GLuint64 offset);

struct CpuReadableTextures {
	// Every texture row starts on a multiple of it; 0 where no texture can be made this way.
	uint32_t row_alignment = 0;
	CreateMemoryObjects create_memory_objects = nullptr;
	DeleteMemoryObjects delete_memory_objects = nullptr;
	ImportMemoryFd import_memory_fd = nullptr;
	TexStorageMem2D tex_storage_mem_2d = nullptr;
};

struct CpuReadableStorage {
	GLuint memory_object = 0;
	void *mapping = nullptr;
	size_t mapping_size = 0;
	const uint8_t *pixels = nullptr;
	uint32_t linesize = 0;
};

// Finds out, once the device's context is current, whether its renderer can keep render targets in
// shared memory, and says which way they will be read.
void probe_cpu_readable_textures(gs_device *device);
// Gives a new 2D texture of one level storage the CPU reads; false, with the texture unchanged,
// where the device cannot.
bool make_cpu_readable_storage(gs_texture *tex);
void release_cpu_readable_storage(gs_texture *tex);

} // namespace vuk_gl
