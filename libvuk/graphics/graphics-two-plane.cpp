// NV12 and P010 textures and staging surfaces: even sizes only, the back-end's own two-plane
// objects where it has them, else a pair of ordinary textures.
#include "graphics-calls-internal.hpp"

namespace {

// Builds the luma and chroma planes of NV12 and P010 textures, and their staging surfaces, through
// two shared helpers that the public calls fill in with a format name, a back-end entry and plane
// formats. Textures try the back-end's entry first and fall back to two ordinary textures. Staging
// surfaces have no such fallback and come back null without an entry.
bool create_two_plane_textures(const char *function, const char *format_name, gs_texture **tex_y, gs_texture **tex_uv,
			       uint32_t width, uint32_t height, uint32_t flags,
			       decltype(gs_backend_funcs::device_texture_create_nv12) backend_create,
			       gs_color_format luma_format, gs_color_format chroma_format)
{
	if (!gs_valid(function))
		return false;

	// The lowest bit is set only in odd numbers: 1920x1080 passes, 1921x1080 is refused. Chroma is
	// halved both ways, so an odd size would lose a column or row.
	if ((width & 1) || (height & 1)) {
		blog(LOG_ERROR, "%s textures must have dimensions divisible by 2.", format_name);
		return false;
	}

	// A missing entry and a failed one both lead to the fallback below.
	if (backend_create && backend_create(device(), tex_y, tex_uv, width, height, flags))
		return true;

	// For 1920x1080 this gives a 1920x1080 luma plane and a 960x540 chroma plane whose two
	// channels hold the colour pair.
	gs_texture *luma = gs_texture_create(width, height, luma_format, 1, nullptr, flags);
	gs_texture *chroma = gs_texture_create(width / 2, height / 2, chroma_format, 1, nullptr, flags);
	// Callers get both planes or neither, so the one that did succeed is released too.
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

gs_stagesurface *create_two_plane_stagesurface(const char *function, const char *format_name, uint32_t width,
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

bool gs_texture_create_nv12(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width, uint32_t height, uint32_t flags)
{
	// Arguments are evaluated before the helper checks the context, so thread_graphics is tested
	// here before backend() is used. Passing __func__ makes the check report the public call, not
	// the helper.
	return create_two_plane_textures(__func__, "NV12", tex_y, tex_uv, width, height, flags,
					 thread_graphics ? backend().device_texture_create_nv12 : nullptr, GS_R8,
					 GS_R8G8);
}

bool gs_texture_create_p010(gs_texture **tex_y, gs_texture **tex_uv, uint32_t width, uint32_t height, uint32_t flags)
{
	return create_two_plane_textures(__func__, "P010", tex_y, tex_uv, width, height, flags,
					 thread_graphics ? backend().device_texture_create_p010 : nullptr, GS_R16,
					 GS_RG16);
}

gs_stagesurface *gs_stagesurface_create_nv12(uint32_t width, uint32_t height)
{
	return create_two_plane_stagesurface(__func__, "NV12", width, height,
					     thread_graphics ? backend().device_stagesurface_create_nv12 : nullptr);
}

gs_stagesurface *gs_stagesurface_create_p010(uint32_t width, uint32_t height)
{
	return create_two_plane_stagesurface(__func__, "P010", width, height,
					     thread_graphics ? backend().device_stagesurface_create_p010 : nullptr);
}

bool gs_nv12_available(void)
{
	// The context check must come first, since the entry is read through backend(). A back-end
	// without the entry counts as not supporting the format.
	if (!gs_valid(__func__) || !backend().device_nv12_available)
		return false;
	return backend().device_nv12_available(device());
}

bool gs_p010_available(void)
{
	if (!gs_valid(__func__) || !backend().device_p010_available)
		return false;
	return backend().device_p010_available(device());
}
