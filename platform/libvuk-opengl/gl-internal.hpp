// The back-end's own records behind the core's opaque graphics handles, and the helpers its files
// share.
#pragma once

#include "gl-cpu-readable.hpp"
#include "gl-shm-present.hpp"
#include "gl-translate.hpp"
#include "graphics/device-exports.h"
#include "graphics/effect.h"
#include "graphics/matrix4.h"
#include "util/base.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace vuk_gl {

// How one colour format lives in GL.
struct FormatInfo {
	GLenum internal_format = 0;
	// The core's bytes of a pixel as uploads and reads pass them to and from the storage.
	GLenum format = 0;
	GLenum type = 0;
	uint32_t bits_per_pixel = 0;
	bool compressed = false;
	bool srgb_capable = false; // stored with an sRGB encoding that sampling may decode
	GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// How a texture of the format is stored when it is drawn into: in GL's channel order, where draws
// write what sampling reads.
const FormatInfo *format_info(gs_color_format format);
// How a texture that is never drawn into is stored: its bytes may stay in the order uploads give
// them. Textures of one format whose infos differ hold their channels in different places.
const FormatInfo *uploaded_format_info(gs_color_format format);
uint32_t row_bytes(gs_color_format format, uint32_t width);
uint32_t image_bytes(gs_color_format format, uint32_t width, uint32_t height);

// Logs the GL errors raised since the last check under the name of the call that raised them.
bool check_gl(const char *function);

// The compiler's or linker's message about a shader or program, without trailing line ends.
std::string info_log(GLuint object, bool program);

struct Program;

} // namespace vuk_gl

struct gs_texture {
	gs_device *device = nullptr;
	gs_texture_type type = GS_TEXTURE_2D;
	gs_color_format format = GS_UNKNOWN;
	const vuk_gl::FormatInfo *info = nullptr;
	GLenum target = GL_TEXTURE_2D;
	GLuint id = 0;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t depth = 1;
	uint32_t levels = 1;
	bool render_target = false;
	bool dynamic = false;
	bool build_mipmaps = false;
	GLuint upload_buffer = 0; // pixel-unpack buffer of a mapped dynamic texture
	bool mapped = false;
	// The unpack buffer holds the picture last written, which the texture takes when it is first
	// read: a picture that is only copied goes from the buffer to the copy's target once.
	bool upload_pending = false;
	// The two planes of an NV12 or P010 texture know each other: the luma plane stands for the
	// picture when it is staged or copied, and destroying either plane unlinks the other.
	gs_texture *chroma_plane = nullptr;
	gs_texture *luma_plane = nullptr;
	// A render target asked to be read by the CPU, on a renderer that draws into memory the
	// process maps too (gl-cpu-readable.cpp): its pixels, and what holds them.
	vuk_gl::CpuReadableStorage cpu_storage;
};

struct gs_zstencil {
	gs_device *device = nullptr;
	GLuint renderbuffer = 0;
	GLenum attachment = GL_DEPTH_ATTACHMENT;
	uint32_t width = 0;
	uint32_t height = 0;
};

struct gs_stagesurface {
	gs_device *device = nullptr;
	gs_color_format format = GS_UNKNOWN;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t linesize = 0;
	// A two-plane surface holds the chroma rows (this format, half the size) after the luma rows.
	gs_color_format chroma_format = GS_UNKNOWN;
	size_t size = 0;
	GLuint buffer = 0;       // pixel-pack buffer the copy lands in
	GLsync copied = nullptr; // signals when the last copy into the buffer has finished
	bool staged = false;
	bool mapped = false;
};

struct gs_samplerstate {
	gs_device *device = nullptr;
	struct gs_sampler_info info = {};
	GLuint decoding = 0; // samples sRGB textures as linear values
	GLuint raw = 0;      // samples sRGB textures as stored
	long references = 1; // shaders keep the samplers their text declared
};

