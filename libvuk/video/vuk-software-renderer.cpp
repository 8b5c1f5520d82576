// Whether the graphics device draws on the CPU: the choices that only pay there (conversions done
// in plain code, copies instead of passes) are made from the renderer's name.
#include "vuk-video-internal.hpp"

#include <cstring>

bool renderer_draws_on_the_cpu()
{
	const char *renderer = gs_get_renderer();
	return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}
