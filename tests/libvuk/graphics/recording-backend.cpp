// A graphics back-end module for tests: it exports the back-end names, records every call with its
// arguments, hands out fake handles and keeps just enough device state to answer the core's
// questions. Built in variants: RECORDING_LACKS_REQUIRED drops three required names,
// RECORDING_LACKS_OPTIONAL drops every optional one, RECORDING_DEVICE_FAILS makes device creation
// fail with -3.
#include "recording-backend.hpp"

#include "graphics/device-exports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

using recording::FakeObject;

namespace {

// The one state shared by every exported function below. Tests reach it through
// recording_backend() to set the answers and to read the log.
recording::Backend state;

// Fallback for handles and other pointers without an overload of their own, such as the const
// uint8_t ** of the texture creators. A pointer converts to const void * in preference to bool, so
// it does not end up printed as true.
std::string text(const void *handle)
{
	return state.label(handle);
}

// The quotes keep a null string apart from a string that spells null.
std::string text(const char *string)
{
	return string ? "\"" + std::string(string) + "\"" : "null";
}

// As a non-template this wins over the integral template below for bool, so flags are logged as
// words and not as 1 or 0.
std::string text(bool value)
{
	return value ? "true" : "false";
}

// Enums are logged by their numeric value. Narrow integers such as the uint8_t stencil value are
// promoted to int by std::to_string, so they print as numbers and not as characters.
template <typename T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) std::string text(T value)
{
	if constexpr (std::is_enum_v<T>)
		return std::to_string(static_cast<long long>(value));
	else
		return std::to_string(value);
}

// %g drops trailing zeros and keeps six significant digits: 1.0 is logged as 1, 0.5 as 0.5 and
// 1234567.0 as 1.23457e+06. Expected log strings have to use this form.
std::string text(double value)
{
	char buffer[64];
	snprintf(buffer, sizeof(buffer), "%g", value);
	return buffer;
}

// Widening 0.1f to double exposes extra digits, but the six digits of %g still give 0.1.
std::string text(float value)
{
	return text(double(value));
}

// Reads four floats, so the pointer must be null or refer to at least four. Spaces separate the
// components, which leaves the comma to separate arguments: [1 0 0 0.5] is one argument.
std::string text(const float *color)
{
	if (!color)
		return "null";
	return "[" + text(color[0]) + " " + text(color[1]) + " " + text(color[2]) + " " + text(color[3]) + "]";
}

// Uses the float form, so a vec4 colour and a float[4] colour look the same in the log.
std::string text(const vec4 *color)
{
	return color ? text(color->ptr) : "null";
}

std::string text(const gs_rectangle *rect)
{
	if (!rect)
		return "null";
	return "{" + text(rect->x) + " " + text(rect->y) + " " + text(rect->width) + " " + text(rect->height) + "}";
}

// Dereferences data without a null test, so a swap chain has to be created with real init data.
// The two formats appear as enum numbers.
std::string text(const gs_init_data *data)
{
	return "{window " + std::to_string(data->window.id) + ", " + text(data->cx) + "x" + text(data->cy) +
	       ", backbuffers " + text(data->num_backbuffers) + ", format " + text(data->format) + ", zs " +
	       text(data->zsformat) + ", adapter " + text(data->adapter) + "}";
}

// Only the filter is logged; samplers that differ in other settings give the same text. The info
// must not be null.
std::string text(const gs_sampler_info *info)
{
	return "{filter " + text(info->filter) + "}";
}

// Only the vertex count is logged. The vertices themselves are captured by snapshot() when the
// buffer is flushed.
std::string text(const gs_vb_data *data)
{
	return data ? "vb_data(" + std::to_string(data->num) + ")" : "null";
}

// Appends one call with its arguments joined by a comma and a space; the comma fold runs left to
// right, so they keep their order. A new text() overload must be declared above this template. One
// declared below would not be found, and a pointer would quietly fall back to the const void *
// form.
template <typename... Args> void record(const char *name, const Args &...args)
{
	// Leaving before any formatting means that a paused log neither grows nor looks up labels.
	if (!state.recording)
		return;
	std::string joined;
	((joined += (joined.empty() ? "" : ", ") + text(args)), ...);
	state.calls.push_back({name, joined});
}

// Finds the fake object behind a handle. Callers test the result for null and then answer with a
// default, so an unknown handle does not crash a getter.
FakeObject *object(const void *handle)
{
	return state.find(handle);
}

// The handle is the address of the fake object under another pointer type. It serves only as an
// identity and must not be dereferenced as a Handle.
template <typename Handle> Handle *make(const char *kind)
{
	return reinterpret_cast<Handle *>(state.make(kind));
}

// Shared by every function here that creates a texture, so the failure switches in the state apply
// to all of them alike. It logs nothing itself; the exported caller has already recorded the call.
gs_texture *make_texture(const char *kind, gs_texture_type type, uint32_t width, uint32_t height, uint32_t depth,
			 gs_color_format format, uint32_t levels, const uint8_t **data, uint32_t flags)
{
	// Zero creations left means failure, a positive number is a countdown and a negative one sets
	// no limit. With 2 left, two textures succeed and the third comes back null. The
	// fail_texture_create switch fails without using up the count.
	if (state.fail_texture_create || state.texture_creates_left == 0)
		return nullptr;
	if (state.texture_creates_left > 0)
		state.texture_creates_left--;

	FakeObject *texture = state.make(kind);
	texture->texture_type = type;
	texture->width = width;
	texture->height = height;
	texture->depth = depth;
	texture->format = format;
	texture->levels = levels;
	texture->flags = flags;
	// Only the presence of initial data is kept; the pixels are not copied from it.
	texture->had_data = data != nullptr;
	// Taken at creation, so changing the switch later affects only textures made after that.
	texture->is_rect = state.next_texture_is_rect;
	// Without an override a row takes 4 bytes per pixel whatever the format is, so a texture 16
	// pixels wide has a line size of 64. An override lets a test imitate padded rows.
	texture->linesize = state.map_linesize ? state.map_linesize : width * 4;
	// Zero-filled storage for one image of width by height. Depth, mip levels and cube faces add
	// nothing to it.
	texture->pixels.assign(size_t(texture->linesize) * height, 0);
	return reinterpret_cast<gs_texture *>(texture);
}