struct gs_vertexbuffer {
	gs_device *device = nullptr;
	struct gs_vb_data *data = nullptr;
	bool dynamic = false;
	size_t num = 0;
	GLuint points = 0;
	GLuint normals = 0;
	GLuint tangents = 0;
	GLuint colors = 0;
	std::vector<GLuint> uv_buffers;
	std::vector<size_t> uv_widths;
};

struct gs_indexbuffer {
	gs_device *device = nullptr;
	gs_index_type type = GS_UNSIGNED_SHORT;
	void *indices = nullptr;
	size_t num = 0;
	size_t width = 2;
	bool dynamic = false;
	GLuint buffer = 0;
};

struct gs_timer {
	gs_device *device = nullptr;
	GLuint queries[2] = {};
};

struct gs_timer_range {
	gs_device *device = nullptr;
};

struct gs_swapchain {
	gs_device *device = nullptr;
	EGLSurface surface = EGL_NO_SURFACE;
	uint64_t window = 0;
	uint32_t cx = 0;
	uint32_t cy = 0;
	gs_color_format format = GS_BGRA;
	// On a software renderer, where the server can share memory with us; the surface presents
	// otherwise.
	std::unique_ptr<vuk_gl::shm_presenter> presenter;
};

struct gs_shader_param {
	gs_shader *shader = nullptr;
	std::string name;
	gs_shader_param_type type = GS_SHADER_PARAM_UNKNOWN;
	std::string glsl_name;
	std::string glsl_type;
	uint32_t array_count = 0;
	std::vector<uint8_t> value;
	std::vector<uint8_t> default_value;
	uint64_t version = 0; // bumped whenever the value changes, so programs upload it once
	gs_texture_binding texture = {};
	gs_samplerstate *next_sampler = nullptr;
	gs_samplerstate *declared_sampler = nullptr; // the sampler state the text samples it with
	bool rect = false;
};

struct gs_shader {
	gs_device *device = nullptr;
	gs_shader_type type = GS_SHADER_VERTEX;
	GLuint id = 0;
	std::string glsl;
	std::vector<std::unique_ptr<gs_shader_param>> params;
	gs_shader_param *viewproj = nullptr;
	gs_shader_param *world = nullptr;
	std::vector<vuk_gl::TranslatedInput> inputs;
	std::vector<gs_samplerstate *> samplers; // the sampler states the text declares
};

namespace vuk_gl {

struct Program {
	GLuint id = 0;
	gs_shader *vertex = nullptr;
	gs_shader *pixel = nullptr;
	struct Uniform {
		gs_shader_param *param;
		GLint location;
		uint64_t uploaded;
	};
	std::vector<Uniform> uniforms;
	struct Sampler {
		gs_shader_param *param;
		GLint unit;
	};
	std::vector<Sampler> samplers;
	GLint flip_location = -1;
	float flip = 0.0f;
};

// What the device's own framebuffer object has attached, so unchanged targets cost nothing.
struct Attached {
	GLuint color = 0;
	GLenum color_target = 0;
	GLuint depth = 0;
	GLenum depth_attachment = 0;
};

struct BlendState {
	bool enabled = true;
	gs_blend_type src_color = GS_BLEND_SRCALPHA;
	gs_blend_type dest_color = GS_BLEND_INVSRCALPHA;
	gs_blend_type src_alpha = GS_BLEND_ONE;
	gs_blend_type dest_alpha = GS_BLEND_INVSRCALPHA;
	gs_blend_op_type op = GS_BLEND_OP_ADD;
};

} // namespace vuk_gl

struct gs_device {
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLContext context = EGL_NO_CONTEXT;
	EGLConfig config = nullptr;
	_XDisplay *x_display = nullptr; // our own connection; null on the surfaceless platform
	bool surfaceless = true;
	bool srgb_decode = false; // the sampler can skip decoding of sRGB textures
	bool copy_image = false;
	// Where render targets can live in memory the CPU reads; unset on a renderer that gives none.
	vuk_gl::CpuReadableTextures cpu_readable;

