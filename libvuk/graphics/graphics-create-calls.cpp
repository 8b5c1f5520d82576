// The creation calls of textures, depth buffers, staging surfaces, samplers, shaders, buffers and
// timers, with the rules the core applies first: mipmaps only where they can work, and copies of
// the data a caller keeps.
#include "graphics-calls-internal.hpp"

#include "../util/bmem.h"
#include "../util/platform.h"

namespace {

// A power of two has a single bit set, so clearing its lowest set bit leaves zero: 64 & 63 is 0,
// while 96 & 95 is 64. The lower bound rejects 0, which would pass the bit test, and also 1, so a
// texture with a side of 1 is treated as unable to have mipmaps.
bool is_pow2(uint32_t size)
{
	return size >= 2 && (size & (size - 1)) == 0;
}

constexpr const char *npot_mipmap_warning =
	"Cannot use mipmaps with a non-power-of-two texture.  Disabling mipmaps for this texture.";
constexpr const char *render_target_mipmap_warning =
	"Cannot use mipmaps with render targets.  Disabling mipmaps for this texture.";

// Deep copy: each array present in the source gets its own allocation of num elements, and absent
// ones are skipped. The source pointer is dereferenced at once, so the caller must rule out null
// first, as gs_vertexbuffer_create does.
gs_vb_data *copy_vb_data(const gs_vb_data *data)
{
	gs_vb_data *copy = gs_vbdata_create();
	copy->num = data->num;
	if (data->points)
		copy->points = static_cast<vec3 *>(bmemdup(data->points, sizeof(vec3) * data->num));
	if (data->normals)
		copy->normals = static_cast<vec3 *>(bmemdup(data->normals, sizeof(vec3) * data->num));
	if (data->tangents)
		copy->tangents = static_cast<vec3 *>(bmemdup(data->tangents, sizeof(vec3) * data->num));
	if (data->colors)
		copy->colors = static_cast<uint32_t *>(bmemdup(data->colors, sizeof(uint32_t) * data->num));
	if (data->tvarray && data->num_tex) {
		copy->num_tex = data->num_tex;
		// The zeroed allocation matters because the loop leaves array unset for a source slot
		// without data, and that slot must read as null.
		copy->tvarray = static_cast<gs_uv_array *>(bzalloc(sizeof(gs_uv_array) * data->num_tex));
		for (size_t i = 0; i < data->num_tex; i++) {
			const gs_uv_array &source = data->tvarray[i];
			copy->tvarray[i].width = source.width;
			// The width counts floats per vertex, so width 2 with 100 vertices copies 4 * 2 * 100
			// = 800 bytes.
			if (source.array && source.width)
				copy->tvarray[i].array =
					bmemdup(source.array, sizeof(float) * source.width * data->num);
		}
	}
	return copy;
}

// Every path answers through the message slot: null unless the back-end has a message.
void clear_error(char **error_string)
{
	if (error_string)
		*error_string = nullptr;
}

} // namespace

gs_texture *gs_texture_create(uint32_t width, uint32_t height, gs_color_format color_format, uint32_t levels,
			      const uint8_t **data, uint32_t flags)
{
	if (!gs_valid(__func__))
		return nullptr;

	const bool pow2 = is_pow2(width) && is_pow2(height);
	// Any level count other than 1 counts as a request for mipmaps, including 0, even without the
	// build flag.
	const bool uses_mipmaps = (flags & GS_BUILD_MIPMAPS) || levels != 1;
	if (uses_mipmaps && (!pow2 || (flags & GS_RENDER_TARGET))) {
		// If the size and the render target flag both rule mipmaps out, only the size warning is
		// logged.
		blog(LOG_WARNING, "%s", pow2 ? render_target_mipmap_warning : npot_mipmap_warning);
		// Flag and level count are reset together, since either one alone would still ask the
		// back-end for mipmaps. The texture is still created, with one level.
		flags &= ~GS_BUILD_MIPMAPS;
		levels = 1;
	}

	return backend().device_texture_create(device(), width, height, color_format, levels, data, flags);
}

gs_cubetexture *gs_cubetexture_create(uint32_t size, gs_color_format color_format, uint32_t levels,
				      const uint8_t **data, uint32_t flags)
{
	if (!gs_valid(__func__))
		return nullptr;

	const bool uses_mipmaps = (flags & GS_BUILD_MIPMAPS) || levels != 1;
	if (uses_mipmaps) {
		if (!is_pow2(size)) {
			blog(LOG_WARNING, "%s", npot_mipmap_warning);
			flags &= ~GS_BUILD_MIPMAPS;
			levels = 1;
		} else if (flags & GS_RENDER_TARGET) {
			blog(LOG_WARNING, "%s", render_target_mipmap_warning);
			flags &= ~GS_BUILD_MIPMAPS;
			levels = 1;
			// Only the render target case drops the initial data; a cube with an unsuitable size
			// keeps it and passes it on with one level.
			data = nullptr;
		}
	}

	return backend().device_cubetexture_create(device(), size, color_format, levels, data, flags);
}

