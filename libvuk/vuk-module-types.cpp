// The modules that provide output and service types.
#include "vuk-internal.hpp"

#include "vuk-output.h"
#include "vuk-service.h"

vuk_module *vuk_output_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::outputs, id);
}

vuk_module *vuk_service_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::services, id);
}