// Copies the vertex arrays as they are at the flush, so a test can still inspect them after the
// caller has reused or freed its data. The data pointer must not be null, though the arrays inside
// it may be.
void snapshot(FakeObject *buffer, const gs_vb_data *data)
{
	buffer->flushed_num = data->num;
	// A null array gives an empty range and therefore an empty copy.
	buffer->flushed_points.assign(data->points, data->points + (data->points ? data->num : 0));
	buffer->flushed_colors.assign(data->colors, data->colors + (data->colors ? data->num : 0));
	// Cleared first because the block below may be skipped, and coordinates from an earlier flush
	// would otherwise remain.
	buffer->flushed_uvs.clear();
	// Only the first texture coordinate array is captured, and it is read as vec2, so it must hold
	// at least num elements of that type.
	if (data->num_tex && data->tvarray[0].array) {
		const vec2 *uvs = static_cast<const vec2 *>(data->tvarray[0].array);
		buffer->flushed_uvs.assign(uvs, uvs + data->num);
	}
}

} // namespace

extern "C" {

// Returns the address of static storage in this module. The pointer belongs to the module and must
// not be freed or used after the module is unloaded.
recording::Backend *recording_backend(void)
{
	return &state;
}

const char *device_get_name(void)
{
	record("device_get_name");
	return "Recording";
}

int device_get_type(void)
{
	record("device_get_type");
	return state.device_type;
}

const char *device_preprocessor_name(void)
{
	record("device_preprocessor_name");
	return "_RECORDING";
}

// The call is logged in both variants, so a failed creation still shows up in the log. On failure
// the output handle is left as it was.
int device_create(gs_device **device, uint32_t adapter)
{
	record("device_create", adapter);
#ifdef RECORDING_DEVICE_FAILS
	(void)device;
	return -3;
#else
	*device = make<gs_device>("device");
	return 0;
#endif
}

// Logged before the object is destroyed, because the log asks the state for the label of the
// handle. The other destroy functions keep the same order.
void device_destroy(gs_device *device)
{
	record("device_destroy", device);
	state.destroy(device);
}

// Entering and leaving are only logged. Nesting is not checked here, so a test has to compare the
// pairs in the log.
void device_enter_context(gs_device *device)
{
	record("device_enter_context", device);
}

void device_leave_context(gs_device *device)
{
	record("device_leave_context", device);
}

// Returns the device handle itself, which lets a test recognise the pointer.
void *device_get_device_obj(gs_device *device)
{
	record("device_get_device_obj", device);
	return device;
}

// The size and format in data go into the log only; the swap chain object does not keep them.
gs_swapchain *device_swapchain_create(gs_device *device, const gs_init_data *data)
{
	record("device_swapchain_create", device, data);
	return make<gs_swapchain>("swapchain");
}

// Does not change the size in the state, so the size getters go on reporting state.width and
// state.height.
void device_resize(gs_device *device, uint32_t cx, uint32_t cy)
{
	record("device_resize", device, cx, cy);
}

// Answers with the value stored by the last device_set_render_target_with_color_space() call or
// put into the state by the test.
gs_color_space device_get_color_space(gs_device *device)
{
	record("device_get_color_space", device);
	return state.color_space;
}

void device_update_color_space(gs_device *device)
{
	record("device_update_color_space", device);
}

// Both output pointers are written without a test, so neither may be null. They are not part of
// the logged arguments.
void device_get_size(const gs_device *device, uint32_t *cx, uint32_t *cy)
{
	record("device_get_size", device);
	*cx = state.width;
	*cy = state.height;
}

uint32_t device_get_width(const gs_device *device)
{
	record("device_get_width", device);
	return state.width;
}

uint32_t device_get_height(const gs_device *device)
{
	record("device_get_height", device);
	return state.height;
}

gs_texture *device_texture_create(gs_device *device, uint32_t width, uint32_t height, gs_color_format color_format,
				  uint32_t levels, const uint8_t **data, uint32_t flags)
{
	record("device_texture_create", device, width, height, color_format, levels, data, flags);
	return make_texture("texture", GS_TEXTURE_2D, width, height, 1, color_format, levels, data, flags);
}

// The edge length is stored as both width and height, and gs_cubetexture_get_size() reads it back
// from the width.
gs_cubetexture *device_cubetexture_create(gs_device *device, uint32_t size, gs_color_format color_format,
					  uint32_t levels, const uint8_t **data, uint32_t flags)
{
	record("device_cubetexture_create", device, size, color_format, levels, data, flags);
	return make_texture("cubetexture", GS_TEXTURE_CUBE, size, size, 1, color_format, levels, data, flags);
}

// The depth is kept for gs_voltexture_get_depth(), but the pixel storage covers a single slice.
gs_voltexture *device_voltexture_create(gs_device *device, uint32_t width, uint32_t height, uint32_t depth,
					gs_color_format color_format, uint32_t levels, const uint8_t **data,
					uint32_t flags)
{
	record("device_voltexture_create", device, width, height, depth, color_format, levels, data, flags);
	return make_texture("voltexture", GS_TEXTURE_3D, width, height, depth, color_format, levels, data, flags);
}

gs_zstencil *device_zstencil_create(gs_device *device, uint32_t width, uint32_t height, gs_zstencil_format format)
{
	record("device_zstencil_create", device, width, height, format);
	// Checked after the call is recorded, so the failed attempt is visible in the log.
	if (state.fail_zstencil_create)
		return nullptr;
	return make<gs_zstencil>("zstencil");
}

// Builds the object directly and not through make_texture(), so the texture failure switches and
// the line size override do not apply. Rows take 4 bytes per pixel for every format.
gs_stagesurface *device_stagesurface_create(gs_device *device, uint32_t width, uint32_t height,
					    gs_color_format color_format)
{
	record("device_stagesurface_create", device, width, height, color_format);
	FakeObject *surface = state.make("stagesurface");
	surface->width = width;
	surface->height = height;
	surface->format = color_format;
	surface->linesize = width * 4;
	surface->pixels.assign(size_t(surface->linesize) * height, 0);
	return reinterpret_cast<gs_stagesurface *>(surface);
}

gs_samplerstate *device_samplerstate_create(gs_device *device, const gs_sampler_info *info)
{
	record("device_samplerstate_create", device, info);
	return make<gs_samplerstate>("sampler");
}

// Nothing is compiled: any source yields a shader, and error_string is logged but not written.
// Vertex and pixel shaders share one kind of label.
gs_shader *device_vertexshader_create(gs_device *device, const char *shader, const char *file, char **error_string)
{
	record("device_vertexshader_create", device, shader, file, error_string);
	return make<gs_shader>("shader");
}

gs_shader *device_pixelshader_create(gs_device *device, const char *shader, const char *file, char **error_string)
{
	record("device_pixelshader_create", device, shader, file, error_string);
	return make<gs_shader>("shader");
}

// Keeps the pointer to the caller's data without copying it. That lets gs_vertexbuffer_get_data()
// return the same pointer and a later flush read the current contents; the flushed arrays are not
// filled here.
gs_vertexbuffer *device_vertexbuffer_create(gs_device *device, gs_vb_data *data, uint32_t flags)
{
	record("device_vertexbuffer_create", device, data, flags);
	FakeObject *buffer = state.make("vertexbuffer");
	buffer->vertex_data = data;
	buffer->flags = flags;
	return reinterpret_cast<gs_vertexbuffer *>(buffer);
}

// Keeps the index pointer as given, so gs_indexbuffer_get_data() returns that same address.
gs_indexbuffer *device_indexbuffer_create(gs_device *device, gs_index_type type, void *indices, size_t num,
					  uint32_t flags)
{
	record("device_indexbuffer_create", device, type, indices, num, flags);
	FakeObject *buffer = state.make("indexbuffer");
	buffer->indices = indices;
	buffer->num_indices = num;
	buffer->index_type = type;
	buffer->flags = flags;
	return reinterpret_cast<gs_indexbuffer *>(buffer);
}

gs_timer *device_timer_create(gs_device *device)
{
	record("device_timer_create", device);
	return make<gs_timer>("timer");
}

gs_timer_range *device_timer_range_create(gs_device *device)
{
	record("device_timer_range_create", device);
	return make<gs_timer_range>("timerrange");
}

// A handle that is not found is reported as a 2D texture.
gs_texture_type device_get_texture_type(const gs_texture *texture)
{
	record("device_get_texture_type", texture);
	const FakeObject *found = object(texture);
	return found ? found->texture_type : GS_TEXTURE_2D;
}

// Loading a buffer, texture, sampler or shader is only logged; the state keeps no current binding.
void device_load_vertexbuffer(gs_device *device, gs_vertexbuffer *vertbuffer)
{
	record("device_load_vertexbuffer", device, vertbuffer);
}

void device_load_indexbuffer(gs_device *device, gs_indexbuffer *indexbuffer)
{
	record("device_load_indexbuffer", device, indexbuffer);
}

void device_load_texture(gs_device *device, gs_texture *tex, int unit)
{
	record("device_load_texture", device, tex, unit);
}

void device_load_samplerstate(gs_device *device, gs_samplerstate *samplerstate, int unit)
{
	record("device_load_samplerstate", device, samplerstate, unit);
}

void device_load_vertexshader(gs_device *device, gs_shader *vertshader)
{
	record("device_load_vertexshader", device, vertshader);
}

void device_load_pixelshader(gs_device *device, gs_shader *pixelshader)
{
	record("device_load_pixelshader", device, pixelshader);
}

void device_load_default_samplerstate(gs_device *device, bool b_3d, int unit)
{
	record("device_load_default_samplerstate", device, b_3d, unit);
}

// Returns null even after a shader was loaded, because the load functions do not store it.
gs_shader *device_get_vertex_shader(const gs_device *device)
{
	record("device_get_vertex_shader", device);
	return nullptr;
}

gs_shader *device_get_pixel_shader(const gs_device *device)
{
	record("device_get_pixel_shader", device);
	return nullptr;
}

// Returns what the last set call stored, so code that saves and restores the target gets its own
// handle back.
gs_texture *device_get_render_target(const gs_device *device)
{
	record("device_get_render_target", device);
	return static_cast<gs_texture *>(state.render_target);
}

gs_zstencil *device_get_zstencil_target(const gs_device *device)
{
	record("device_get_zstencil_target", device);
	return static_cast<gs_zstencil *>(state.zstencil_target);
}

// Stores both targets for the getters and leaves the colour space untouched, unlike the variant
// below.
void device_set_render_target(gs_device *device, gs_texture *tex, gs_zstencil *zstencil)
{
	record("device_set_render_target", device, tex, zstencil);
	state.render_target = tex;
	state.zstencil_target = zstencil;
}

void device_set_render_target_with_color_space(gs_device *device, gs_texture *tex, gs_zstencil *zstencil,
					       gs_color_space space)
{
	record("device_set_render_target_with_color_space", device, tex, zstencil, space);
	state.render_target = tex;
	state.zstencil_target = zstencil;
	state.color_space = space;
}

// The cube target is logged but not stored, so device_get_render_target() still reports the
// previous target.
void device_set_cube_render_target(gs_device *device, gs_texture *cubetex, int side, gs_zstencil *zstencil)
{
	record("device_set_cube_render_target", device, cubetex, side, zstencil);
}

void device_enable_framebuffer_srgb(gs_device *device, bool enable)
{
	record("device_enable_framebuffer_srgb", device, enable);
}

// The answer is fixed and does not follow device_enable_framebuffer_srgb().
bool device_framebuffer_srgb_enabled(gs_device *device)
{
	record("device_framebuffer_srgb_enabled", device);
	return true;
}

// No pixels move in this or the next two functions. A test that looks at the contents of the
// destination finds what was there before.
void device_copy_texture_region(gs_device *device, gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src,
				uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	record("device_copy_texture_region", device, dst, dst_x, dst_y, src, src_x, src_y, src_w, src_h);
}

void device_copy_texture(gs_device *device, gs_texture *dst, gs_texture *src)
{
	record("device_copy_texture", device, dst, src);
}

void device_stage_texture(gs_device *device, gs_stagesurface *dst, gs_texture *src)
{
	record("device_stage_texture", device, dst, src);
}

void device_begin_frame(gs_device *device)
{
	record("device_begin_frame", device);
}

void device_begin_scene(gs_device *device)
{
	record("device_begin_scene", device);
}

void device_draw(gs_device *device, gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	record("device_draw", device, draw_mode, start_vert, num_verts);
	// Reads the current matrix back from the core at the moment of the draw, since the draw
	// arguments do not carry it. Each draw overwrites the matrix of the one before.
	gs_matrix_get(&state.draw_matrix);
	// Runs last, so the callback already finds this draw in the log, if recording is on, and its
	// matrix in the state.
	if (state.on_draw)
		state.on_draw(state.on_draw_param);
}

void device_load_swapchain(gs_device *device, gs_swapchain *swapchain)
{
	record("device_load_swapchain", device, swapchain);
}

void device_end_scene(gs_device *device)
{
	record("device_end_scene", device);
}

void device_clear(gs_device *device, uint32_t clear_flags, const vec4 *color, float depth, uint8_t stencil)
{
	record("device_clear", device, clear_flags, color, depth, stencil);
}

bool device_is_present_ready(gs_device *device)
{
	record("device_is_present_ready", device);
	return state.present_ready;
}

void device_present(gs_device *device)
{
	record("device_present", device);
}

void device_flush(gs_device *device)
{
	record("device_flush", device);
}

// Stored as well as logged, because the getter below has to return it. The enable, blend, depth
// and stencil functions that follow are only logged.
void device_set_cull_mode(gs_device *device, gs_cull_mode mode)
{
	record("device_set_cull_mode", device, mode);
	state.cull_mode = mode;
}

gs_cull_mode device_get_cull_mode(const gs_device *device)
{
	record("device_get_cull_mode", device);
	return state.cull_mode;
}

void device_enable_blending(gs_device *device, bool enable)
{
	record("device_enable_blending", device, enable);
}

void device_enable_depth_test(gs_device *device, bool enable)
{
	record("device_enable_depth_test", device, enable);
}

void device_enable_stencil_test(gs_device *device, bool enable)
{
	record("device_enable_stencil_test", device, enable);
}

void device_enable_stencil_write(gs_device *device, bool enable)
{
	record("device_enable_stencil_write", device, enable);
}

void device_enable_color(gs_device *device, bool red, bool green, bool blue, bool alpha)
{
	record("device_enable_color", device, red, green, blue, alpha);
}

void device_blend_function(gs_device *device, gs_blend_type src, gs_blend_type dest)
{
	record("device_blend_function", device, src, dest);
}

void device_blend_function_separate(gs_device *device, gs_blend_type src_c, gs_blend_type dest_c, gs_blend_type src_a,
				    gs_blend_type dest_a)
{
	record("device_blend_function_separate", device, src_c, dest_c, src_a, dest_a);
}

void device_blend_op(gs_device *device, gs_blend_op_type op)
{
	record("device_blend_op", device, op);
}

void device_depth_function(gs_device *device, gs_depth_test test)
{
	record("device_depth_function", device, test);
}

void device_stencil_function(gs_device *device, gs_stencil_side side, gs_depth_test test)
{
	record("device_stencil_function", device, side, test);
}

void device_stencil_op(gs_device *device, gs_stencil_side side, gs_stencil_op_type fail, gs_stencil_op_type zfail,
		       gs_stencil_op_type zpass)
{
	record("device_stencil_op", device, side, fail, zfail, zpass);
}

// Kept in the state so that device_get_viewport() returns the last rectangle set, even while
// recording is off.
void device_set_viewport(gs_device *device, int x, int y, int width, int height)
{
	record("device_set_viewport", device, x, y, width, height);
	state.viewport = {x, y, width, height};
}

#ifndef RECORDING_LACKS_REQUIRED
void device_get_viewport(const gs_device *device, gs_rectangle *rect)
{
	record("device_get_viewport", device);
	*rect = state.viewport;
}
#endif

void device_set_scissor_rect(gs_device *device, const gs_rectangle *rect)
{
	record("device_set_scissor_rect", device, rect);
}

// Keeps a readable form of the last projection, made of the word ortho and the logged arguments,
// which begin with the device label. It reads calls.back(), so record() has to run first.
void device_ortho(gs_device *device, float left, float right, float top, float bottom, float znear, float zfar)
{
	record("device_ortho", device, left, right, top, bottom, znear, zfar);
	// With recording off there is no call to read the arguments from.
	if (state.recording)
		state.projection = "ortho " + state.calls.back().args;
}

void device_frustum(gs_device *device, float left, float right, float top, float bottom, float znear, float zfar)
{
	record("device_frustum", device, left, right, top, bottom, znear, zfar);
	// With recording off there is no call to read the arguments from.
	if (state.recording)
		state.projection = "frustum " + state.calls.back().args;
}

// Only the depth is counted. A pop does not bring back the earlier projection text, and pushes
// without matching pops leave the counter off its starting value.
void device_projection_push(gs_device *device)
{
	record("device_projection_push", device);
	state.projection_depth++;
}

void device_projection_pop(gs_device *device)
{
	record("device_projection_pop", device);
	state.projection_depth--;
}

void gs_swapchain_destroy(gs_swapchain *swapchain)
{
	record("gs_swapchain_destroy", swapchain);
	state.destroy(swapchain);
}

#ifndef RECORDING_LACKS_REQUIRED
void gs_texture_destroy(gs_texture *tex)
{
	record("gs_texture_destroy", tex);
	state.destroy(tex);
}
#endif

// The size getters answer 0 for a handle that is not found, and the format getters answer
// GS_UNKNOWN.
uint32_t gs_texture_get_width(const gs_texture *tex)
{
	record("gs_texture_get_width", tex);
	return object(tex) ? object(tex)->width : 0;
}

uint32_t gs_texture_get_height(const gs_texture *tex)
{
	record("gs_texture_get_height", tex);
	return object(tex) ? object(tex)->height : 0;
}

gs_color_format gs_texture_get_color_format(const gs_texture *tex)
{
	record("gs_texture_get_color_format", tex);
	return object(tex) ? object(tex)->format : GS_UNKNOWN;
}

// Hands out a pointer into the object's own pixel vector, so what the caller writes stays there
// for the test to read after the unmap. The pointer is good only while the texture exists. On
// failure neither output is written.
bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize)
{
	record("gs_texture_map", tex);
	FakeObject *texture = object(tex);
	if (!texture || state.fail_map)
		return false;
	*ptr = texture->pixels.data();
	*linesize = texture->linesize;
	return true;
}

