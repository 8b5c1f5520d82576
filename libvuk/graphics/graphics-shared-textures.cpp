// Textures shared with other devices and processes, GDI textures and keyed locks: all optional
// back-end entries, answering their failure values when missing.
#include "graphics-calls-internal.hpp"

// Tests the context first and the back-end entry second, so the entry is looked up only once the
// context is known to be there. Creating, opening and wrapping pass the device along; the calls on
// an existing texture pass just the texture. Work under a keyed lock goes between acquire and
// release, and GDI drawing between getting and releasing the DC.
gs_texture *gs_texture_create_gdi(uint32_t width, uint32_t height)
{
	if (!gs_valid(__func__) || !backend().device_texture_create_gdi)
		return nullptr;
	return backend().device_texture_create_gdi(device(), width, height);
}

gs_texture *gs_texture_open_shared(uint32_t handle)
{
	if (!gs_valid(__func__) || !backend().device_texture_open_shared)
		return nullptr;
	return backend().device_texture_open_shared(device(), handle);
}

gs_texture *gs_texture_open_nt_shared(uint32_t handle)
{
	if (!gs_valid(__func__) || !backend().device_texture_open_nt_shared)
		return nullptr;
	return backend().device_texture_open_nt_shared(device(), handle);
}

gs_texture *gs_texture_wrap_obj(void *obj)
{
	if (!gs_valid(__func__) || !backend().device_texture_wrap_obj)
		return nullptr;
	return backend().device_texture_wrap_obj(device(), obj);
}

uint32_t gs_texture_get_shared_handle(gs_texture *tex)
{
	// Failure is GS_INVALID_HANDLE, so callers should compare with that and not with 0.
	if (!gs_valid(__func__) || !backend().device_texture_get_shared_handle)
		return GS_INVALID_HANDLE;
	return backend().device_texture_get_shared_handle(tex);
}

int gs_texture_acquire_sync(gs_texture *tex, uint64_t key, uint32_t ms)
{
	// After -1 from this check no lock was taken, so the caller must not go on as if it held the
	// texture.
	if (!gs_valid(__func__) || !backend().device_texture_acquire_sync)
		return -1;
	return backend().device_texture_acquire_sync(tex, key, ms);
}

int gs_texture_release_sync(gs_texture *tex, uint64_t key)
{
	if (!gs_valid(__func__) || !backend().device_texture_release_sync)
		return -1;
	return backend().device_texture_release_sync(tex, key);
}

void *gs_texture_get_dc(gs_texture *gdi_tex)
{
	if (!gs_valid_p(__func__, gdi_tex, "gdi_tex") || !backend().gs_texture_get_dc)
		return nullptr;
	return backend().gs_texture_get_dc(gdi_tex);
}

void gs_texture_release_dc(gs_texture *gdi_tex)
{
	// With no such entry in the back end, gs_texture_get_dc gave null, so there is nothing to
	// release.
	if (gs_valid_p(__func__, gdi_tex, "gdi_tex") && backend().gs_texture_release_dc)
		backend().gs_texture_release_dc(gdi_tex);
}
