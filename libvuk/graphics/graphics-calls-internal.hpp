// What the gs_* forwarding calls share: the calling thread's back-end table and device. Valid
// only after gs_valid has found a current context.
#pragma once

#include "graphics-internal.hpp"

inline gs_backend_funcs &backend()
{
	return thread_graphics->funcs;
}

inline gs_device *device()
{
	return thread_graphics->backend_device;
}
