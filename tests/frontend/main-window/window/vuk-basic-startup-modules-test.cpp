// The extra module search paths and the program's own module sets.
#include "app/startup-options.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/window/vuk-basic-startup-modules.hpp"
#include "support/test-paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks which modules the core lets load, which it lets the user switch off, and how extra search
// folders get in. own_module_names splits the program's own list at each '|'. The fixture copies
// one loadable test library under whatever names a case needs, and the cases then read the core's
// answer back, either from the warnings logged during loading or from the modules it finds.
// Environment variables belong to the whole process, so TearDown unsets them before the base
// fixture's teardown.
std::vector<std::string> own_module_names()
{
	std::vector<std::string> names;
	std::istringstream list(ownModuleList);
	for (std::string name; std::getline(list, name, '|');)
		names.push_back(name);
	return names;
}

class ModuleSets : public MainWindowCoreTest {
      protected:
	void TearDown() override
	{
		unsetenv("VUK_PLUGINS_PATH");
		unsetenv("VUK_PLUGINS_DATA_PATH");
		MainWindowCoreTest::TearDown();
	}

	// A loadable test module under each of the names, in a folder the core searches.
	void PlaceModules(const std::vector<std::string> &names)
	{
		const fs::path folder = root / "placed";
		fs::create_directories(folder);
		for (const std::string &name : names)
			fs::copy_file(fs::path(test_paths::modules) / "good.so", folder / (name + ".so"));
		vuk_add_module_path(folder.c_str(), (folder / "%module%").c_str());
	}

	static std::vector<std::string> Skipped(const log_capture &log)
	{
		std::vector<std::string> skipped;
		// rfind from position 0 can match only at the very start of the line, so this is a
		// starts-with test.
		for (const std::string &line : log.texts(LOG_WARNING))
			if (line.rfind("Skipping module '", 0) == 0)
				skipped.push_back(line);
		return skipped;
	}

	static std::vector<std::string> Found()
	{
		std::vector<std::string> found;
		// The callback is a plain function pointer, so the lambda captures nothing and the vector
		// travels through the untyped parameter.
		vuk_find_modules2(
			[](void *param, const vuk_module_info2 *info) {
				static_cast<std::vector<std::string> *>(param)->push_back(std::string(info->name) +
											  " " + info->data_path);
			},
			&found);
		return found;
	}
};

} // namespace

TEST_F(ModuleSets, TheOwnListNamesTheShippedModulesAndTheTwoReservedOnes)
{
	const std::vector<std::string> names = own_module_names();
	for (const char *name : {"libvuk-opengl", "vuk-moq", "rtmp-services", "frontend-tools", "vuk-websocket"})
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
	SetCoreModules();
	for (const std::string &name : names)
		EXPECT_FALSE(vuk_get_module_allow_disable(name.c_str())) << name;
	// Without a name from outside the list, a core that refused every module would pass too.
	EXPECT_TRUE(vuk_get_module_allow_disable("someone-elses-module"));
}

TEST_F(ModuleSets, SafeModeLeavesOutTheReservedModulesAndBundledOnlyKeepsThem)
{
	struct Case {
		bool bundledOnly;
		std::vector<std::string> skipped;
	};
	const Case cases[] = {
		{false,
		 {"Skipping module 'other', not on safe list", "Skipping module 'vuk-websocket', not on safe list"}},
		{true, {"Skipping module 'other', not on safe list"}},
	};
	for (const Case &c : cases) {
		// Each round begins with a newly started core, so module paths and the safe list of one
		// round do not reach the next.
		if (vuk_initialized())
			vuk_shutdown();
		ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
		// copy_file throws when its target exists, so the second round needs the first round's
		// copies gone.
		fs::remove_all(root / "placed");
		startupOptions.safeMode = true;
		startupOptions.onlyBundledPlugins = c.bundledOnly;
		SetSafeModules();
		PlaceModules({"basic-sources", "vuk-websocket", "other"});
		log_capture log;
		vuk_load_all_modules();
		std::vector<std::string> skipped = Skipped(log);
		// The expected lists are alphabetical; the order in which the core meets the files is not
		// part of the check.
		std::sort(skipped.begin(), skipped.end());
		EXPECT_EQ(skipped, c.skipped) << "bundled only " << c.bundledOnly;
	}
}

TEST_F(ModuleSets, ExtraPathsNeedBothVariables)
{
	const fs::path modules = root / "env-modules";
	fs::create_directories(modules);
	fs::copy_file(fs::path(test_paths::modules) / "good.so", modules / "envmod.so");
	startupOptions.portableMode = true;
	setenv("VUK_PLUGINS_PATH", modules.c_str(), 1);
	AddExtraModulePaths();
	EXPECT_TRUE(Found().empty()) << "one variable is not enough";

	setenv("VUK_PLUGINS_DATA_PATH", (root / "env-data").c_str(), 1);
	AddExtraModulePaths();
	// The name comes from envmod.so without its ending, and the data path gets that name as its
	// last folder.
	EXPECT_EQ(Found(), std::vector<std::string>{"envmod " + (root / "env-data/envmod").string()});
}
