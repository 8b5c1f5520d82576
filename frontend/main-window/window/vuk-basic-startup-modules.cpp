// The extra module search paths and the program's own module sets, registered before loading.
#include "main-window/window/vuk-basic-startup-modules.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-modules.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// Splits ownModuleList at each "|" and passes the names on as safe or core modules; extra search
// paths come from the environment and the program-data folder. VUKInit calls either SetSafeModules
// or AddExtraModulePaths, then SetCoreModules, all before LoadModules.
template <typename Each> void for_each_own_module(Each &&each)
{
	std::istringstream list(ownModuleList);
	for (std::string name; std::getline(list, name, '|');)
		each(name);
}

// These two stay off in plain safe mode.
const std::set<std::string> &safe_mode_exclusions()
{
	static const std::set<std::string> names = {"frontend-tools", "vuk-websocket"};
	return names;
}

std::string environment(const char *name)
{
	const char *value = getenv(name);
	return value ? value : "";
}

} // namespace

void AddExtraModulePaths()
{
	const std::string modules = environment("VUK_PLUGINS_PATH");
	const std::string data = environment("VUK_PLUGINS_DATA_PATH");
	// One variable without the other is ignored, since a module path needs both its binary and its
	// data folder.
	if (!modules.empty() && !data.empty())
		vuk_add_module_path(modules.c_str(), (data + "/%module%").c_str());

	if (startupOptions.portableMode)
		return;
	char base[512];
	if (os_get_program_data_path(base, sizeof(base), "vuk-studio/plugins/%module%") <= 0)
		return;
	vuk_add_module_path((std::string(base) + "/bin/64bit").c_str(), (std::string(base) + "/data").c_str());
}

void SetSafeModules()
{
	for_each_own_module([](const std::string &name) {
		// With onlyBundledPlugins all 18 names are registered; in plain safe mode the two
		// exclusions leave 16.
		if (startupOptions.onlyBundledPlugins || !safe_mode_exclusions().count(name))
			vuk_add_safe_module(name.c_str());
	});
}

void SetCoreModules()
{
	for_each_own_module([](const std::string &name) { vuk_add_core_module(name.c_str()); });
}