void gs_texture_unmap(gs_texture *tex)
{
	record("gs_texture_unmap", tex);
}

// The handle stands in for the native object, so a test can compare the two directly.
void *gs_texture_get_obj(gs_texture *tex)
{
	record("gs_texture_get_obj", tex);
	return tex;
}

void gs_cubetexture_destroy(gs_cubetexture *cubetex)
{
	record("gs_cubetexture_destroy", cubetex);
	state.destroy(cubetex);
}

uint32_t gs_cubetexture_get_size(const gs_cubetexture *cubetex)
{
	record("gs_cubetexture_get_size", cubetex);
	return object(cubetex) ? object(cubetex)->width : 0;
}

gs_color_format gs_cubetexture_get_color_format(const gs_cubetexture *cubetex)
{
	record("gs_cubetexture_get_color_format", cubetex);
	return object(cubetex) ? object(cubetex)->format : GS_UNKNOWN;
}

void gs_voltexture_destroy(gs_voltexture *voltex)
{
	record("gs_voltexture_destroy", voltex);
	state.destroy(voltex);
}

uint32_t gs_voltexture_get_width(const gs_voltexture *voltex)
{
	record("gs_voltexture_get_width", voltex);
	return object(voltex) ? object(voltex)->width : 0;
}

uint32_t gs_voltexture_get_height(const gs_voltexture *voltex)
{
	record("gs_voltexture_get_height", voltex);
	return object(voltex) ? object(voltex)->height : 0;
}

