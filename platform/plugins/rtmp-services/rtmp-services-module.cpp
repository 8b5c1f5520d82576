// The rtmp-services module: the listed streaming platforms and a custom server.
#include "listed-services.hpp"
#include "rtmp-service.hpp"

#include "libvuk/vuk-module.h"

extern "C" {

VUK_DECLARE_MODULE()

EXPORT const char *vuk_module_description(void)
{
	return "RTMP stream services";
}

EXPORT bool vuk_module_load(void)
{
	load_listed_services();
	register_rtmp_common_service();
	register_rtmp_custom_service();
	return true;
}

EXPORT void vuk_module_unload(void)
{
	free_listed_services();
}
}
