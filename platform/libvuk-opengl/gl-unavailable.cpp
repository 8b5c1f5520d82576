// What this platform has no counterpart for: HDR monitors, GDI and shared textures, debug
// markers.
#include "gl-internal.hpp"

bool device_is_monitor_hdr(gs_device *, void *)
{
	return false;
}

void device_debug_marker_begin(gs_device *, const char *, const float[4]) {}

void device_debug_marker_end(gs_device *) {}

bool device_gdi_texture_available(void)
{
	return false;
}

bool device_shared_texture_available(void)
{
	return false;
}