uint32_t gs_voltexture_get_depth(const gs_voltexture *voltex)
{
	record("gs_voltexture_get_depth", voltex);
	return object(voltex) ? object(voltex)->depth : 0;
}

gs_color_format gs_voltexture_get_color_format(const gs_voltexture *voltex)
{
	record("gs_voltexture_get_color_format", voltex);
	return object(voltex) ? object(voltex)->format : GS_UNKNOWN;
}

void gs_stagesurface_destroy(gs_stagesurface *stagesurf)
{
	record("gs_stagesurface_destroy", stagesurf);
	state.destroy(stagesurf);
}

uint32_t gs_stagesurface_get_width(const gs_stagesurface *stagesurf)
{
	record("gs_stagesurface_get_width", stagesurf);
	return object(stagesurf) ? object(stagesurf)->width : 0;
}

uint32_t gs_stagesurface_get_height(const gs_stagesurface *stagesurf)
{
	record("gs_stagesurface_get_height", stagesurf);
	return object(stagesurf) ? object(stagesurf)->height : 0;
}

gs_color_format gs_stagesurface_get_color_format(const gs_stagesurface *stagesurf)
{
	record("gs_stagesurface_get_color_format", stagesurf);
	return object(stagesurf) ? object(stagesurf)->format : GS_UNKNOWN;
}

