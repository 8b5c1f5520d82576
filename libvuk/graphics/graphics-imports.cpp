// Binds the back-end module's exported functions into the context's table, by name and in a fixed
// order.
#include "graphics-internal.hpp"

#include "../util/platform.h"

#include <dlfcn.h>

namespace {

enum class Need { required, optional };
constexpr Need required = Need::required;
constexpr Need optional = Need::optional;

// Symbol lookup through a module handle also searches the module's dependencies, and a back-end
// links the core: a gs_* name it lacks would resolve to the core's own forwarding call and recurse.
bool defined_by_core(void *function)
{
	Dl_info found = {};
	Dl_info core = {};
	if (!dladdr(function, &found) || !dladdr(reinterpret_cast<void *>(&gs_create), &core))
		return false;
	return found.dli_fbase == core.dli_fbase;
}

template <typename Function>
bool bind(void *module_handle, const char *module, const char *name, Need need, Function &entry)
{
	void *function = os_dlsym(module_handle, name);
	if (function && defined_by_core(function))
		function = nullptr;

	entry = reinterpret_cast<Function>(function);
	if (!function && need == Need::required) {
		blog(LOG_ERROR, "Could not load function '%s' from module '%s'", name, module);
		return false;
	}
	return true;
}

} // namespace

bool load_backend_funcs(graphics *context, const char *module)
{
	bool success = true;

	// Every name is tried, so one run reports every missing function.
#define GS_BIND_BACKEND_ENTRY(name, kind)                                                                              \
	success &= bind(context->backend_module, module, #name, kind, context->funcs.name);
	GS_BACKEND_FUNCTIONS(GS_BIND_BACKEND_ENTRY)
#undef GS_BIND_BACKEND_ENTRY

	return success;
}
