// modules.json: exact bytes, reading and its failures, and the start-up steps around the core's
// module loading with small test modules.
#include "app/plugin-manager.hpp"
#include "support/test-paths.hpp"

#include "libvuk/log-capture.hpp"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-source.h"
#include "libvuk/vuk.h"
#include "support/frontend/core-with-modules.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/plugin-records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Checks how the plugin manager keeps its module list in modules.json and how that list steers the
// core's module loading. The first fixture starts the app and takes its plugin manager, so a test
// can set the list, save or load it, and compare the file or the records. The start-up fixture
// adds two real module libraries, and its Run empties the list before a whole start, so what a
// second start knows of earlier modules must come from the file. A change to the list therefore
// counts for the next Run only after SaveModuleList.
class PluginManagerTest : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		manager = app->GetPluginManager();
	}
	fs::path File() const { return studio_config / "plugin_manager/modules.json"; }
	std::vector<std::string> Names() const
	{
		// Keeps the list's order and its duplicates, so comparing the result also checks both.
		std::vector<std::string> names;
		for (const PluginManagerModule &module : manager->modules)
			names.push_back(module.module_name);
		return names;
	}

	// Taken from app in SetUp; the fixture does not delete it.
	PluginManager *manager = nullptr;
};

// Serves in both directions: saving must produce these bytes, and loading them and saving again
// must give them back. Keys stand in alphabetical order, an empty list stays on one line as [],
// and the launch state and loaded types do not appear.
const char *const two_modules = "[\n"
				"    {\n"
				"        \"display_name\": \"Alpha\",\n"
				"        \"enabled\": true,\n"
				"        \"encoders\": [\n"
				"            \"alpha_encoder\"\n"
				"        ],\n"
				"        \"id\": \"com.example.alpha\",\n"
				"        \"module_name\": \"alpha\",\n"
				"        \"outputs\": [],\n"
				"        \"services\": [],\n"
				"        \"sources\": [\n"
				"            \"alpha_input\",\n"
				"            \"alpha_filter\"\n"
				"        ],\n"
				"        \"version\": \"1.2.3\"\n"
				"    },\n"
				"    {\n"
				"        \"display_name\": \"\",\n"
				"        \"enabled\": false,\n"
				"        \"encoders\": [],\n"
				"        \"id\": \"\",\n"
				"        \"module_name\": \"beta\",\n"
				"        \"outputs\": [\n"
				"            \"beta_output\"\n"
				"        ],\n"
				"        \"services\": [\n"
				"            \"beta_service\"\n"
				"        ],\n"
				"        \"sources\": [],\n"
				"        \"version\": \"\"\n"
				"    }\n"
				"]\n";

} // namespace

TEST(PluginModuleName, IsTheFileNameBeforeItsFirstDot)
{
	// Everything from the first dot on is cut, so "first.second.so" gives "first" and a leading
	// dot leaves nothing. A null name is allowed and gives an empty one.
	const std::pair<const char *, const char *> cases[] = {
		{"vuk-moq.so", "vuk-moq"}, {"first.second.so", "first"}, {"a.b.so", "a"},
		{"nodot", "nodot"},        {".hidden.so", ""},           {nullptr, ""},
	};
	for (const auto &[file, name] : cases)
		EXPECT_EQ(PluginModuleName(file), name) << (file ? file : "(null)");
}

TEST_F(PluginManagerTest, TheFileIsBelowThePluginManagerLocation)
{
	EXPECT_EQ(manager->GetModulesFilePath(), File());
}

TEST_F(PluginManagerTest, SavingWritesSortedKeysIndentedByFourAndOneLineFeed)
{
	PluginManagerModule alpha = make_module("Alpha", "alpha", true);
	alpha.id = "com.example.alpha";
	alpha.version = "1.2.3";
	alpha.sources = {"alpha_input", "alpha_filter"};
	alpha.encoders = {"alpha_encoder"};
	// Belongs to the running program only; if it were written, the byte comparison would fail.
	alpha.loadedSources = {"not stored"};
	PluginManagerModule beta = make_module("", "beta", false);
	// Set against enabled on purpose: the file must show false, the value of enabled, and not the
	// launch state.
	beta.enabledAtLaunch = true;
	beta.outputs = {"beta_output"};
	beta.services = {"beta_service"};
	manager->modules = {alpha, beta};
	manager->SaveModuleList();
	EXPECT_EQ(ReadFile(File()), two_modules);
	// No temporary file may stay behind next to the saved list.
	EXPECT_FALSE(fs::exists(File().string() + ".tmp"));

	manager->modules.clear();
	// An empty list is still written as a valid array, so the next load reads it without an error.
	manager->SaveModuleList();
	EXPECT_EQ(ReadFile(File()), "[]\n");
}