// Gives each map recognisable contents, so a test can tell which map its bytes came from. The
// fail_map switch of the textures is not consulted here.
bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize)
{
	record("gs_stagesurface_map", stagesurf);
	FakeObject *surface = object(stagesurf);
	if (!surface)
		return false;
	// With stage_maps at 3, every byte becomes 3 and the counter moves on to 4. The cast keeps the
	// low 8 bits, so the pattern repeats after 256 maps.
	if (state.stage_pattern)
		std::fill(surface->pixels.begin(), surface->pixels.end(), static_cast<uint8_t>(state.stage_maps));
	// The counter is shared by all surfaces and also advances when the pattern is off. A map of an
	// unknown handle returns earlier and does not count.
	state.stage_maps++;
	*data = surface->pixels.data();
	*linesize = surface->linesize;
	return true;
}

void gs_stagesurface_unmap(gs_stagesurface *stagesurf)
{
	record("gs_stagesurface_unmap", stagesurf);
}

void gs_zstencil_destroy(gs_zstencil *zstencil)
{
	record("gs_zstencil_destroy", zstencil);
	state.destroy(zstencil);
}

void gs_samplerstate_destroy(gs_samplerstate *samplerstate)
{
	record("gs_samplerstate_destroy", samplerstate);
	state.destroy(samplerstate);
}

