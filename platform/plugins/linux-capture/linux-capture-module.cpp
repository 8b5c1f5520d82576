// The linux-capture module: screen and window capture from the X server; without a server it
// registers nothing.
#include "x-capture-source.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Screen and window capture from the X server";
}

EXPORT bool vuk_module_load(void)
{
	const std::unique_ptr<x_display> display = x_display::open();
	if (!display) {
		blog(LOG_INFO, "linux-capture: no X display, so no screen or window capture");
		return true;
	}
	register_x_capture_type(screen_capture_type);
	if (display->has_composite())
		register_x_capture_type(window_capture_type);
	else
		blog(LOG_INFO, "linux-capture: the X server has no Composite extension, so no window capture");
	return true;
}
}
