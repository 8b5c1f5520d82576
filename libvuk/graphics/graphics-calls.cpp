// The gs_* calls that forward to the back-end, with the context and argument checks and the rules
// the core enforces before the back-end sees a request.
#include "graphics-internal.hpp"

#include "../util/bmem.h"
#include "../util/platform.h"

#include <cstdio>
#include <cstring>

namespace {

// Gives the function table of the context current on the calling thread. It reads through
// thread_graphics without a check, so a caller must first pass gs_valid or test thread_graphics
// itself.
inline gs_backend_funcs &backend()
{
	return thread_graphics->funcs;
}

// Has the same precondition as backend(): a current context. Most device_* entries take this
// pointer first, while the gs_* entries work on the object alone.
inline gs_device *device()
{
	return thread_graphics->backend_device;
}

// A power of two has a single bit set, so subtracting 1 flips that bit and all below it and the
// AND gives 0: 256 & 255 is 0, but 300 & 299 is 296. Sizes 0 and 1 are refused by the first test,
// so a texture one pixel wide or high counts as unfit for mipmaps.
bool is_pow2(uint32_t size)
{
	return size >= 2 && (size & (size - 1)) == 0;
}

constexpr const char *npot_mipmap_warning =
    "Cannot use mipmaps with a non-power-of-two texture.  Disabling mipmaps for this texture.";
constexpr const char *render_target_mipmap_warning =
    "Cannot use mipmaps with render targets.  Disabling mipmaps for this texture.";

// Makes a deep copy, so the caller keeps its own arrays when GS_DUP_BUFFER is set. The caller of
// this helper must pass non-null data. Each array is duplicated on its own, and those missing from
// the source are left as gs_vbdata_create made them.
gs_vb_data *copy_vb_data(const gs_vb_data *data)
{
	gs_vb_data *copy = gs_vbdata_create();
	// Every array below holds num entries, one for each vertex, so this count sizes all the
	// copies.
	copy->num = data->num;
	if (data->points)
		copy->points = static_cast<vec3 *>(bmemdup(data->points, sizeof(vec3) * data->num));
	if (data->normals)
		copy->normals =
		    static_cast<vec3 *>(bmemdup(data->normals, sizeof(vec3) * data->num));
	if (data->tangents)
		copy->tangents =
		    static_cast<vec3 *>(bmemdup(data->tangents, sizeof(vec3) * data->num));
	if (data->colors)
		copy->colors =
		    static_cast<uint32_t *>(bmemdup(data->colors, sizeof(uint32_t) * data->num));
	// Texture coordinates need two levels of copying: the table of num_tex entries and then the
	// float array behind each entry. Copying the table alone would leave both sides sharing the
	// arrays.
	if (data->tvarray && data->num_tex) {
		copy->num_tex = data->num_tex;
		// The table is allocated zeroed, so an entry whose source has no array or a width of 0
		// keeps a null array.
		copy->tvarray =
		    static_cast<gs_uv_array *>(bzalloc(sizeof(gs_uv_array) * data->num_tex));
		for (size_t i = 0; i < data->num_tex; i++) {
			const gs_uv_array &source = data->tvarray[i];
			copy->tvarray[i].width = source.width;
			// Width is the number of floats per vertex: with width 2 and 4 vertices the copy takes
			// 4 * 2 * 4 = 32 bytes.
			if (source.array && source.width)
				copy->tvarray[i].array =
				    bmemdup(source.array, sizeof(float) * source.width * data->num);
		}
	}
	return copy;
}

// Tries the back-end's own two-plane texture first and otherwise builds the pair from two ordinary
// textures, so callers get a luma and a chroma texture either way. On odd sizes or without a
// context it returns false and leaves both output pointers untouched. The p010 entry is passed
// under the type of the nv12 one, so the two table entries must keep the same signature.
bool create_two_plane_textures(
    const char *function, const char *format_name, gs_texture **tex_y, gs_texture **tex_uv,
    uint32_t width, uint32_t height, uint32_t flags,
    decltype(gs_backend_funcs::device_texture_create_nv12) backend_create,
    gs_color_format luma_format, gs_color_format chroma_format)
{
	if (!gs_valid(function))
		return false;

	// Chroma has half the resolution in both directions, so an odd side would not divide evenly.
	// The low bit tells: 1080 & 1 is 0 and passes, 1081 & 1 is 1 and fails.
	if ((width & 1) || (height & 1)) {
		blog(LOG_ERROR, "%s textures must have dimensions divisible by 2.", format_name);
		return false;
	}

	// A null entry and a back-end that reports failure lead to the same place, the separate
	// textures below.
	if (backend_create && backend_create(device(), tex_y, tex_uv, width, height, flags))
		return true;

	// For 1920x1080 this makes a 1920x1080 luma texture and a 960x540 chroma texture. Both have
	// one level and no initial data, and share the caller's flags.
	gs_texture *luma = gs_texture_create(width, height, luma_format, 1, nullptr, flags);
	gs_texture *chroma =
	    gs_texture_create(width / 2, height / 2, chroma_format, 1, nullptr, flags);
	// The pair is handed out whole or not at all. If one creation failed, the other texture is
	// destroyed here so that it does not leak; gs_texture_destroy ignores the null one, so neither
	// needs its own test.
	if (!luma || !chroma) {
		gs_texture_destroy(luma);
		gs_texture_destroy(chroma);
		*tex_y = nullptr;
		*tex_uv = nullptr;
		return false;
	}
	*tex_y = luma;
	*tex_uv = chroma;
	return true;
}

// Applies the same even-size rule as the textures but has no fallback: if the back-end has no such
// entry the result is null. On success a single surface stands for both planes.
gs_stagesurface *
create_two_plane_stagesurface(const char *function, const char *format_name, uint32_t width,
			      uint32_t height,
			      decltype(gs_backend_funcs::device_stagesurface_create_nv12) create)
{
	if (!gs_valid(function))
		return nullptr;

	if ((width & 1) || (height & 1)) {
		blog(LOG_ERROR, "%s textures must have dimensions divisible by 2.", format_name);
		return nullptr;
	}
	return create ? create(device(), width, height) : nullptr;
}

} // namespace

/* Device. */

void gs_enum_adapters(gs_enum_adapters_callback callback, void *param)
{
	// gs_valid_p takes an object pointer, and a function pointer does not convert to one
	// implicitly, hence the cast.
	if (!gs_valid_p("gs_enum_adapters", reinterpret_cast<const void *>(callback), "callback"))
		return;

	// The enumeration entry may be null or may return false. In both cases the callback still runs
	// once, with the name "Default" and id 0, so a caller with a valid context gets an adapter to
	// choose.
	auto enumerate = backend().device_enum_adapters;
	if (enumerate && enumerate(device(), callback, param))
		return;
	callback(param, "Default", 0);
}

uint32_t gs_get_adapter_count(void)
{
	// The table entry is tested because a back-end may leave it out. That test must come after
	// gs_valid, since || works from left to right and backend() needs the context.
	if (!gs_valid("gs_get_adapter_count") || !backend().gs_get_adapter_count)
		return 0;
	return backend().gs_get_adapter_count();
}

const char *gs_get_device_name(void)
{
	// The entry is called without a null test, so every back-end has to supply it. The returned
	// string belongs to the back-end side, and null means that no context is current.
	return gs_valid("gs_get_device_name") ? backend().device_get_name() : nullptr;
}