void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer)
{
	record("gs_vertexbuffer_destroy", vertbuffer);
	state.destroy(vertbuffer);
}

// Captures the data given at creation as it stands now, which includes changes made since then.
// That data must not be null.
void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer)
{
	record("gs_vertexbuffer_flush", vertbuffer);
	if (FakeObject *buffer = object(vertbuffer))
		snapshot(buffer, buffer->vertex_data);
}

// Captures the data passed in, while the buffer keeps its original pointer for later plain
// flushes.
void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer, const gs_vb_data *data)
{
	record("gs_vertexbuffer_flush_direct", vertbuffer, data);
	if (FakeObject *buffer = object(vertbuffer))
		snapshot(buffer, data);
}

gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer)
{
	record("gs_vertexbuffer_get_data", vertbuffer);
	return object(vertbuffer) ? object(vertbuffer)->vertex_data : nullptr;
}

void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer)
{
	record("gs_indexbuffer_destroy", indexbuffer);
	state.destroy(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer)
{
	record("gs_indexbuffer_flush", indexbuffer);
}

// The pointer is only logged. The buffer's own index pointer and count stay as they were set at
// creation.
void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data)
{
	record("gs_indexbuffer_flush_direct", indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer)
{
	record("gs_indexbuffer_get_data", indexbuffer);
	return object(indexbuffer) ? object(indexbuffer)->indices : nullptr;
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer)
{
	record("gs_indexbuffer_get_num_indices", indexbuffer);
	return object(indexbuffer) ? object(indexbuffer)->num_indices : 0;
}

// An unknown handle is reported as GS_UNSIGNED_SHORT with, from the function above, 0 indices.
gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer)
{
	record("gs_indexbuffer_get_type", indexbuffer);
	return object(indexbuffer) ? object(indexbuffer)->index_type : GS_UNSIGNED_SHORT;
}

void gs_timer_destroy(gs_timer *timer)
{
	record("gs_timer_destroy", timer);
	state.destroy(timer);
}

void gs_timer_begin(gs_timer *timer)
{
	record("gs_timer_begin", timer);
}

void gs_timer_end(gs_timer *timer)
{
	record("gs_timer_end", timer);
}

// Results are ready at once and come from the state; begin and end measure nothing.
bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks)
{
	record("gs_timer_get_data", timer);
	*ticks = state.timer_ticks;
	return true;
}

void gs_timer_range_destroy(gs_timer_range *range)
{
	record("gs_timer_range_destroy", range);
	state.destroy(range);
}

void gs_timer_range_begin(gs_timer_range *range)
{
	record("gs_timer_range_begin", range);
}

void gs_timer_range_end(gs_timer_range *range)
{
	record("gs_timer_range_end", range);
}

// The frequency of 1000000000 makes one tick a nanosecond, so a timer_ticks value of 2000000
// stands for 2 ms.
bool gs_timer_range_get_data(gs_timer_range *range, bool *disjoint, uint64_t *frequency)
{
	record("gs_timer_range_get_data", range);
	*disjoint = state.timer_disjoint;
	*frequency = 1000000000;
	return true;
}

void gs_shader_destroy(gs_shader *shader)
{
	record("gs_shader_destroy", shader);
	state.destroy(shader);
}

// The count is the same for every shader and does not depend on its source.
int gs_shader_get_num_params(const gs_shader *shader)
{
	record("gs_shader_get_num_params", shader);
	return 3;
}

// Every index yields the shader's own handle as the parameter, so the setters below log the label
// of the shader. The index is logged but not checked against the count.
gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param)
{
	record("gs_shader_get_param_by_idx", shader, param);
	return reinterpret_cast<gs_shader_param *>(shader);
}

gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name)
{
	record("gs_shader_get_param_by_name", shader, name);
	return reinterpret_cast<gs_shader_param *>(shader);
}

// Null here and in the next function reports that the shader has neither a view-projection nor a
// world matrix.
gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader)
{
	record("gs_shader_get_viewproj_matrix", shader);
	return nullptr;
}

gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader)
{
	record("gs_shader_get_world_matrix", shader);
	return nullptr;
}

// Describes every parameter as the same float. The name is a string literal, so the caller must
// not free it.
void gs_shader_get_param_info(const gs_shader_param *param, gs_shader_param_info *info)
{
	record("gs_shader_get_param_info", param);
	info->type = GS_SHADER_PARAM_FLOAT;
	info->name = "recorded";
}

void gs_shader_set_bool(gs_shader_param *param, bool val)
{
	record("gs_shader_set_bool", param, val);
}