	GLuint vertex_array = 0;
	GLuint draw_framebuffer = 0;
	GLuint read_framebuffer = 0;

	gs_swapchain *swapchain = nullptr;
	gs_texture *render_target = nullptr;
	int render_side = 0;
	gs_zstencil *zstencil = nullptr;
	gs_color_space color_space = GS_CS_SRGB;
	bool framebuffer_dirty = true;
	vuk_gl::Attached attached;
	bool flipped = false; // drawing into a texture: rows run top down

	gs_vertexbuffer *vertex_buffer = nullptr;
	gs_indexbuffer *index_buffer = nullptr;
	gs_shader *vertex_shader = nullptr;
	gs_shader *pixel_shader = nullptr;
	gs_texture *textures[GS_MAX_TEXTURE_UNITS] = {};
	gs_samplerstate *samplers[GS_MAX_TEXTURE_UNITS] = {};
	bool srgb_units[GS_MAX_TEXTURE_UNITS] = {};
	gs_samplerstate *default_sampler = nullptr;

	std::map<std::pair<gs_shader *, gs_shader *>, std::unique_ptr<vuk_gl::Program>> programs;
	vuk_gl::Program *program = nullptr;
	uint32_t enabled_attributes = 0;

	matrix4 projection = {};
	std::vector<matrix4> projection_stack;

	gs_rectangle viewport = {};
	bool scissor = false;
	gs_rectangle scissor_rect = {};
	gs_cull_mode cull_mode = GS_BACK;
	bool framebuffer_srgb = false;
	vuk_gl::BlendState blend;
	bool color_mask[4] = {true, true, true, true};
	bool depth_write = true;
	bool stencil_write = true;

	uint64_t next_version = 1;
};

namespace vuk_gl {

template <typename T> T *make_object()
{
	return std::make_unique<T>().release();
}

template <typename T> void delete_object(T *object)
{
	std::unique_ptr<T> owned(object);
}

// The device state that the framebuffer depends on, applied before drawing, clearing or copying.
void apply_framebuffer(gs_device *device);
void apply_viewport(gs_device *device);
void apply_scissor(gs_device *device);
void apply_cull_mode(gs_device *device);
// What draws into the loaded swap chain bind: the window surface's framebuffer, or the presenter's.
GLuint window_framebuffer(const gs_device *device);

// Forgets a shader's linked programs and unloads it from the device.
void forget_shader_programs(gs_device *device, gs_shader *shader);
// Unbinds an object that is about to be destroyed from every device slot.
void forget_texture(gs_device *device, gs_texture *texture);
// Gives the texture the picture its unpack buffer holds, where that upload is pending: called before
// anything reads the texture or writes into it.
void settle_upload(gs_texture *tex);
void forget_samplerstate(gs_device *device, gs_samplerstate *sampler);

// A staging surface of the format, with room for chroma rows of chroma_format unless that is
// GS_UNKNOWN; null after a logged failure.
gs_stagesurface *create_stagesurface(gs_device *device, const char *function, uint32_t width, uint32_t height,
				     gs_color_format format, gs_color_format chroma_format);

gs_samplerstate *create_samplerstate(gs_device *device, const struct gs_sampler_info *info);
void release_samplerstate(gs_samplerstate *sampler);
GLuint sampler_object(const gs_samplerstate *sampler, bool srgb);

bool has_gl_extension(const char *name);
bool make_current(gs_device *device, EGLSurface surface);

// Waits until the fence signals, flushing what it follows; a second is long for one frame, so the
// wait goes on without a limit but says once, under the function's name, that it is slow.
void wait_for_fence(GLsync fence, const char *function);

// Stores a matrix value the way the setters do, so unchanged values are not uploaded again.
void set_param_matrix(gs_shader_param *param, const matrix4 &matrix);

} // namespace vuk_gl
