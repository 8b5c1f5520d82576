// The rtmp-services module: a listed service and a custom server.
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
	register_rtmp_common_service();
	register_rtmp_custom_service();
	return true;
}
}
