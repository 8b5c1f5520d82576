// Starts the core the way the main window's start-up does, with a folder of plug-in modules to
// search, and loads them through the application's module loading.
#pragma once

#include "app/vuk-app.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"

#include <filesystem>
#include <gtest/gtest.h>

inline void StartCoreWithModules(VUKApp &app, const std::filesystem::path &modules,
				 const std::filesystem::path &moduleConfig)
{
	if (vuk_initialized())
		vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", moduleConfig.c_str(), nullptr));
	vuk_add_module_path(modules.c_str(), (modules / "data/%module%").c_str());
	vuk_module_failure_info failures = {};
	app.LoadModules(&failures);
	vuk_module_failure_info_free(&failures);
}
