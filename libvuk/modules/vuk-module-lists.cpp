// The module search paths and the safe, disabled and core name lists that the front end sets
// before loading.
#include "core/vuk-core-internal.hpp"
#include "vuk-modules-internal.hpp"

#include "util/bmem.h"

#include <algorithm>

namespace {

// Keeps the module search paths and three name lists on the global core object, and answers exact,
// case-sensitive lookups in them. Adding does nothing without a core or with a null argument, and
// repeated entries are kept.
bool listed(const std::vector<std::string> &names, const char *name)
{
	return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool vuk_module_name_listed(const std::vector<std::string> &names, const char *name)
{
	return listed(names, name);
}

void vuk_add_module_path(const char *bin, const char *data)
{
	if (!vuk || !bin || !data)
		return;
	// Both strings are heap copies owned by the list; vuk_free_module_lists must free them before
	// it clears the vector.
	vuk->module_paths.push_back({bstrdup(bin), bstrdup(data)});
}

void vuk_add_safe_module(const char *name)
{
	if (vuk && name)
		vuk->safe_modules.emplace_back(name);
}

void vuk_add_disabled_module(const char *name)
{
	if (vuk && name)
		vuk->disabled_modules.emplace_back(name);
}

void vuk_add_core_module(const char *name)
{
	if (vuk && name)
		vuk->core_modules.emplace_back(name);
}

// Only a name on the core list gives false; a null name or no core gives true.
bool vuk_get_module_allow_disable(const char *name)
{
	return !vuk || !name || !listed(vuk->core_modules, name);
}

void vuk_free_module_lists(void)
{
	for (vuk_module_path &path : vuk->module_paths) {
		bfree(path.bin);
		bfree(path.data);
	}
	vuk->module_paths.clear();
	vuk->safe_modules.clear();
	vuk->disabled_modules.clear();
	vuk->core_modules.clear();
}