int gs_get_device_type(void)
{
	// The fallback is -1 rather than 0, which keeps "no context" apart from a type numbered 0.
	return gs_valid("gs_get_device_type") ? backend().device_get_type() : -1;
}

const char *gs_get_driver_version(void)
{
	// Null covers two cases, no current context and a back-end without this query, so callers must
	// be ready for it even while a context is held.
	if (!gs_valid("gs_get_driver_version") || !backend().gpu_get_driver_version)
		return nullptr;
	return backend().gpu_get_driver_version();
}

const char *gs_get_renderer(void)
{
	if (!gs_valid("gs_get_renderer") || !backend().gpu_get_renderer)
		return nullptr;
	return backend().gpu_get_renderer();
}

uint64_t gs_get_gpu_dmem(void)
{
	// A result of 0 also stands for "not known": it is returned without a context and when the
	// back-end has no such query.
	if (!gs_valid("gs_get_gpu_dmem") || !backend().gpu_get_dmem)
		return 0;
	return backend().gpu_get_dmem();
}

uint64_t gs_get_gpu_smem(void)
{
	if (!gs_valid("gs_get_gpu_smem") || !backend().gpu_get_smem)
		return 0;
	return backend().gpu_get_smem();
}

const char *gs_preprocessor_name(void)
{
	return gs_valid("gs_preprocessor_name") ? backend().device_preprocessor_name() : nullptr;
}

void *gs_get_device_obj(void)
{
	// Passes out the back-end's own device object as an untyped pointer; only code that knows
	// which back-end is loaded can cast it.
	return gs_valid("gs_get_device_obj") ? backend().device_get_device_obj(device()) : nullptr;
}

void *gs_get_input(void)
{
	return nullptr;
}

gs_effect *gs_get_effect(void)
{
	// Read from the thread's context, not from the back-end: the active effect is state of the
	// core. Null can mean either no active effect or no context.
	return gs_valid("gs_get_effect") ? thread_graphics->active_effect : nullptr;
}

bool gs_get_linear_srgb(void)
{
	return gs_valid("gs_get_linear_srgb") ? thread_graphics->linear_srgb : false;
}

// Returns the former setting so that a caller can change it for one draw and put it back
// afterwards. The flag lives in the context and no back-end call is made here.
bool gs_set_linear_srgb(bool linear_srgb)
{
	if (!gs_valid("gs_set_linear_srgb"))
		return false;
	// Must be read before the assignment below, or the caller would get back the value it just
	// set.
	const bool previous = thread_graphics->linear_srgb;
	thread_graphics->linear_srgb = linear_srgb;
	return previous;
}

gs_swapchain *gs_swapchain_create(const gs_init_data *data)
{
	if (!gs_valid_p("gs_swapchain_create", data, "data"))
		return nullptr;

	// The caller's data is const, so the correction is made on a local copy. The copy lives only
	// until this function returns, so a back-end that needs the settings later has to store them
	// itself.
	gs_init_data copy = *data;
	// A request for 0 back buffers becomes 1; other counts pass through unchanged.
	if (copy.num_backbuffers == 0)
		copy.num_backbuffers = 1;
	return backend().device_swapchain_create(device(), &copy);
}

void gs_resize(uint32_t cx, uint32_t cy)
{
	if (gs_valid("gs_resize"))
		backend().device_resize(device(), cx, cy);
}

void gs_update_color_space(void)
{
	if (gs_valid("gs_update_color_space"))
		backend().device_update_color_space(device());
}

void gs_get_size(uint32_t *cx, uint32_t *cy)
{
	// Nothing is written when no context is current, so cx and cy keep their former values.
	// Callers that cannot be sure of a context should initialise both.
	if (gs_valid("gs_get_size"))
		backend().device_get_size(device(), cx, cy);
}

uint32_t gs_get_width(void)
{
	return gs_valid("gs_get_width") ? backend().device_get_width(device()) : 0;
}

uint32_t gs_get_height(void)
{
	return gs_valid("gs_get_height") ? backend().device_get_height(device()) : 0;
}

gs_color_space gs_get_color_space(void)
{
	// Falls back to GS_CS_SRGB, an ordinary colour space, so the result does not reveal that the
	// context was missing.
	return gs_valid("gs_get_color_space") ? backend().device_get_color_space(device())
					      : GS_CS_SRGB;
}

/* Object creation. */

gs_texture *gs_texture_create(uint32_t width, uint32_t height, gs_color_format color_format,
			      uint32_t levels, const uint8_t **data, uint32_t flags)
{
	if (!gs_valid("gs_texture_create"))
		return nullptr;

	// Both sides have to qualify: 1024x512 does, while 1920x1080 does not because 1920 & 1919 is
	// 1792.
	const bool pow2 = is_pow2(width) && is_pow2(height);
	// Any level count other than 1 is taken as a request for mipmaps, including 0, even when
	// GS_BUILD_MIPMAPS is not set.
	const bool uses_mipmaps = (flags & GS_BUILD_MIPMAPS) || levels != 1;
	// The request is reduced, not refused: the texture is still created, with a single level and
	// without the build flag. The flag and the level count must be changed together, as either one
	// alone still asks for mipmaps.
	if (uses_mipmaps && (!pow2 || (flags & GS_RENDER_TARGET))) {
		// If pow2 holds, the render target flag must be what brought us here, so one bool picks
		// the message. When both reasons apply, the size message is the one logged.
		blog(LOG_WARNING, "%s", pow2 ? render_target_mipmap_warning : npot_mipmap_warning);
		flags &= ~GS_BUILD_MIPMAPS;
		levels = 1;
	}

	return backend().device_texture_create(device(), width, height, color_format, levels, data,
					       flags);
}

gs_cubetexture *gs_cubetexture_create(uint32_t size, gs_color_format color_format, uint32_t levels,
				      const uint8_t **data, uint32_t flags)
{
	if (!gs_valid("gs_cubetexture_create"))
		return nullptr;

	// Uses the same test as gs_texture_create. One size is enough here, because the faces of a
	// cube are square.
	const bool uses_mipmaps = (flags & GS_BUILD_MIPMAPS) || levels != 1;
	if (uses_mipmaps) {
		if (!is_pow2(size)) {
			blog(LOG_WARNING, "%s", npot_mipmap_warning);
			flags &= ~GS_BUILD_MIPMAPS;
			levels = 1;
		} else if (flags & GS_RENDER_TARGET) {
			// Besides losing its mipmaps, a render target loses its initial data here. In the size
			// case above, data is still passed on, and a render target that asked for one level
			// never enters this block.
			blog(LOG_WARNING, "%s", render_target_mipmap_warning);
			flags &= ~GS_BUILD_MIPMAPS;
			levels = 1;
			data = nullptr;
		}
	}

	return backend().device_cubetexture_create(device(), size, color_format, levels, data,
						   flags);
}

gs_voltexture *gs_voltexture_create(uint32_t width, uint32_t height, uint32_t depth,
				    gs_color_format color_format, uint32_t levels,
				    const uint8_t **data, uint32_t flags)
{
	// The size and mipmap rules of the flat and cube textures are not applied to volume textures;
	// levels and flags reach the back-end as given.
	if (!gs_valid("gs_voltexture_create"))
		return nullptr;
	return backend().device_voltexture_create(device(), width, height, depth, color_format,
						  levels, data, flags);
}

