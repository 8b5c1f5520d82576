// The modules that provide output and service types, and their load states.
#include "vuk-modules-internal.hpp"

#include "vuk-output.h"
#include "vuk-service.h"

namespace {

// Finds which module registered an output or service id and reports that module's load state. The
// lookup covers enabled and disabled records, and an id that no module has registered counts as
// disabled.
enum vuk_module_load_state load_state_of(const vuk_module *module)
{
	return module ? module->load_state : VUK_MODULE_LOAD_STATE_DISABLED;
}

} // namespace

vuk_module *vuk_output_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::outputs, id);
}

vuk_module *vuk_service_get_module(const char *id)
{
	return vuk_module_providing(&vuk_module::services, id);
}

enum vuk_module_load_state vuk_output_load_state(const char *id)
{
	return load_state_of(vuk_output_get_module(id));
}

enum vuk_module_load_state vuk_service_load_state(const char *id)
{
	return load_state_of(vuk_service_get_module(id));
}