TEST_F(PluginManagerTest, LoadingReadsEveryMemberAndTheLaunchState)
{
	WriteFile(File(), two_modules);
	manager->LoadModuleList();
	ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "beta"}));
	const PluginManagerModule &alpha = manager->modules[0];
	EXPECT_EQ(alpha.display_name, "Alpha");
	EXPECT_EQ(alpha.id, "com.example.alpha");
	EXPECT_EQ(alpha.version, "1.2.3");
	// The file has no launch state, so loading must copy it from enabled; beta shows the same with
	// false.
	EXPECT_TRUE(alpha.enabled && alpha.enabledAtLaunch);
	EXPECT_EQ(alpha.sources, (std::vector<std::string>{"alpha_input", "alpha_filter"}));
	EXPECT_EQ(alpha.encoders, std::vector<std::string>{"alpha_encoder"});
	EXPECT_TRUE(alpha.loadedSources.empty());
	const PluginManagerModule &beta = manager->modules[1];
	EXPECT_FALSE(beta.enabled || beta.enabledAtLaunch);
	EXPECT_EQ(beta.outputs, std::vector<std::string>{"beta_output"});
	EXPECT_EQ(beta.services, std::vector<std::string>{"beta_service"});
	manager->SaveModuleList();
	EXPECT_EQ(ReadFile(File()), two_modules);
}

