// NV12 and P010 textures and staging surfaces: the luma plane and the half-size chroma plane as
// two linked textures (R8 + R8G8, R16 + R16G16), drawn into one by one and staged together.
#include "gl-internal.hpp"

using namespace vuk_gl;

namespace {

// Builds the two planes as separate textures that point at each other, so code holding either one
// can find its partner. The two texture creators differ only in the pair of formats they pass,
// 8-bit or 16-bit channels, and the staging creators hand the same pairs to one shared routine.
// The outputs are written only once both textures exist; on failure they keep what the caller had
// there.
bool create_planes(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width, uint32_t height,
		   uint32_t flags, gs_color_format luma_format, gs_color_format chroma_format)
{
	gs_texture *luma = device_texture_create(device, width, height, luma_format, 1, nullptr, flags);
	// Halved both ways, rounding down: a 1920x1080 luma plane gets 960x540 chroma.
	gs_texture *chroma = device_texture_create(device, width / 2, height / 2, chroma_format, 1, nullptr, flags);
	// One plane is no use alone, so if either fails both are given up.
	if (!luma || !chroma) {
		gs_texture_destroy(luma);
		gs_texture_destroy(chroma);
		return false;
	}
	luma->chroma_plane = chroma;
	chroma->luma_plane = luma;
	*tex_y = luma;
	*tex_uv = chroma;
	return true;
}

} // namespace

bool device_nv12_available(gs_device *)
{
	return true;
}

bool device_p010_available(gs_device *)
{
	return true;
}

bool device_texture_create_nv12(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				uint32_t height, uint32_t flags)
{
	return create_planes(device, tex_y, tex_uv, width, height, flags, GS_R8, GS_R8G8);
}

bool device_texture_create_p010(gs_device *device, gs_texture **tex_y, gs_texture **tex_uv, uint32_t width,
				uint32_t height, uint32_t flags)
{
	return create_planes(device, tex_y, tex_uv, width, height, flags, GS_R16, GS_RG16);
}

gs_stagesurface *device_stagesurface_create_nv12(gs_device *device, uint32_t width, uint32_t height)
{
	return create_stagesurface(device, __func__, width, height, GS_R8, GS_R8G8);
}

gs_stagesurface *device_stagesurface_create_p010(gs_device *device, uint32_t width, uint32_t height)
{
	return create_stagesurface(device, __func__, width, height, GS_R16, GS_RG16);
}