gs_zstencil *gs_zstencil_create(uint32_t width, uint32_t height, gs_zstencil_format format)
{
	if (!gs_valid("gs_zstencil_create"))
		return nullptr;
	return backend().device_zstencil_create(device(), width, height, format);
}

gs_stagesurface *gs_stagesurface_create(uint32_t width, uint32_t height,
					gs_color_format color_format)
{
	if (!gs_valid("gs_stagesurface_create"))
		return nullptr;
	return backend().device_stagesurface_create(device(), width, height, color_format);
}

gs_samplerstate *gs_samplerstate_create(const gs_sampler_info *info)
{
	if (!gs_valid_p("gs_samplerstate_create", info, "info"))
		return nullptr;
	return backend().device_samplerstate_create(device(), info);
}

gs_shader *gs_vertexshader_create(const char *shader, const char *file, char **error_string)
{
	// Only the source text is required. file and error_string go to the back-end as they are, null
	// included.
	if (!gs_valid_p("gs_vertexshader_create", shader, "shader"))
		return nullptr;
	return backend().device_vertexshader_create(device(), shader, file, error_string);
}

gs_shader *gs_pixelshader_create(const char *shader, const char *file, char **error_string)
{
	if (!gs_valid_p("gs_pixelshader_create", shader, "shader"))
		return nullptr;
	return backend().device_pixelshader_create(device(), shader, file, error_string);
}

// Reads the whole file as text and then compiles it as gs_vertexshader_create would, passing the
// path along as the file argument. Null means either that the file could not be read or that the
// back-end refused the shader.
gs_shader *gs_vertexshader_create_from_file(const char *file, char **error_string)
{
	if (!gs_valid_p("gs_vertexshader_create_from_file", file, "file"))
		return nullptr;

	char *text = os_quick_read_utf8_file(file);
	// On this path only the log tells what happened: error_string is not written, so a caller that
	// prints it must have set it to null beforehand.
	if (!text) {
		blog(LOG_ERROR, "Could not load vertex shader file '%s'", file);
		return nullptr;
	}
	gs_shader *shader =
	    backend().device_vertexshader_create(device(), text, file, error_string);
	// The text is owned here and is freed whether or not the shader was created, so the back-end
	// may use it only during the call.
	bfree(text);
	return shader;
}

// Works like the vertex version, including its handling of an unreadable file, but hands the text
// to the pixel shader entry.
gs_shader *gs_pixelshader_create_from_file(const char *file, char **error_string)
{
	if (!gs_valid_p("gs_pixelshader_create_from_file", file, "file"))
		return nullptr;

	char *text = os_quick_read_utf8_file(file);
	if (!text) {
		blog(LOG_ERROR, "Could not load pixel shader file '%s'", file);
		return nullptr;
	}
	gs_shader *shader = backend().device_pixelshader_create(device(), text, file, error_string);
	bfree(text);
	return shader;
}

// With GS_DUP_BUFFER the back-end receives a deep copy and the caller keeps its data. Without the
// flag the caller's own structure is passed on, so it must not be treated as a private copy
// afterwards.
gs_vertexbuffer *gs_vertexbuffer_create(gs_vb_data *data, uint32_t flags)
{
	if (!gs_valid("gs_vertexbuffer_create"))
		return nullptr;

	// Null data, or data with no vertices, is passed on uncopied even when the flag is set;
	// copy_vb_data reads through the pointer and relies on this test. The assignment changes only
	// the local pointer.
	if ((flags & GS_DUP_BUFFER) && data && data->num)
		data = copy_vb_data(data);
	return backend().device_vertexbuffer_create(device(), data, flags);
}

gs_indexbuffer *gs_indexbuffer_create(gs_index_type type, void *indices, size_t num, uint32_t flags)
{
	if (!gs_valid("gs_indexbuffer_create"))
		return nullptr;

	if ((flags & GS_DUP_BUFFER) && indices && num) {
		// GS_UNSIGNED_LONG indices take 4 bytes and all others 2, so 6 indices are copied as 24 or
		// 12 bytes.
		const size_t index_size = type == GS_UNSIGNED_LONG ? 4 : 2;
		// From here on the local name refers to the duplicate and the caller's array stays its
		// own. A null array or a count of 0 skips the copy.
		indices = bmemdup(indices, index_size * num);
	}
	return backend().device_indexbuffer_create(device(), type, indices, num, flags);
}

gs_timer *gs_timer_create(void)
{
	return gs_valid("gs_timer_create") ? backend().device_timer_create(device()) : nullptr;
}

gs_timer_range *gs_timer_range_create(void)
{
	return gs_valid("gs_timer_range_create") ? backend().device_timer_range_create(device())
						 : nullptr;
}

// The luma plane has one 8-bit channel and the chroma plane two, at half the width and height. For
// 1920x1080 that is 2073600 bytes of luma and 1036800 of chroma.
bool gs_texture_create_nv12(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
			    uint32_t height, uint32_t flags)
{
	// The table entry is looked up before the helper runs its gs_valid check, because arguments
	// are evaluated first. The test of thread_graphics keeps backend() from reading through null,
	// and the helper then rejects the call.
	return create_two_plane_textures(
	    "gs_texture_create_nv12", "NV12", tex_y, tex_uv, width, height, flags,
	    thread_graphics ? backend().device_texture_create_nv12 : nullptr, GS_R8, GS_R8G8);
}

// Uses the same plane layout as NV12 but with 16-bit channels, which doubles the bytes of each
// plane.
bool gs_texture_create_p010(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
			    uint32_t height, uint32_t flags)
{
	return create_two_plane_textures(
	    "gs_texture_create_p010", "P010", tex_y, tex_uv, width, height, flags,
	    thread_graphics ? backend().device_texture_create_p010 : nullptr, GS_R16, GS_RG16);
}

gs_stagesurface *gs_stagesurface_create_nv12(uint32_t width, uint32_t height)
{
	// As with the textures, thread_graphics is tested here because the entry is fetched before the
	// helper checks the context.
	return create_two_plane_stagesurface(
	    "gs_stagesurface_create_nv12", "NV12", width, height,
	    thread_graphics ? backend().device_stagesurface_create_nv12 : nullptr);
}

gs_stagesurface *gs_stagesurface_create_p010(uint32_t width, uint32_t height)
{
	return create_two_plane_stagesurface(
	    "gs_stagesurface_create_p010", "P010", width, height,
	    thread_graphics ? backend().device_stagesurface_create_p010 : nullptr);
}

// Reports on the back-end's own NV12 support. A false does not mean that gs_texture_create_nv12
// must fail, since that call can fall back on two separate textures.
bool gs_nv12_available(void)
{
	if (!gs_valid("gs_nv12_available") || !backend().device_nv12_available)
		return false;
	return backend().device_nv12_available(device());
}

bool gs_p010_available(void)
{
	if (!gs_valid("gs_p010_available") || !backend().device_p010_available)
		return false;
	return backend().device_p010_available(device());
}

bool gs_can_adapter_fast_clear(void)
{
	// A missing entry is reported as false, the same as an adapter that lacks the ability.
	if (!gs_valid("gs_can_adapter_fast_clear") || !backend().device_can_adapter_fast_clear)
		return false;
	return backend().device_can_adapter_fast_clear(device());
}

