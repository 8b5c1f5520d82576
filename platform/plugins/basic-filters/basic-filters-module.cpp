// The basic-filters module: the video and audio filters added to cameras, captures and microphones.
#include "basic-filters.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Video and audio filters";
}

EXPORT bool vuk_module_load(void)
{
	register_crop_filter();
	register_color_filter();
	register_gain_filter();
	return true;
}
}