TEST_F(PluginManagerTest, AMissingFileLeavesTheListAlone)
{
	// The list is filled first, because an empty one could not show whether loading left it alone
	// or cleared it.
	manager->modules = {make_module("Kept", "kept", true)};
	log_capture log;
	manager->LoadModuleList();
	EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(PluginManagerTest, ElementsWithAMissingOrWronglyTypedMemberAreDropped)
{
	// Holds the required members except module_name and enabled, which each element below adds,
	// leaves out or gets wrong.
	const std::string full = "\"display_name\": \"\", \"id\": \"\", \"version\": \"\", \"sources\": [], "
				 "\"outputs\": [], \"encoders\": [], \"services\": []";
	// The first element lacks enabled, the second has it as a string, and the third names sources
	// twice, where the later [1] must be the one that counts. The fourth has an unknown member,
	// which does no harm, and the fifth repeats its module name.
	WriteFile(File(), "[{" + full + ", \"module_name\": \"no_enabled\"},\n" + "{" + full +
				  ", \"module_name\": \"wrong_type\", \"enabled\": \"yes\"},\n" + "{" + full +
				  ", \"module_name\": \"number_in_list\", \"enabled\": true, \"sources\": [1]},\n" +
				  "{\"extra\": 1, " + full + ", \"enabled\": false, \"module_name\": \"good\"},\n" +
				  "{" + full + ", \"module_name\": \"good\", \"enabled\": true}]");
	log_capture log;
	manager->LoadModuleList();
	EXPECT_EQ(Names(), (std::vector<std::string>{"good", "good"})) << "duplicates both stay";
	EXPECT_FALSE(manager->modules[0].enabled);
	const std::vector<std::string> warnings = log.texts(LOG_WARNING);
	// One warning for each of the three dropped elements, in the file's order; that is why the
	// first one must name the missing 'enabled'.
	ASSERT_EQ(warnings.size(), 3u);
	for (const std::string &warning : warnings)
		EXPECT_EQ(warning.rfind("Error loading module info: ", 0), 0u) << warning;
	EXPECT_NE(warnings[0].find("'enabled'"), std::string::npos) << warnings[0];
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
}

TEST_F(PluginManagerTest, AnUnreadableListIsDroppedWholeAndRegenerated)
{
	// The first two texts do not parse, the next two are valid JSON but no array, and the last two
	// are arrays with an element that is no object. Such an element costs the whole list, whereas
	// an object with a bad member costs only itself.
	const char *texts[] = {"[", "", "{}", "\"modules\"", "[1]", "[{\"module_name\": \"x\"}, []]"};
	for (const char *text : texts) {
		WriteFile(File(), text);
		// An old record must vanish as well, so that a failed load does not leave a list that
		// looks current.
		manager->modules = {make_module("Old", "old", true)};
		// Made anew for each text, so the count of two errors starts from zero.
		log_capture log;
		manager->LoadModuleList();
		EXPECT_TRUE(manager->modules.empty()) << text;
		const std::vector<std::string> errors = log.texts(LOG_ERROR);
		ASSERT_EQ(errors.size(), 2u) << text;
		EXPECT_EQ(errors[0].rfind("Error loading modules config file: ", 0), 0u) << errors[0];
		EXPECT_EQ(errors[1], "Generating new config file.");
	}
}

namespace {

// The core started with a folder of test modules, as the main window's start-up does it.
class PluginManagerStartUp : public PluginManagerTest {
      protected:
	void SetUp() override
	{
		PluginManagerTest::SetUp();
		fs::create_directories(root / "plugins");
		// The copy gets a name with two dots, so the record must be called "first", while the
		// display name still comes from the module itself.
		fs::copy_file(std::string(test_paths::modules) + "/good.so", root / "plugins/first.second.so");
		fs::copy_file(std::string(test_paths::modules) + "/patched.so", root / "plugins/other.so");
	}
	void TearDown() override
	{
		// The core has to go down before the base fixture removes what it runs on; a test that
		// ended before Run has no core to stop.
		if (vuk_initialized())
			vuk_shutdown();
		PluginManagerTest::TearDown();
	}
	void Run()
	{
		// Forgets the records in memory, so the start has to get them from the file.
		manager->modules.clear();
		StartCoreWithModules(*app, root / "plugins", studio_config / "plugin_config");
	}
	// The first record of a module; the core's loading order is its own.
	const PluginManagerModule &Record(const std::string &name) const
	{
		for (const PluginManagerModule &module : manager->modules)
			if (module.module_name == name)
				return module;
		// There is no record to refer to, and the exception makes the test fail with the name in
		// its message.
		throw std::runtime_error("no record of " + name);
	}
};

} // namespace

TEST_F(PluginManagerStartUp, AFirstStartRecordsEveryLoadedModuleWithItsTypes)
{
	Run();
	std::vector<std::string> names = Names();
	// Sorted because the test must not depend on the order in which the core loads the modules.
	std::sort(names.begin(), names.end());
	ASSERT_EQ(names, (std::vector<std::string>{"first", "other"}));
	EXPECT_EQ(Record("first").display_name, "Test module good");
	EXPECT_EQ(Record("first").id, "");
	EXPECT_EQ(Record("first").version, "");
	EXPECT_TRUE(Record("first").enabled && Record("first").enabledAtLaunch);
	EXPECT_EQ(Record("first").sources, std::vector<std::string>{"good_input"});
	EXPECT_EQ(Record("other").sources, std::vector<std::string>{"patched_input"});
	EXPECT_TRUE(Record("other").outputs.empty());
	// The test never saves the list itself, so the start must have written the file.
	const std::string file = ReadFile(File());
	EXPECT_NE(file.find("\"module_name\": \"first\""), std::string::npos) << file;
	EXPECT_EQ(file.back(), '\n');
}

TEST_F(PluginManagerStartUp, ADisabledModuleIsSkippedAndKeepsItsTypes)
{
	Run();
	// The file's order is kept from here on: first, other, gone, first.
	std::sort(manager->modules.begin(), manager->modules.end(),
		  [](const PluginManagerModule &a, const PluginManagerModule &b) {
			  return a.module_name < b.module_name;
		  });
	// After the sort, index 0 is "first" and index 1 is "other".
	manager->modules[1].enabled = false;
	// The module has no outputs, so the next start must clear this entry.
	manager->modules[0].outputs = {"stale_output"};
	PluginManagerModule gone = make_module("Gone", "gone", true);
	gone.sources = {"gone_input"};
	manager->modules.push_back(gone);
	// Copied after the stale output was set, so the second record starts with that as well.
	PluginManagerModule duplicate = manager->modules[0];
	duplicate.display_name = "Second copy";
	duplicate.sources = {"stale"};
	manager->modules.push_back(duplicate);
	// Run clears the list, so without this save the edits would be lost.
	manager->SaveModuleList();

	Run();
	ASSERT_EQ(Names(), (std::vector<std::string>{"first", "other", "gone", "first"}));
	// A disabled module is missing from the normal lookup and is found only through the one for
	// disabled modules.
	EXPECT_EQ(vuk_get_module("other"), nullptr);
	vuk_module *disabled = vuk_get_disabled_module("other");
	ASSERT_NE(disabled, nullptr);
	EXPECT_EQ(vuk_source_get_module("patched_input"), disabled) << "the core still knows who provides the type";
	EXPECT_FALSE(Record("other").enabled || Record("other").enabledAtLaunch);
	EXPECT_EQ(Record("other").sources, std::vector<std::string>{"patched_input"});
	EXPECT_EQ(Record("gone").sources, std::vector<std::string>{"gone_input"})
		<< "a module whose file is gone stays";
	EXPECT_EQ(Record("first").display_name, "Test module good");
	EXPECT_EQ(Record("first").sources, std::vector<std::string>{"good_input"});
	EXPECT_TRUE(Record("first").outputs.empty()) << "a loaded module's kinds without types are emptied";
	// "gone" is enabled too and keeps its types, since no module of that name was loaded; this
	// copy shares its name with a loaded module and loses them.
	EXPECT_EQ(manager->modules[3].display_name, "Second copy") << "only the first of two records is refreshed";
	EXPECT_TRUE(manager->modules[3].sources.empty())
		<< "an enabled record takes what was found for it in this run: nothing";
}
