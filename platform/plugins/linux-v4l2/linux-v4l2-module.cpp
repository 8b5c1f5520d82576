// The linux-v4l2 module: the system's video devices as sources.
#include "v4l2-source.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Video devices through Video4Linux2";
}

EXPORT bool vuk_module_load(void)
{
	register_v4l2_source(kernel_v4l2_system());
	return true;
}
}