// No mipmap rule is applied here: levels and flags reach the back-end as given.
gs_voltexture *gs_voltexture_create(uint32_t width, uint32_t height, uint32_t depth, gs_color_format color_format,
				    uint32_t levels, const uint8_t **data, uint32_t flags)
{
	if (!gs_valid(__func__))
		return nullptr;
	return backend().device_voltexture_create(device(), width, height, depth, color_format, levels, data, flags);
}

gs_zstencil *gs_zstencil_create(uint32_t width, uint32_t height, gs_zstencil_format format)
{
	if (!gs_valid(__func__))
		return nullptr;
	return backend().device_zstencil_create(device(), width, height, format);
}

gs_stagesurface *gs_stagesurface_create(uint32_t width, uint32_t height, gs_color_format color_format)
{
	if (!gs_valid(__func__))
		return nullptr;
	return backend().device_stagesurface_create(device(), width, height, color_format);
}

gs_samplerstate *gs_samplerstate_create(const gs_sampler_info *info)
{
	if (!gs_valid_p(__func__, info, "info"))
		return nullptr;
	return backend().device_samplerstate_create(device(), info);
}

gs_shader *gs_vertexshader_create(const char *shader, const char *file, char **error_string)
{
	// The slot is cleared before the checks, so an early return leaves null there and not a stale
	// pointer from the caller.
	clear_error(error_string);
	if (!gs_valid_p(__func__, shader, "shader"))
		return nullptr;
	return backend().device_vertexshader_create(device(), shader, file, error_string);
}

gs_shader *gs_pixelshader_create(const char *shader, const char *file, char **error_string)
{
	clear_error(error_string);
	if (!gs_valid_p(__func__, shader, "shader"))
		return nullptr;
	return backend().device_pixelshader_create(device(), shader, file, error_string);
}

gs_shader *gs_vertexshader_create_from_file(const char *file, char **error_string)
{
	clear_error(error_string);
	if (!gs_valid_p(__func__, file, "file"))
		return nullptr;

	// The text belongs to this function and is freed once the back-end returns, on success or
	// failure. The file name goes along with the text.
	char *text = os_quick_read_utf8_file(file);
	// A failed read is reported only in the log. The message slot stays null, so callers must test
	// the returned pointer to detect failure.
	if (!text) {
		blog(LOG_ERROR, "Could not load vertex shader file '%s'", file);
		return nullptr;
	}
	gs_shader *shader = backend().device_vertexshader_create(device(), text, file, error_string);
	bfree(text);
	return shader;
}

gs_shader *gs_pixelshader_create_from_file(const char *file, char **error_string)
{
	clear_error(error_string);
	if (!gs_valid_p(__func__, file, "file"))
		return nullptr;

	char *text = os_quick_read_utf8_file(file);
	// As for vertex shaders, a read failure gives a null result with no message in the slot.
	if (!text) {
		blog(LOG_ERROR, "Could not load pixel shader file '%s'", file);
		return nullptr;
	}
	gs_shader *shader = backend().device_pixelshader_create(device(), text, file, error_string);
	bfree(text);
	return shader;
}

gs_vertexbuffer *gs_vertexbuffer_create(gs_vb_data *data, uint32_t flags)
{
	if (!gs_valid(__func__))
		return nullptr;

	// With the flag set, the back-end receives a copy and the caller's arrays stay its own.
	// Without it, or with null data or no vertices, the caller's pointer is passed straight
	// through.
	if ((flags & GS_DUP_BUFFER) && data && data->num)
		data = copy_vb_data(data);
	return backend().device_vertexbuffer_create(device(), data, flags);
}

gs_indexbuffer *gs_indexbuffer_create(gs_index_type type, void *indices, size_t num, uint32_t flags)
{
	if (!gs_valid(__func__))
		return nullptr;

	if ((flags & GS_DUP_BUFFER) && indices && num) {
		// The count num is in indices, not bytes: 6 indices take 24 bytes as GS_UNSIGNED_LONG and
		// 12 as any other type. The back-end is still given the count.
		const size_t index_size = type == GS_UNSIGNED_LONG ? 4 : 2;
		indices = bmemdup(indices, index_size * num);
	}
	return backend().device_indexbuffer_create(device(), type, indices, num, flags);
}

gs_timer *gs_timer_create(void)
{
	return gs_valid(__func__) ? backend().device_timer_create(device()) : nullptr;
}

gs_timer_range *gs_timer_range_create(void)
{
	return gs_valid(__func__) ? backend().device_timer_range_create(device()) : nullptr;
}