bool gs_gdi_texture_available(void)
{
	// This query takes no device and its entry is called without a null test, so each back-end
	// must provide it even where the answer is no. The GDI creation call below does test its
	// entry.
	return gs_valid("gs_gdi_texture_available") ? backend().device_gdi_texture_available()
						    : false;
}

bool gs_shared_texture_available(void)
{
	return gs_valid("gs_shared_texture_available") ? backend().device_shared_texture_available()
						       : false;
}

gs_texture *gs_texture_create_gdi(uint32_t width, uint32_t height)
{
	if (!gs_valid("gs_texture_create_gdi") || !backend().device_texture_create_gdi)
		return nullptr;
	return backend().device_texture_create_gdi(device(), width, height);
}

gs_texture *gs_texture_open_shared(uint32_t handle)
{
	// A null entry gives null here, so callers can try shared textures on every back-end and need
	// only test the result.
	if (!gs_valid("gs_texture_open_shared") || !backend().device_texture_open_shared)
		return nullptr;
	return backend().device_texture_open_shared(device(), handle);
}

gs_texture *gs_texture_open_nt_shared(uint32_t handle)
{
	if (!gs_valid("gs_texture_open_nt_shared") || !backend().device_texture_open_nt_shared)
		return nullptr;
	return backend().device_texture_open_nt_shared(device(), handle);
}

gs_texture *gs_texture_wrap_obj(void *obj)
{
	if (!gs_valid("gs_texture_wrap_obj") || !backend().device_texture_wrap_obj)
		return nullptr;
	return backend().device_texture_wrap_obj(device(), obj);
}

uint32_t gs_texture_get_shared_handle(gs_texture *tex)
{
	// GS_INVALID_HANDLE, not 0, marks failure, so callers must compare the result with that
	// constant.
	if (!gs_valid("gs_texture_get_shared_handle") ||
	    !backend().device_texture_get_shared_handle)
		return GS_INVALID_HANDLE;
	return backend().device_texture_get_shared_handle(tex);
}

// Returns -1 if there is no context or no such entry; other values come unchanged from the
// back-end. The texture pointer is not tested here, so it must be valid.
int gs_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms)
{
	if (!gs_valid("gs_texture_acquire_sync") || !backend().device_texture_acquire_sync)
		return -1;
	return backend().device_texture_acquire_sync(tex, key, ms);
}

// Pairs with gs_texture_acquire_sync and fails with the same -1. The key is passed separately, so
// it may differ from the one used to acquire.
int gs_texture_release_sync(gs_texture *tex, uint64_t key)
{
	if (!gs_valid("gs_texture_release_sync") || !backend().device_texture_release_sync)
		return -1;
	return backend().device_texture_release_sync(tex, key);
}

bool gs_is_monitor_hdr(void *monitor)
{
	return gs_valid("gs_is_monitor_hdr") ? backend().device_is_monitor_hdr(device(), monitor)
					     : false;
}

/* Pipeline state. */

gs_texture_type gs_get_texture_type(const gs_texture *texture)
{
	// A null texture is reported as GS_TEXTURE_2D, so test the pointer first where the type
	// decides what to do next.
	if (!gs_valid_p("gs_get_texture_type", texture, "texture"))
		return GS_TEXTURE_2D;
	return backend().device_get_texture_type(texture);
}

// The buffer is not tested: a null one goes on to the back-end instead of being dropped here. The
// other load calls below treat their object in the same way.
void gs_load_vertexbuffer(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid("gs_load_vertexbuffer"))
		backend().device_load_vertexbuffer(device(), vertbuffer);
}

void gs_load_indexbuffer(gs_indexbuffer *indexbuffer)
{
	if (gs_valid("gs_load_indexbuffer"))
		backend().device_load_indexbuffer(device(), indexbuffer);
}

void gs_load_texture(gs_texture *tex, int unit)
{
	if (gs_valid("gs_load_texture"))
		backend().device_load_texture(device(), tex, unit);
}

void gs_load_samplerstate(gs_samplerstate *samplerstate, int unit)
{
	if (gs_valid("gs_load_samplerstate"))
		backend().device_load_samplerstate(device(), samplerstate, unit);
}

void gs_load_vertexshader(gs_shader *vertshader)
{
	if (gs_valid("gs_load_vertexshader"))
		backend().device_load_vertexshader(device(), vertshader);
}

void gs_load_pixelshader(gs_shader *pixelshader)
{
	if (gs_valid("gs_load_pixelshader"))
		backend().device_load_pixelshader(device(), pixelshader);
}

void gs_load_default_samplerstate(bool b_3d, int unit)
{
	if (gs_valid("gs_load_default_samplerstate"))
		backend().device_load_default_samplerstate(device(), b_3d, unit);
}

gs_shader *gs_get_vertex_shader(void)
{
	return gs_valid("gs_get_vertex_shader") ? backend().device_get_vertex_shader(device())
						: nullptr;
}

gs_shader *gs_get_pixel_shader(void)
{
	return gs_valid("gs_get_pixel_shader") ? backend().device_get_pixel_shader(device())
					       : nullptr;
}

gs_texture *gs_get_render_target(void)
{
	return gs_valid("gs_get_render_target") ? backend().device_get_render_target(device())
						: nullptr;
}

gs_zstencil *gs_get_zstencil_target(void)
{
	return gs_valid("gs_get_zstencil_target") ? backend().device_get_zstencil_target(device())
						  : nullptr;
}

// Both pointers are forwarded even when null, so the back-end decides what an absent target or
// depth buffer means. No colour space is given; the variant below passes one explicitly.
void gs_set_render_target(gs_texture *tex, gs_zstencil *zstencil)
{
	if (gs_valid("gs_set_render_target"))
		backend().device_set_render_target(device(), tex, zstencil);
}

void gs_set_render_target_with_color_space(gs_texture *tex, gs_zstencil *zstencil,
					   gs_color_space space)
{
	if (gs_valid("gs_set_render_target_with_color_space"))
		backend().device_set_render_target_with_color_space(device(), tex, zstencil, space);
}

void gs_set_cube_render_target(gs_texture *cubetex, int side, gs_zstencil *zstencil)
{
	if (gs_valid("gs_set_cube_render_target"))
		backend().device_set_cube_render_target(device(), cubetex, side, zstencil);
}

void gs_enable_framebuffer_srgb(bool enable)
{
	if (gs_valid("gs_enable_framebuffer_srgb"))
		backend().device_enable_framebuffer_srgb(device(), enable);
}

bool gs_framebuffer_srgb_enabled(void)
{
	return gs_valid("gs_framebuffer_srgb_enabled")
		   ? backend().device_framebuffer_srgb_enabled(device())
		   : false;
}

void gs_copy_texture(gs_texture *dst, gs_texture *src)
{
	// Both textures are needed for a whole copy, so the call does nothing when either is null.
	if (gs_valid_p2("gs_copy_texture", dst, "dst", src, "src"))
		backend().device_copy_texture(device(), dst, src);
}

void gs_copy_texture_region(gs_texture *dst, uint32_t dst_x, uint32_t dst_y, gs_texture *src,
			    uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	if (gs_valid_p("gs_copy_texture_region", dst, "dst"))
		backend().device_copy_texture_region(device(), dst, dst_x, dst_y, src, src_x, src_y,
						     src_w, src_h);
}