void gs_shader_set_float(gs_shader_param *param, float val)
{
	record("gs_shader_set_float", param, val);
}

void gs_shader_set_int(gs_shader_param *param, int val)
{
	record("gs_shader_set_int", param, val);
}

// Only the first element is logged, here and in the matrix4 setter: an identity matrix shows up as
// 1, and matrices that differ elsewhere look the same.
void gs_shader_set_matrix3(gs_shader_param *param, const matrix3 *val)
{
	record("gs_shader_set_matrix3", param, val->x.x);
}

void gs_shader_set_matrix4(gs_shader_param *param, const matrix4 *val)
{
	record("gs_shader_set_matrix4", param, val->x.x);
}

// The components are logged as separate arguments, as in the vec3 setter, while the vec4 setter
// logs one bracketed group. A null val is accepted only by the vec4 setter.
void gs_shader_set_vec2(gs_shader_param *param, const vec2 *val)
{
	record("gs_shader_set_vec2", param, val->x, val->y);
}

void gs_shader_set_vec3(gs_shader_param *param, const vec3 *val)
{
	record("gs_shader_set_vec3", param, val->x, val->y, val->z);
}

void gs_shader_set_vec4(gs_shader_param *param, const vec4 *val)
{
	record("gs_shader_set_vec4", param, val);
}

void gs_shader_set_texture(gs_shader_param *param, gs_texture *val)
{
	record("gs_shader_set_texture", param, val);
}

// Logs the size but not the bytes, so a test can check how much was passed but not what.
void gs_shader_set_val(gs_shader_param *param, const void *val, size_t size)
{
	(void)val;
	record("gs_shader_set_val", param, size);
}

void gs_shader_set_default(gs_shader_param *param)
{
	record("gs_shader_set_default", param);
}

#ifndef RECORDING_LACKS_REQUIRED
void gs_shader_set_next_sampler(gs_shader_param *param, gs_samplerstate *sampler)
{
	record("gs_shader_set_next_sampler", param, sampler);
}
#endif

bool device_is_monitor_hdr(gs_device *device, void *monitor)
{
	record("device_is_monitor_hdr", device, monitor);
	return true;
}

// A null name or colour is logged as null; a colour that is given must have four components.
void device_debug_marker_begin(gs_device *device, const char *markername, const float color[4])
{
	record("device_debug_marker_begin", device, markername, color);
}

void device_debug_marker_end(gs_device *device)
{
	record("device_debug_marker_end", device);
}

bool device_gdi_texture_available(void)
{
	record("device_gdi_texture_available");
	return false;
}

bool device_shared_texture_available(void)
{
	record("device_shared_texture_available");
	return true;
}

#ifndef RECORDING_LACKS_OPTIONAL

// The functions from here to the matching #endif exist only when the optional names are built in.
// The identification strings are literals, so callers must not free them.
const char *gpu_get_driver_version(void)
{
	record("gpu_get_driver_version");
	return "1.2.3";
}

const char *gpu_get_renderer(void)
{
	record("gpu_get_renderer");
	return "Recording renderer";
}

uint64_t gpu_get_dmem(void)
{
	record("gpu_get_dmem");
	return 1024;
}

uint64_t gpu_get_smem(void)
{
	record("gpu_get_smem");
	return 2048;
}

// Reports two adapters with the indices 0 and 1, in line with gs_get_adapter_count(). The callback
// cannot stop the loop, and it is not called at all when the answer is set to false.
bool device_enum_adapters(gs_device *device, gs_enum_adapters_callback callback, void *param)
{
	record("device_enum_adapters", device);
	if (!state.enum_adapters_answer)
		return false;
	callback(param, "Recording adapter 0", 0);
	callback(param, "Recording adapter 1", 1);
	return true;
}

bool gs_texture_is_rect(const gs_texture *tex)
{
	record("gs_texture_is_rect", tex);
	return object(tex) ? object(tex)->is_rect : false;
}

// One switch answers for both NV12 and P010, so a test cannot offer one without the other.
bool device_nv12_available(gs_device *device)
{
	record("device_nv12_available", device);
	return state.two_plane_textures;
}

bool device_p010_available(gs_device *device)
{
	record("device_p010_available", device);
	return state.two_plane_textures;
}

// Creates a full-size one-channel plane and a half-size two-channel plane: 1920x1080 gives 960x540
// for the second. The log shows a single call, but each plane counts separately against
// texture_creates_left.
bool device_texture_create_nv12(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				uint32_t height, uint32_t flags)
{
	record("device_texture_create_nv12", device, width, height, flags);
	// A refusal leaves both output handles untouched and uses up no texture creations.
	if (!state.texture_create_nv12_answer)
		return false;
	*tex_y = make_texture("texture", GS_TEXTURE_2D, width, height, 1, GS_R8, 1, nullptr, flags);
	*tex_uv = make_texture("texture", GS_TEXTURE_2D, width / 2, height / 2, 1, GS_R8G8, 1, nullptr, flags);
	return true;
}

// Works like the NV12 version with 16-bit channels and shares its switch, so
// texture_create_nv12_answer decides both.
bool device_texture_create_p010(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				uint32_t height, uint32_t flags)
{
	record("device_texture_create_p010", device, width, height, flags);
	if (!state.texture_create_nv12_answer)
		return false;
	*tex_y = make_texture("texture", GS_TEXTURE_2D, width, height, 1, GS_R16, 1, nullptr, flags);
	*tex_uv = make_texture("texture", GS_TEXTURE_2D, width / 2, height / 2, 1, GS_RG16, 1, nullptr, flags);
	return true;
}

uint32_t gs_get_adapter_count(void)
{
	record("gs_get_adapter_count");
	return 2;
}

