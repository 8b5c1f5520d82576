// Render targets the CPU reads where the renderer drew them. GL hands a texture's pixels out only
// through a copy, even from llvmpipe, which draws on the CPU into memory of its own; but llvmpipe
// also takes a texture's storage from an imported memory object, whose memory the process maps as
// well. It imports only memory in the form it exports it in: a memfd that starts with the
// allocation's size, the offset of its data and the first 16 bytes of the SHA-1 of its driver
// id ("llvmpipe" in a release build), with the offset again just before the data, and its rows
// are linear. A probe at the start checks all of that on the renderer at hand; any other renderer,
// or one that refuses the memory, keeps its own storage and is read back by copies.
#include "gl-internal.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

using namespace vuk_gl;

namespace {

constexpr GLenum handle_type_opaque_fd = 0x9586;

// The head of the memfd: the allocation's size, then the data's offset, then the driver's tag.
struct memory_header {
	size_t size;
	size_t offset;
	uint8_t tag[16];
};
constexpr uint8_t llvmpipe_tag[16] = {0x6c, 0xb9, 0xee, 0x07, 0x4a, 0x0b, 0xad, 0x7b,
				      0x01, 0x2e, 0x1b, 0xe9, 0x69, 0x7e, 0x53, 0x0f};
// The data starts a page in: the header and the offset before the data fit in it, and the rows
// start page-aligned.
constexpr size_t data_offset = 4096;
// Rows and columns of texels are stored in groups of four.
constexpr uint32_t texel_block = 4;

uint32_t round_up(uint32_t value, uint32_t multiple)
{
	return (value + multiple - 1) / multiple * multiple;
}

uint32_t storage_linesize(const CpuReadableTextures &readable, gs_color_format format, uint32_t width)
{
	return round_up(row_bytes(format, round_up(width, texel_block)), readable.row_alignment);
}

struct shared_memory {
	int fd = -1;
	void *mapping = MAP_FAILED;
	size_t size = 0;
};

// Memory for `bytes` of data in the form llvmpipe imports; its fd is the caller's to hand over.
shared_memory make_shared_memory(size_t bytes)
{
	shared_memory memory;
	memory.size = data_offset + bytes;
	memory.fd = memfd_create("vuk render target", MFD_CLOEXEC);
	if (memory.fd < 0)
		return memory;
	if (ftruncate(memory.fd, static_cast<off_t>(memory.size)) == 0)
		memory.mapping = mmap(nullptr, memory.size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
	if (memory.mapping == MAP_FAILED) {
		close(memory.fd);
		memory.fd = -1;
		return memory;
	}
	memory_header header = {memory.size, data_offset, {}};
	memcpy(header.tag, llvmpipe_tag, sizeof(header.tag));
	auto *start = static_cast<uint8_t *>(memory.mapping);
	memcpy(start, &header, sizeof(header));
	memcpy(start + data_offset - sizeof(size_t), &data_offset, sizeof(size_t));
	return memory;
}

// A texture of the bound name given the memory's storage; the memory object, or 0 after the
// renderer refused it. The fd is the renderer's from here on, taken or not. Errors raised before
// are logged under `function`, so that only the renderer's answer to the import decides.
GLuint store_in_shared_memory(const CpuReadableTextures &readable, const shared_memory &memory, GLenum internal_format,
			      uint32_t width, uint32_t height, const char *function)
{
	check_gl(function);
	GLuint object = 0;
	readable.create_memory_objects(1, &object);
	readable.import_memory_fd(object, memory.size, handle_type_opaque_fd, memory.fd);
	readable.tex_storage_mem_2d(GL_TEXTURE_2D, 1, internal_format, (GLsizei)width, (GLsizei)height, object, 0);
	if (glGetError() == GL_NO_ERROR)
		return object;
	while (glGetError() != GL_NO_ERROR) {
	}
	readable.delete_memory_objects(1, &object);
	return 0;
}

bool load_entry_points(CpuReadableTextures &readable)
{
	readable.create_memory_objects =
		reinterpret_cast<CreateMemoryObjects>(eglGetProcAddress("glCreateMemoryObjectsEXT"));
	readable.delete_memory_objects =
		reinterpret_cast<DeleteMemoryObjects>(eglGetProcAddress("glDeleteMemoryObjectsEXT"));
	readable.import_memory_fd = reinterpret_cast<ImportMemoryFd>(eglGetProcAddress("glImportMemoryFdEXT"));
	readable.tex_storage_mem_2d = reinterpret_cast<TexStorageMem2D>(eglGetProcAddress("glTexStorageMem2DEXT"));
	return readable.create_memory_objects && readable.delete_memory_objects && readable.import_memory_fd &&
	       readable.tex_storage_mem_2d;
}

// Uploads two rows of one texel each and finds where the second starts: the rows' alignment,
// where a texel block's row is no more than it. 0 where the memory did not receive them.
uint32_t probe_row_alignment(const CpuReadableTextures &readable)
{
	constexpr size_t room = 4096;
	const shared_memory memory = make_shared_memory(room);
	if (memory.fd < 0)
		return 0;
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glActiveTexture(GL_TEXTURE0 + GS_MAX_TEXTURE_UNITS);
	glBindTexture(GL_TEXTURE_2D, texture);
	const GLuint object = store_in_shared_memory(readable, memory, GL_RGBA8, 1, 2, "probe_cpu_readable_textures");
	uint32_t alignment = 0;
	if (object) {
		const uint8_t rows[2][4] = {{0x11, 0x22, 0x33, 0x44}, {0xa5, 0x5a, 0xc3, 0x3c}};
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, rows);
		glFinish();
		const uint8_t *data = static_cast<const uint8_t *>(memory.mapping) + data_offset;
		const uint32_t block_row = texel_block * 4;
		if (memcmp(data, rows[0], 4) == 0)
			for (uint32_t offset = block_row; offset <= room / texel_block && !alignment; offset *= 2)
				if (memcmp(data + offset, rows[1], 4) == 0)
					alignment = offset;
	}
	glDeleteTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
	if (object)
		readable.delete_memory_objects(1, &object);
	munmap(memory.mapping, memory.size);
	return alignment;
}

} // namespace