void gs_stage_texture(gs_stagesurface *dst, gs_texture *src)
{
	if (gs_valid("gs_stage_texture"))
		backend().device_stage_texture(device(), dst, src);
}

void gs_begin_frame(void)
{
	if (gs_valid("gs_begin_frame"))
		backend().device_begin_frame(device());
}

void gs_begin_scene(void)
{
	if (gs_valid("gs_begin_scene"))
		backend().device_begin_scene(device());
}

void gs_draw(gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	if (gs_valid("gs_draw"))
		backend().device_draw(device(), draw_mode, start_vert, num_verts);
}

void gs_end_scene(void)
{
	if (gs_valid("gs_end_scene"))
		backend().device_end_scene(device());
}

void gs_load_swapchain(gs_swapchain *swapchain)
{
	if (gs_valid("gs_load_swapchain"))
		backend().device_load_swapchain(device(), swapchain);
}

// The flags choose what is cleared, and the values go on as given. Only the context is checked, so
// color may reach the back-end as null.
void gs_clear(uint32_t clear_flags, const vec4 *color, float depth, uint8_t stencil)
{
	if (gs_valid("gs_clear"))
		backend().device_clear(device(), clear_flags, color, depth, stencil);
}

// False is also the answer without a context, so a loop that waits for true would not end on a
// thread that has not entered one.
bool gs_is_present_ready(void)
{
	return gs_valid("gs_is_present_ready") ? backend().device_is_present_ready(device())
					       : false;
}

void gs_present(void)
{
	if (gs_valid("gs_present"))
		backend().device_present(device());
}

void gs_flush(void)
{
	if (gs_valid("gs_flush"))
		backend().device_flush(device());
}

void gs_set_cull_mode(gs_cull_mode mode)
{
	if (gs_valid("gs_set_cull_mode"))
		backend().device_set_cull_mode(device(), mode);
}

gs_cull_mode gs_get_cull_mode(void)
{
	// GS_NEITHER is the fallback, a real mode that a caller may also have set.
	return gs_valid("gs_get_cull_mode") ? backend().device_get_cull_mode(device()) : GS_NEITHER;
}

void gs_enable_depth_test(bool enable)
{
	if (gs_valid("gs_enable_depth_test"))
		backend().device_enable_depth_test(device(), enable);
}

void gs_enable_stencil_test(bool enable)
{
	if (gs_valid("gs_enable_stencil_test"))
		backend().device_enable_stencil_test(device(), enable);
}

void gs_enable_stencil_write(bool enable)
{
	if (gs_valid("gs_enable_stencil_write"))
		backend().device_enable_stencil_write(device(), enable);
}

void gs_enable_color(bool red, bool green, bool blue, bool alpha)
{
	if (gs_valid("gs_enable_color"))
		backend().device_enable_color(device(), red, green, blue, alpha);
}

void gs_depth_function(gs_depth_test test)
{
	if (gs_valid("gs_depth_function"))
		backend().device_depth_function(device(), test);
}

void gs_stencil_function(gs_stencil_side side, gs_depth_test test)
{
	if (gs_valid("gs_stencil_function"))
		backend().device_stencil_function(device(), side, test);
}

void gs_stencil_op(gs_stencil_side side, gs_stencil_op_type fail, gs_stencil_op_type zfail,
		   gs_stencil_op_type zpass)
{
	if (gs_valid("gs_stencil_op"))
		backend().device_stencil_op(device(), side, fail, zfail, zpass);
}

void gs_set_viewport(int x, int y, int width, int height)
{
	if (gs_valid("gs_set_viewport"))
		backend().device_set_viewport(device(), x, y, width, height);
}

// rect is required and is left unchanged if the check fails.
void gs_get_viewport(gs_rectangle *rect)
{
	if (gs_valid_p("gs_get_viewport", rect, "rect"))
		backend().device_get_viewport(device(), rect);
}

// Unlike the viewport getter, this accepts a null rect and passes it on, so the check covers the
// context only.
void gs_set_scissor_rect(const gs_rectangle *rect)
{
	if (gs_valid("gs_set_scissor_rect"))
		backend().device_set_scissor_rect(device(), rect);
}

void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (gs_valid("gs_ortho"))
		backend().device_ortho(device(), left, right, top, bottom, znear, zfar);
}

void gs_frustum(float left, float right, float top, float bottom, float znear, float zfar)
{
	if (gs_valid("gs_frustum"))
		backend().device_frustum(device(), left, right, top, bottom, znear, zfar);
}

// Each push needs a matching pop, as the stack is kept by the back-end and nothing here counts the
// depth.
void gs_projection_push(void)
{
	if (gs_valid("gs_projection_push"))
		backend().device_projection_push(device());
}

void gs_projection_pop(void)
{
	if (gs_valid("gs_projection_pop"))
		backend().device_projection_pop(device());
}

void gs_debug_marker_begin(const float color[4], const char *markername)
{
	// The entry takes the name before the colour, the reverse of this function's parameters. A
	// null name is replaced by the text "(null)", so the back-end always gets a string.
	if (gs_valid("gs_debug_marker_begin"))
		backend().device_debug_marker_begin(device(), markername ? markername : "(null)",
						    color);
}

void gs_debug_marker_begin_format(const float color[4], const char *format, ...)
{
	// A null format must not reach vsnprintf. Handing on a null name gives such a marker the same
	// "(null)" text as the plain call.
	if (!format) {
		gs_debug_marker_begin(color, nullptr);
		return;
	}

	// The name may have 63 characters and its terminator. vsnprintf cuts longer text and still
	// terminates it, so a long marker is shortened rather than written past the array.
	char markername[64];
	va_list args;
	va_start(args, format);
	vsnprintf(markername, sizeof(markername), format, args);
	va_end(args);
	// The array lives on this stack frame, so a back-end that keeps the name beyond the call has
	// to copy it. The context check is also left to this call, after the text has been formatted.
	gs_debug_marker_begin(color, markername);
}

void gs_debug_marker_end(void)
{
	if (gs_valid("gs_debug_marker_end"))
		backend().device_debug_marker_end(device());
}

void gs_register_loss_callbacks(const gs_device_loss *callbacks)
{
	// Loss callbacks are optional for a back-end. Without the entry nothing is registered and the
	// caller is not told, as the function returns no value.
	if (gs_valid("gs_register_loss_callbacks") && backend().device_register_loss_callbacks)
		backend().device_register_loss_callbacks(device(), callbacks);
}

// The registration is identified by data alone, so pass the same pointer that was given when
// registering.
void gs_unregister_loss_callbacks(void *data)
{
	if (gs_valid("gs_unregister_loss_callbacks") && backend().device_unregister_loss_callbacks)
		backend().device_unregister_loss_callbacks(device(), data);
}

void gs_cubetexture_set_image(gs_cubetexture *, uint32_t, const void *, uint32_t, bool) {}

void gs_draw_cube_backdrop(gs_cubetexture *, const quat *, float, float, float, float, float) {}

void gs_set_3d_mode(double, double, double) {}

/* Objects. */

