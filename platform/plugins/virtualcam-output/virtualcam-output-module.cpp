// The virtualcam-output module: the program's picture offered to the virtual camera filter.
#include "virtualcam-output.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "Virtual camera output over a shared-memory video queue";
}

EXPORT bool vuk_module_load(void)
{
	register_virtualcam_output();
	return true;
}
}
