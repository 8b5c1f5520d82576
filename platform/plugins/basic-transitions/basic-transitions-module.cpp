// The basic-transitions module: the cut and the fade. Cut registers first: the front end makes its
// default transitions in registration order and selects the last.
#include "basic-transitions.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Cut and fade transitions";
}

EXPORT bool vuk_module_load(void)
{
	register_cut_transition();
	register_fade_transition();
	return true;
}
}
