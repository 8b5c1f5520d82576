// Calls kept for callers of the fixed-function days: they answer nothing and do nothing.
#include "graphics-calls-internal.hpp"

void *gs_get_input(void)
{
	return nullptr;
}

void gs_cubetexture_set_image(gs_cubetexture *, uint32_t, const void *, uint32_t, bool) {}

void gs_draw_cube_backdrop(gs_cubetexture *, const quat *, float, float, float, float, float) {}

void gs_set_3d_mode(double, double, double) {}