void gs_swapchain_destroy(gs_swapchain *swapchain)
{
	if (gs_valid("gs_swapchain_destroy") && swapchain)
		backend().gs_swapchain_destroy(swapchain);
}

// Ignoring null matters inside this file too: create_two_plane_textures relies on it when only one
// of its two textures was made.
void gs_texture_destroy(gs_texture *tex)
{
	if (gs_valid("gs_texture_destroy") && tex)
		backend().gs_texture_destroy(tex);
}

uint32_t gs_texture_get_width(const gs_texture *tex)
{
	// A size of 0 means that the context or the texture was missing.
	return gs_valid_p("gs_texture_get_width", tex, "tex") ? backend().gs_texture_get_width(tex)
							      : 0;
}

uint32_t gs_texture_get_height(const gs_texture *tex)
{
	return gs_valid_p("gs_texture_get_height", tex, "tex")
		   ? backend().gs_texture_get_height(tex)
		   : 0;
}

gs_color_format gs_texture_get_color_format(const gs_texture *tex)
{
	if (!gs_valid_p("gs_texture_get_color_format", tex, "tex"))
		return GS_UNKNOWN;
	return backend().gs_texture_get_color_format(tex);
}

// On success ptr and linesize are filled by the back-end, and gs_texture_unmap must follow. Both
// outputs are required. On false there is nothing to unmap.
bool gs_texture_map(gs_texture *tex, uint8_t **ptr, uint32_t *linesize)
{
	if (!gs_valid_p3("gs_texture_map", tex, "tex", ptr, "ptr", linesize, "linesize"))
		return false;
	return backend().gs_texture_map(tex, ptr, linesize);
}

void gs_texture_unmap(gs_texture *tex)
{
	if (gs_valid_p("gs_texture_unmap", tex, "tex"))
		backend().gs_texture_unmap(tex);
}

bool gs_texture_is_rect(const gs_texture *tex)
{
	// The entry is optional, and a back-end without it reports every texture as not rectangular.
	if (!gs_valid_p("gs_texture_is_rect", tex, "tex") || !backend().gs_texture_is_rect)
		return false;
	return backend().gs_texture_is_rect(tex);
}

void *gs_texture_get_obj(gs_texture *tex)
{
	return gs_valid_p("gs_texture_get_obj", tex, "tex") ? backend().gs_texture_get_obj(tex)
							    : nullptr;
}

// Copies a full image from memory into the texture by mapping it, copying the rows and unmapping
// it. The texture must be one that the back-end can map. data must hold linesize bytes for every
// row of the texture's height, since no length is passed to check against.
void gs_texture_set_image(gs_texture *tex, const uint8_t *data, uint32_t linesize, bool flip)
{
	if (!gs_valid_p2("gs_texture_set_image", tex, "tex", data, "data"))
		return;

	uint8_t *mapped = nullptr;
	uint32_t mapped_linesize = 0;
	// The table is used directly because the check above already covers the context and the
	// texture. If mapping fails the function returns silently and the texture is unchanged.
	if (!backend().gs_texture_map(tex, &mapped, &mapped_linesize))
		return;

	const uint32_t height = backend().gs_texture_get_height(tex);
	// The two row lengths may differ, as the back-end can pad its rows. Taking the smaller keeps
	// each copy inside both: with 400 source bytes and 512 mapped ones, 400 are copied and the
	// last 112 of the row are not written.
	const size_t row_size = linesize < mapped_linesize ? linesize : mapped_linesize;

	if (flip) {
		// Fills the texture from the top while reading the source from the bottom. With a height
		// of 4, row 0 takes source row 3 and row 3 takes source row 0. The size_t casts keep the
		// offset from being computed in 32 bits.
		for (uint32_t row = 0; row < height; row++)
			memcpy(mapped + size_t(mapped_linesize) * row,
			       data + size_t(linesize) * (height - row - 1), row_size);
	} else if (linesize == mapped_linesize) {
		// Equal row lengths mean the two layouts match, so one copy moves the whole image, any row
		// padding included.
		memcpy(mapped, data, size_t(linesize) * height);
	} else {
		// Each side advances by its own row length. A single copy here would shift every row after
		// the first.
		for (uint32_t row = 0; row < height; row++)
			memcpy(mapped + size_t(mapped_linesize) * row,
			       data + size_t(linesize) * row, row_size);
	}

	// Reached from all three copy branches, so each successful map is undone exactly once.
	backend().gs_texture_unmap(tex);
}

// Only for back-ends with GDI support; elsewhere the entry is null and so is the result. A context
// obtained here is given back with gs_texture_release_dc.
void *gs_texture_get_dc(gs_texture *gdi_tex)
{
	if (!gs_valid_p("gs_texture_get_dc", gdi_tex, "gdi_tex") || !backend().gs_texture_get_dc)
		return nullptr;
	return backend().gs_texture_get_dc(gdi_tex);
}

void gs_texture_release_dc(gs_texture *gdi_tex)
{
	if (gs_valid_p("gs_texture_release_dc", gdi_tex, "gdi_tex") &&
	    backend().gs_texture_release_dc)
		backend().gs_texture_release_dc(gdi_tex);
}

void gs_cubetexture_destroy(gs_cubetexture *cubetex)
{
	if (gs_valid("gs_cubetexture_destroy") && cubetex)
		backend().gs_cubetexture_destroy(cubetex);
}

uint32_t gs_cubetexture_get_size(const gs_cubetexture *cubetex)
{
	return gs_valid_p("gs_cubetexture_get_size", cubetex, "cubetex")
		   ? backend().gs_cubetexture_get_size(cubetex)
		   : 0;
}

gs_color_format gs_cubetexture_get_color_format(const gs_cubetexture *cubetex)
{
	// GS_UNKNOWN marks a failed check, which sets this getter apart from those that fall back on
	// an ordinary value.
	if (!gs_valid_p("gs_cubetexture_get_color_format", cubetex, "cubetex"))
		return GS_UNKNOWN;
	return backend().gs_cubetexture_get_color_format(cubetex);
}

void gs_voltexture_destroy(gs_voltexture *voltex)
{
	if (gs_valid("gs_voltexture_destroy") && voltex)
		backend().gs_voltexture_destroy(voltex);
}

uint32_t gs_voltexture_get_width(const gs_voltexture *voltex)
{
	return gs_valid_p("gs_voltexture_get_width", voltex, "voltex")
		   ? backend().gs_voltexture_get_width(voltex)
		   : 0;
}

uint32_t gs_voltexture_get_height(const gs_voltexture *voltex)
{
	return gs_valid_p("gs_voltexture_get_height", voltex, "voltex")
		   ? backend().gs_voltexture_get_height(voltex)
		   : 0;
}

uint32_t gs_voltexture_get_depth(const gs_voltexture *voltex)
{
	return gs_valid_p("gs_voltexture_get_depth", voltex, "voltex")
		   ? backend().gs_voltexture_get_depth(voltex)
		   : 0;
}

gs_color_format gs_voltexture_get_color_format(const gs_voltexture *voltex)
{
	if (!gs_valid_p("gs_voltexture_get_color_format", voltex, "voltex"))
		return GS_UNKNOWN;
	return backend().gs_voltexture_get_color_format(voltex);
}

void gs_stagesurface_destroy(gs_stagesurface *stagesurf)
{
	if (gs_valid("gs_stagesurface_destroy") && stagesurf)
		backend().gs_stagesurface_destroy(stagesurf);
}

