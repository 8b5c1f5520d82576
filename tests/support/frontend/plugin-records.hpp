// A plug-in manager record as the file would give it: the launch state follows the choice.
#pragma once

#include "app/plugin-manager.hpp"

#include <string>

inline PluginManagerModule make_module(const std::string &display, const std::string &name, bool enabled = true)
{
	PluginManagerModule module;
	module.display_name = display;
	module.module_name = name;
	module.enabled = enabled;
	module.enabledAtLaunch = enabled;
	return module;
}