namespace vuk_gl {

void probe_cpu_readable_textures(gs_device *device)
{
	const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
	if (!renderer || !std::string_view(renderer).starts_with("llvmpipe"))
		return;
	CpuReadableTextures readable;
	if (has_gl_extension("GL_EXT_memory_object_fd") && load_entry_points(readable))
		readable.row_alignment = probe_row_alignment(readable);
	if (!readable.row_alignment) {
		blog(LOG_INFO, "OpenGL: the software renderer keeps render targets in its own memory; the "
			       "CPU reads them through copies");
		return;
	}
	device->cpu_readable = readable;
	blog(LOG_INFO, "OpenGL: the software renderer draws render targets the CPU reads into shared memory");
}

bool make_cpu_readable_storage(gs_texture *tex)
{
	const CpuReadableTextures &readable = tex->device->cpu_readable;
	// Only where the storage holds the format's own bytes: a blue-first picture is kept red first.
	const bool own_bytes = tex->info->format == GL_RGBA && tex->info->type == GL_UNSIGNED_BYTE;
	if (!readable.row_alignment || tex->type != GS_TEXTURE_2D || tex->levels != 1 || !own_bytes)
		return false;
	const uint32_t linesize = storage_linesize(readable, tex->format, tex->width);
	const shared_memory memory = make_shared_memory((size_t)linesize * round_up(tex->height, texel_block));
	if (memory.fd < 0)
		return false;
	const GLuint object = store_in_shared_memory(readable, memory, tex->info->internal_format, tex->width,
						     tex->height, "gs_texture_create");
	if (!object) {
		munmap(memory.mapping, memory.size);
		return false;
	}
	CpuReadableStorage &storage = tex->cpu_storage;
	storage.memory_object = object;
	storage.mapping = memory.mapping;
	storage.mapping_size = memory.size;
	storage.pixels = static_cast<const uint8_t *>(memory.mapping) + data_offset;
	storage.linesize = linesize;
	return true;
}

void release_cpu_readable_storage(gs_texture *tex)
{
	CpuReadableStorage &storage = tex->cpu_storage;
	if (!storage.mapping)
		return;
	// Draws still queued may read or write the memory until they have run.
	glFinish();
	tex->device->cpu_readable.delete_memory_objects(1, &storage.memory_object);
	munmap(storage.mapping, storage.mapping_size);
	storage = {};
}

} // namespace vuk_gl

bool gs_texture_read_drawn(gs_texture *tex, const uint8_t **data, uint32_t *linesize)
{
	const CpuReadableStorage &storage = tex->cpu_storage;
	if (!storage.pixels)
		return false;
	GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	if (!drawn) {
		check_gl(__func__);
		return false;
	}
	wait_for_fence(drawn, __func__);
	glDeleteSync(drawn);
	*data = storage.pixels;
	*linesize = storage.linesize;
	return true;
}
