// The basic-sources module: a colour, an image, a test-pattern and a tone source.
#include "basic-sources.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Colour, image, test-pattern and tone sources";
}

EXPORT bool vuk_module_load(void)
{
	register_color_source();
	register_image_source();
	register_test_pattern_source();
	register_tone_source();
	return true;
}
}