// Every monitor index gets the same answer, so the index matters only in the log.
bool device_get_duplicator_monitor_info(gs_device *device, int monitor_idx, gs_monitor_info *monitor_info)
{
	record("device_get_duplicator_monitor_info", device, monitor_idx);
	*monitor_info = {0, 0, 0, 1920, 1080};
	return true;
}

int device_duplicator_get_monitor_index(gs_device *device, void *monitor)
{
	record("device_duplicator_get_monitor_index", device, monitor);
	return 4;
}

gs_duplicator *device_duplicator_create(gs_device *device, int monitor_idx)
{
	record("device_duplicator_create", device, monitor_idx);
	return make<gs_duplicator>("duplicator");
}

void gs_duplicator_destroy(gs_duplicator *duplicator)
{
	record("gs_duplicator_destroy", duplicator);
	state.destroy(duplicator);
}

// Reports success although gs_duplicator_get_texture() returns null, so a caller sees a running
// duplicator without a frame.
bool gs_duplicator_update_frame(gs_duplicator *duplicator)
{
	record("gs_duplicator_update_frame", duplicator);
	return true;
}

gs_texture *gs_duplicator_get_texture(gs_duplicator *duplicator)
{
	record("gs_duplicator_get_texture", duplicator);
	return nullptr;
}

// A fixed value, independent of the colour space that the device functions keep in the state.
gs_color_space gs_duplicator_get_color_space(gs_duplicator *duplicator)
{
	record("gs_duplicator_get_color_space", duplicator);
	return GS_CS_709_EXTENDED;
}

float gs_duplicator_get_sdr_white_level(gs_duplicator *duplicator)
{
	record("gs_duplicator_get_sdr_white_level", duplicator);
	return 203.0f;
}

bool device_can_adapter_fast_clear(gs_device *device)
{
	record("device_can_adapter_fast_clear", device);
	return state.fast_clear;
}

// Takes no flags or initial data, but goes through make_texture(), so the failure switches apply.
gs_texture *device_texture_create_gdi(gs_device *device, uint32_t width, uint32_t height)
{
	record("device_texture_create_gdi", device, width, height);
	return make_texture("texture", GS_TEXTURE_2D, width, height, 1, GS_BGRA, 1, nullptr, 0);
}

// The texture handle doubles as the device context, so the returned pointer equals the argument.
void *gs_texture_get_dc(gs_texture *gdi_tex)
{
	record("gs_texture_get_dc", gdi_tex);
	return gdi_tex;
}

void gs_texture_release_dc(gs_texture *gdi_tex)
{
	record("gs_texture_release_dc", gdi_tex);
}

// A shared handle carries no size here, so the texture gets a fixed 16x16 BGRA shape. The handle
// value appears only in the log; each call makes a new texture.
gs_texture *device_texture_open_shared(gs_device *device, uint32_t handle)
{
	record("device_texture_open_shared", device, handle);
	return make_texture("texture", GS_TEXTURE_2D, 16, 16, 1, GS_BGRA, 1, nullptr, 0);
}

gs_texture *device_texture_open_nt_shared(gs_device *device, uint32_t handle)
{
	record("device_texture_open_nt_shared", device, handle);
	return make_texture("texture", GS_TEXTURE_2D, 16, 16, 1, GS_BGRA, 1, nullptr, 0);
}

// The number is the same for every texture, so it cannot be used to tell textures apart.
uint32_t device_texture_get_shared_handle(gs_texture *tex)
{
	record("device_texture_get_shared_handle", tex);
	return 77;
}

// The new texture is not linked to obj, and gs_texture_get_obj() returns the texture's own handle,
// not the wrapped object.
gs_texture *device_texture_wrap_obj(gs_device *device, void *obj)
{
	record("device_texture_wrap_obj", device, obj);
	return make_texture("texture", GS_TEXTURE_2D, 16, 16, 1, GS_BGRA, 1, nullptr, 0);
}

// Returns at once with 0 whatever the key and timeout are; no ownership of the texture is tracked.
int device_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms)
{
	record("device_texture_acquire_sync", tex, key, ms);
	return 0;
}

int device_texture_release_sync(gs_texture *tex, uint64_t key)
{
	record("device_texture_release_sync", tex, key);
	return 0;
}

// Unlike device_stagesurface_create(), this and the P010 version set no size, format or pixels on
// the object. The getters then return whatever a new fake object starts with.
gs_stagesurface *device_stagesurface_create_nv12(gs_device *device, uint32_t width, uint32_t height)
{
	record("device_stagesurface_create_nv12", device, width, height);
	return make<gs_stagesurface>("stagesurface");
}

gs_stagesurface *device_stagesurface_create_p010(gs_device *device, uint32_t width, uint32_t height)
{
	record("device_stagesurface_create_p010", device, width, height);
	return make<gs_stagesurface>("stagesurface");
}

// The answer comes from the state, so a test can drive both the accepting and the refusing path;
// no pixels are copied.
bool device_copy_texture_to_viewport(gs_device *device, gs_texture *src)
{
	record("device_copy_texture_to_viewport", device, src);
	return state.viewport_copy_answer;
}

// Logs only the data pointer, the same value that unregistering takes, so the two calls can be
// matched in the log. The callbacks are not stored and so are not called from here. The struct
// must not be null.
void device_register_loss_callbacks(gs_device *device, const gs_device_loss *callbacks)
{
	record("device_register_loss_callbacks", device, callbacks->data);
}

void device_unregister_loss_callbacks(gs_device *device, void *data)
{
	record("device_unregister_loss_callbacks", device, data);
}

#endif // RECORDING_LACKS_OPTIONAL

} // extern "C"