uint32_t gs_stagesurface_get_width(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_width", stagesurf, "stagesurf"))
		return 0;
	return backend().gs_stagesurface_get_width(stagesurf);
}

uint32_t gs_stagesurface_get_height(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_height", stagesurf, "stagesurf"))
		return 0;
	return backend().gs_stagesurface_get_height(stagesurf);
}

gs_color_format gs_stagesurface_get_color_format(const gs_stagesurface *stagesurf)
{
	if (!gs_valid_p("gs_stagesurface_get_color_format", stagesurf, "stagesurf"))
		return GS_UNKNOWN;
	return backend().gs_stagesurface_get_color_format(stagesurf);
}

// Gives the CPU a pointer to the staged pixels and the length of a row in bytes. Step through rows
// by linesize, not by width times pixel size, as rows may be padded. Follow a true result with
// gs_stagesurface_unmap.
bool gs_stagesurface_map(gs_stagesurface *stagesurf, uint8_t **data, uint32_t *linesize)
{
	if (!gs_valid_p3("gs_stagesurface_map", stagesurf, "stagesurf", data, "data", linesize,
			 "linesize"))
		return false;
	return backend().gs_stagesurface_map(stagesurf, data, linesize);
}

void gs_stagesurface_unmap(gs_stagesurface *stagesurf)
{
	if (gs_valid_p("gs_stagesurface_unmap", stagesurf, "stagesurf"))
		backend().gs_stagesurface_unmap(stagesurf);
}

void gs_zstencil_destroy(gs_zstencil *zstencil)
{
	if (gs_valid("gs_zstencil_destroy") && zstencil)
		backend().gs_zstencil_destroy(zstencil);
}

void gs_samplerstate_destroy(gs_samplerstate *samplerstate)
{
	if (gs_valid("gs_samplerstate_destroy") && samplerstate)
		backend().gs_samplerstate_destroy(samplerstate);
}

void gs_vertexbuffer_destroy(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid("gs_vertexbuffer_destroy") && vertbuffer)
		backend().gs_vertexbuffer_destroy(vertbuffer);
}

void gs_vertexbuffer_flush(gs_vertexbuffer *vertbuffer)
{
	if (gs_valid_p("gs_vertexbuffer_flush", vertbuffer, "vertbuffer"))
		backend().gs_vertexbuffer_flush(vertbuffer);
}

void gs_vertexbuffer_flush_direct(gs_vertexbuffer *vertbuffer, const gs_vb_data *data)
{
	// The data is only read through a const pointer and no copy is made here, unlike creation with
	// GS_DUP_BUFFER.
	if (gs_valid_p2("gs_vertexbuffer_flush_direct", vertbuffer, "vertbuffer", data, "data"))
		backend().gs_vertexbuffer_flush_direct(vertbuffer, data);
}

gs_vb_data *gs_vertexbuffer_get_data(const gs_vertexbuffer *vertbuffer)
{
	if (!gs_valid_p("gs_vertexbuffer_get_data", vertbuffer, "vertbuffer"))
		return nullptr;
	return backend().gs_vertexbuffer_get_data(vertbuffer);
}

void gs_indexbuffer_destroy(gs_indexbuffer *indexbuffer)
{
	if (gs_valid("gs_indexbuffer_destroy") && indexbuffer)
		backend().gs_indexbuffer_destroy(indexbuffer);
}

void gs_indexbuffer_flush(gs_indexbuffer *indexbuffer)
{
	if (gs_valid_p("gs_indexbuffer_flush", indexbuffer, "indexbuffer"))
		backend().gs_indexbuffer_flush(indexbuffer);
}

void gs_indexbuffer_flush_direct(gs_indexbuffer *indexbuffer, const void *data)
{
	// No size is passed, so data must hold as many indices, of the same type, as the buffer was
	// created with.
	if (gs_valid_p2("gs_indexbuffer_flush_direct", indexbuffer, "indexbuffer", data, "data"))
		backend().gs_indexbuffer_flush_direct(indexbuffer, data);
}

void *gs_indexbuffer_get_data(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_get_data", indexbuffer, "indexbuffer"))
		return nullptr;
	return backend().gs_indexbuffer_get_data(indexbuffer);
}

size_t gs_indexbuffer_get_num_indices(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_get_num_indices", indexbuffer, "indexbuffer"))
		return 0;
	return backend().gs_indexbuffer_get_num_indices(indexbuffer);
}

gs_index_type gs_indexbuffer_get_type(const gs_indexbuffer *indexbuffer)
{
	if (!gs_valid_p("gs_indexbuffer_get_type", indexbuffer, "indexbuffer"))
		return GS_UNSIGNED_SHORT;
	return backend().gs_indexbuffer_get_type(indexbuffer);
}

void gs_timer_destroy(gs_timer *timer)
{
	if (gs_valid("gs_timer_destroy") && timer)
		backend().gs_timer_destroy(timer);
}

// A null timer is ignored, as in the destroy calls, so code can keep its begin and end calls when
// no timer could be created.
void gs_timer_begin(gs_timer *timer)
{
	if (gs_valid("gs_timer_begin") && timer)
		backend().gs_timer_begin(timer);
}

void gs_timer_end(gs_timer *timer)
{
	if (gs_valid("gs_timer_end") && timer)
		backend().gs_timer_end(timer);
}

// Here a null timer gives false instead of being ignored. ticks should be read only after a true
// result.
bool gs_timer_get_data(gs_timer *timer, uint64_t *ticks)
{
	if (!gs_valid_p2("gs_timer_get_data", timer, "timer", ticks, "ticks"))
		return false;
	return backend().gs_timer_get_data(timer, ticks);
}

void gs_timer_range_destroy(gs_timer_range *range)
{
	if (gs_valid("gs_timer_range_destroy") && range)
		backend().gs_timer_range_destroy(range);
}

void gs_timer_range_begin(gs_timer_range *range)
{
	if (gs_valid("gs_timer_range_begin") && range)
		backend().gs_timer_range_begin(range);
}

void gs_timer_range_end(gs_timer_range *range)
{
	if (gs_valid("gs_timer_range_end") && range)
		backend().gs_timer_range_end(range);
}

// Supplies what is needed to read timer ticks: frequency turns them into time, and disjoint tells
// whether they can be relied on. Both outputs are required.
bool gs_timer_range_get_data(gs_timer_range *range, bool *disjoint, uint64_t *frequency)
{
	if (!gs_valid_p2("gs_timer_range_get_data", disjoint, "disjoint", frequency, "frequency"))
		return false;
	return backend().gs_timer_range_get_data(range, disjoint, frequency);
}

void gs_shader_destroy(gs_shader *shader)
{
	if (gs_valid("gs_shader_destroy") && shader)
		backend().gs_shader_destroy(shader);
}

int gs_shader_get_num_params(const gs_shader *shader)
{
	// A failed check gives 0, so a loop over the parameters simply does not run.
	return gs_valid_p("gs_shader_get_num_params", shader, "shader")
		   ? backend().gs_shader_get_num_params(shader)
		   : 0;
}

gs_shader_param *gs_shader_get_param_by_idx(gs_shader *shader, uint32_t param)
{
	if (!gs_valid_p("gs_shader_get_param_by_idx", shader, "shader"))
		return nullptr;
	return backend().gs_shader_get_param_by_idx(shader, param);
}

gs_shader_param *gs_shader_get_param_by_name(gs_shader *shader, const char *name)
{
	// Both the shader and the name must be given. A null result then covers a failed check as well
	// as whatever null the back-end returns.
	if (!gs_valid_p2("gs_shader_get_param_by_name", shader, "shader", name, "name"))
		return nullptr;
	return backend().gs_shader_get_param_by_name(shader, name);
}

gs_shader_param *gs_shader_get_viewproj_matrix(const gs_shader *shader)
{
	if (!gs_valid_p("gs_shader_get_viewproj_matrix", shader, "shader"))
		return nullptr;
	return backend().gs_shader_get_viewproj_matrix(shader);
}

gs_shader_param *gs_shader_get_world_matrix(const gs_shader *shader)
{
	if (!gs_valid_p("gs_shader_get_world_matrix", shader, "shader"))
		return nullptr;
	return backend().gs_shader_get_world_matrix(shader);
}

void gs_shader_get_param_info(const gs_shader_param *param, gs_shader_param_info *info)
{
	if (gs_valid_p2("gs_shader_get_param_info", param, "param", info, "info"))
		backend().gs_shader_get_param_info(param, info);
}

void gs_shader_set_bool(gs_shader_param *param, bool val)
{
	// The setters take a parameter, not a shader, so its handle must first be fetched through one
	// of the lookups above. A null param is stopped here, before the back-end.
	if (gs_valid_p("gs_shader_set_bool", param, "param"))
		backend().gs_shader_set_bool(param, val);
}

void gs_shader_set_float(gs_shader_param *param, float val)
{
	if (gs_valid_p("gs_shader_set_float", param, "param"))
		backend().gs_shader_set_float(param, val);
}

void gs_shader_set_int(gs_shader_param *param, int val)
{
	if (gs_valid_p("gs_shader_set_int", param, "param"))
		backend().gs_shader_set_int(param, val);
}

void gs_shader_set_matrix3(gs_shader_param *param, const matrix3 *val)
{
	if (gs_valid_p2("gs_shader_set_matrix3", param, "param", val, "val"))
		backend().gs_shader_set_matrix3(param, val);
}

void gs_shader_set_matrix4(gs_shader_param *param, const matrix4 *val)
{
	if (gs_valid_p2("gs_shader_set_matrix4", param, "param", val, "val"))
		backend().gs_shader_set_matrix4(param, val);
}

void gs_shader_set_vec2(gs_shader_param *param, const vec2 *val)
{
	if (gs_valid_p2("gs_shader_set_vec2", param, "param", val, "val"))
		backend().gs_shader_set_vec2(param, val);
}

void gs_shader_set_vec3(gs_shader_param *param, const vec3 *val)
{
	if (gs_valid_p2("gs_shader_set_vec3", param, "param", val, "val"))
		backend().gs_shader_set_vec3(param, val);
}

void gs_shader_set_vec4(gs_shader_param *param, const vec4 *val)
{
	if (gs_valid_p2("gs_shader_set_vec4", param, "param", val, "val"))
		backend().gs_shader_set_vec4(param, val);
}

void gs_shader_set_texture(gs_shader_param *param, gs_texture *val)
{
	// Only param is checked. A null texture is passed on, unlike the null values that the vector
	// and matrix setters refuse.
	if (gs_valid_p("gs_shader_set_texture", param, "param"))
		backend().gs_shader_set_texture(param, val);
}

// The untyped setter: size is forwarded unchecked and must match both the memory behind val and
// the parameter's type.
void gs_shader_set_val(gs_shader_param *param, const void *val, size_t size)
{
	if (gs_valid_p2("gs_shader_set_val", param, "param", val, "val"))
		backend().gs_shader_set_val(param, val, size);
}

void gs_shader_set_default(gs_shader_param *param)
{
	if (gs_valid_p("gs_shader_set_default", param, "param"))
		backend().gs_shader_set_default(param);
}

void gs_shader_set_next_sampler(gs_shader_param *param, gs_samplerstate *sampler)
{
	if (gs_valid_p("gs_shader_set_next_sampler", param, "param"))
		backend().gs_shader_set_next_sampler(param, sampler);
}

bool gs_get_duplicator_monitor_info(int monitor_idx, gs_monitor_info *monitor_info)
{
	// Monitor capture is optional for a back-end, so this call and the duplicator calls below test
	// their table entry besides the usual checks. On false, monitor_info has not been filled in
	// here.
	if (!gs_valid_p("gs_get_duplicator_monitor_info", monitor_info, "monitor_info") ||
	    !backend().device_get_duplicator_monitor_info)
		return false;
	return backend().device_get_duplicator_monitor_info(device(), monitor_idx, monitor_info);
}

int gs_duplicator_get_monitor_index(void *monitor)
{
	// The fallback is 0, so callers should make sure that the back-end supports duplication before
	// using the result as an index.
	if (!gs_valid("gs_duplicator_get_monitor_index") ||
	    !backend().device_duplicator_get_monitor_index)
		return 0;
	return backend().device_duplicator_get_monitor_index(device(), monitor);
}

gs_duplicator *gs_duplicator_create(int monitor_idx)
{
	if (!gs_valid("gs_duplicator_create") || !backend().device_duplicator_create)
		return nullptr;
	return backend().device_duplicator_create(device(), monitor_idx);
}

void gs_duplicator_destroy(gs_duplicator *duplicator)
{
	// All three conditions must hold; a null duplicator, such as one from a failed
	// gs_duplicator_create, is ignored.
	if (gs_valid("gs_duplicator_destroy") && duplicator && backend().gs_duplicator_destroy)
		backend().gs_duplicator_destroy(duplicator);
}

bool gs_duplicator_update_frame(gs_duplicator *duplicator)
{
	if (!gs_valid_p("gs_duplicator_update_frame", duplicator, "duplicator") ||
	    !backend().gs_duplicator_update_frame)
		return false;
	return backend().gs_duplicator_update_frame(duplicator);
}

gs_texture *gs_duplicator_get_texture(gs_duplicator *duplicator)
{
	// Null has to be handled by the caller even for a valid duplicator, because the back-end may
	// lack this entry.
	if (!gs_valid_p("gs_duplicator_get_texture", duplicator, "duplicator") ||
	    !backend().gs_duplicator_get_texture)
		return nullptr;
	return backend().gs_duplicator_get_texture(duplicator);
}

gs_color_space gs_duplicator_get_color_space(gs_duplicator *duplicator)
{
	if (!gs_valid_p("gs_duplicator_get_color_space", duplicator, "duplicator") ||
	    !backend().gs_duplicator_get_color_space)
		return GS_CS_SRGB;
	return backend().gs_duplicator_get_color_space(duplicator);
}

float gs_duplicator_get_sdr_white_level(gs_duplicator *duplicator)
{
	// Without a context, a duplicator or the entry, the level is taken as 80.0, so callers that
	// scale by it never get 0 from this path.
	if (!gs_valid_p("gs_duplicator_get_sdr_white_level", duplicator, "duplicator") ||
	    !backend().gs_duplicator_get_sdr_white_level)
		return 80.0f;
	return backend().gs_duplicator_get_sdr_white_level(duplicator);
}
