// Finding and loading plug-in modules: both layouts, the lists that keep modules out, version
// checks, failures, manifests, locales and the order in which exports are called.
#include "libvuk/util/program-folder-internal.hpp"
#include "libvuk/vuk-core-test-support.hpp"
#include "libvuk/modules/vuk-modules-internal.hpp"
#include "support/test-paths.hpp"
#include "tests/libvuk/util/temp-folder.hpp"

#include "libvuk/vuk-module.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Copies prebuilt module variants into a scratch folder, lets a running core find or load them,
// and checks the outcome through the core's queries and the captured log. A test first registers a
// search path, installs files and fills any lists or manifests, and only then loads, since loading
// works on what is present at that moment. The modules write a log line for the calls they
// receive, and module_calls() turns those lines back into an ordered list.
class module_test : public core_test {
      protected:
	// The destination's file name may differ from the variant, which lets one binary appear under
	// several module names. Parent folders are created first because copy_file does not create
	// them.
	void install(const std::string &variant, const std::string &destination)
	{
		fs::create_directories(fs::path(folder.path(destination)).parent_path());
		fs::copy_file(std::string(test_paths::modules) + "/" + variant + ".so", folder.path(destination));
	}

	// All libraries lie directly in one folder here, so only the data path carries the %module%
	// placeholder, replaced by the module's name: good.so gets data/good.
	void add_file_layout()
	{
		fs::create_directories(folder.path("plugins"));
		vuk_add_module_path(folder.path("plugins").c_str(), folder.path("data/%module%").c_str());
	}

	std::vector<std::string> module_calls(const std::string &name) const
	{
		std::vector<std::string> calls;
		// The trailing ": " keeps a name from matching a longer one that begins the same way.
		std::string prefix = "test module " + name + ": ";
		for (const std::string &line : log.texts(LOG_INFO))
			if (line.rfind(prefix, 0) == 0)
				calls.push_back(line.substr(prefix.size()));
		return calls;
	}

	temp_folder folder;
};

TEST_F(module_test, AFileLayoutModuleLoadsWithItsNameDataPathAndCallOrder)
{
	add_file_layout();
	install("good", "plugins/good.so");
	fs::create_directories(folder.path("data/good"));
	vuk_module_failure_info failures = {};
	vuk_load_all_modules2(&failures);
	EXPECT_EQ(failures.count, 0u);
	// With no failures the list stays null, so nothing has to be freed.
	EXPECT_EQ(failures.failed_modules, nullptr);

	vuk_module *module = vuk_get_module("good");
	ASSERT_NE(module, nullptr);
	EXPECT_STREQ(vuk_get_module_file_name(module), "good.so");
	EXPECT_EQ(vuk_get_module_binary_path(module), folder.path("plugins/good.so"));
	EXPECT_EQ(vuk_get_module_data_path(module), folder.path("data/good"));
	EXPECT_NE(vuk_get_module_lib(module), nullptr);
	EXPECT_EQ(vuk_get_module_load_state(module), VUK_MODULE_LOAD_STATE_ENABLED);
	// There is no manifest in this test, so the name comes from the module itself, and the id
	// below stays null.
	EXPECT_STREQ(vuk_get_module_name(module), "Test module good");
	EXPECT_STREQ(vuk_get_module_author(module), "The vuk developers");
	EXPECT_EQ(vuk_get_module_description(module), nullptr);
	EXPECT_EQ(vuk_get_module_id(module), nullptr);
	ASSERT_EQ(module->sources.num, 1u);
	EXPECT_STREQ(module->sources.array[0], "good_input");
	EXPECT_TRUE(logged(LOG_DEBUG, "Loading module: good.so"));

	vuk_post_load_modules();
	vuk_set_locale("de-DE");
	// Shut down inside the test, because the last two calls are made only then and must be in the
	// log before the comparison.
	vuk_shutdown();
	// The version is asked for before anything else, and the locale is set before load. Changing
	// the locale reaches the already loaded module, and its texts are freed before unload.
	EXPECT_EQ(module_calls("good"),
		  (std::vector<std::string>{"ver", "set_pointer", "set_locale en-US", "load", "post_load",
					    "set_locale de-DE", "free_locale", "unload"}));
}

struct version_case {
	const char *variant;
	bool loads;
};

TEST_F(module_test, ModulesBuiltForANewerMinorAreRefusedOlderOnesLoad)
{
	const version_case cases[] = {{"newer", false}, {"patched", true}, {"older", true}};
	add_file_layout();
	for (const version_case &c : cases)
		install(c.variant, std::string("plugins/") + c.variant + ".so");
	vuk_module_failure_info failures = {};
	vuk_load_all_modules2(&failures);

	// Every variant must end up in exactly one place: among the loaded modules or among the
	// disabled ones.
	for (const version_case &c : cases) {
		EXPECT_EQ(vuk_get_module(c.variant) != nullptr, c.loads) << c.variant;
		vuk_module *disabled = vuk_get_disabled_module(c.variant);
		EXPECT_EQ(disabled != nullptr, !c.loads) << c.variant;
		if (disabled) {
			EXPECT_EQ(vuk_get_module_load_state(disabled), VUK_MODULE_LOAD_STATE_FAILED_TO_OPEN);
		}
	}
	std::string path = folder.path("plugins/newer.so");
	EXPECT_TRUE(logged(LOG_WARNING, "Module '" + path + "' compiled with newer libvuk 32.2"));
	EXPECT_TRUE(logged(LOG_DEBUG, "Failed to load module file '" + path + "', incompatible version"));
	ASSERT_EQ(failures.count, 1u);
	EXPECT_STREQ(failures.failed_modules[0], "newer");
	// The list ends with a null entry after the counted names.
	EXPECT_EQ(failures.failed_modules[1], nullptr);
	vuk_module_failure_info_free(&failures);
	// Freeing also clears the pointer, so the struct does not keep a dangling list.
	EXPECT_EQ(failures.failed_modules, nullptr);
}

TEST_F(module_test, EachFailureIsLoggedAndOnlyOpenFailuresAreListed)
{
	add_file_layout();
	// Five variants that are turned away at different stages: no version export, no load export, a
	// load that reports failure, a library that does not open, and a newer version.
	for (const char *variant : {"noversion", "noload", "failing", "unresolved", "newer"})
		install(variant, std::string("plugins/") + variant + ".so");
	vuk_module_failure_info failures = {};
	vuk_load_all_modules2(&failures);

	auto path = [&](const char *variant) { return folder.path(std::string("plugins/") + variant + ".so"); };
	EXPECT_TRUE(logged(LOG_DEBUG, "Required module function 'vuk_module_ver' in module '" + path("noversion") +
					      "' not found, loading of module failed"));
	EXPECT_TRUE(logged(LOG_DEBUG, "Failed to load module file '" + path("noversion") + "', not an VUK plugin"));
	// A library that is no plug-in at all leaves no disabled entry, unlike the one that fails to
	// initialize.
	EXPECT_EQ(vuk_get_disabled_module("noversion"), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "Skipping module '" + path("noload") + "', not an VUK plugin"));
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to initialize module 'failing.so'"));
	ASSERT_NE(vuk_get_disabled_module("failing"), nullptr);
	EXPECT_EQ(vuk_get_module_load_state(vuk_get_disabled_module("failing")),
		  VUK_MODULE_LOAD_STATE_FAILED_TO_INITIALIZE);
	EXPECT_EQ(vuk_get_module("failing"), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "Module '" + path("unresolved") + "' not loaded"));
	EXPECT_TRUE(
		logged(LOG_DEBUG, "Failed to load module file '" + path("unresolved") + "', module failed to open"));

	// Of the five, only the two with open failures are reported to the caller; the others appear
	// in the log alone.
	ASSERT_EQ(failures.count, 2u);
	std::vector<std::string> names = {failures.failed_modules[0], failures.failed_modules[1]};
	// Sorted because the order in which a folder is listed is not fixed.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"newer", "unresolved"}));
	EXPECT_EQ(failures.failed_modules[2], nullptr);
	vuk_module_failure_info_free(&failures);
}

TEST_F(module_test, SafeAndDisabledListsKeepModulesOut)
{
	add_file_layout();
	install("good", "plugins/good.so");
	install("older", "plugins/older.so");
	install("patched", "plugins/patched.so");
	// Once the safe list has entries, a module that is not on it is kept out, which is what
	// happens to "older".
	vuk_add_safe_module("good");
	vuk_add_safe_module("patched");
	// "patched" is on both lists, and being disabled wins over being safe.
	vuk_add_disabled_module("patched");
	// Marking a module as core takes away the permission to disable it, checked at the end;
	// "older" keeps it.
	vuk_add_core_module("good");
	vuk_load_all_modules();

	EXPECT_NE(vuk_get_module("good"), nullptr);
	ASSERT_NE(vuk_get_disabled_module("older"), nullptr);
	EXPECT_EQ(vuk_get_module_load_state(vuk_get_disabled_module("older")), VUK_MODULE_LOAD_STATE_NOT_SAFE);
	EXPECT_TRUE(logged(LOG_WARNING, "Skipping module 'older', not on safe list"));
	ASSERT_NE(vuk_get_disabled_module("patched"), nullptr);
	EXPECT_EQ(vuk_get_module_load_state(vuk_get_disabled_module("patched")),
		  VUK_MODULE_LOAD_STATE_DISABLED_BY_USER);
	EXPECT_TRUE(logged(LOG_WARNING, "Skipping module 'patched', is disabled"));
	// Not even the version export was called, so the lists are consulted before any module code
	// runs.
	EXPECT_EQ(module_calls("older"), std::vector<std::string>{});
	EXPECT_FALSE(vuk_get_module_allow_disable("good"));
	EXPECT_TRUE(vuk_get_module_allow_disable("older"));
}

TEST_F(module_test, TheFolderLayoutTriesTheNameThenTheLibPrefix)
{
	// The module takes its name from the folder, so this is "foo" although the binary is the
	// "good" variant.
	install("good", "plugins/foo/bin/64bit/foo.so");
	// There is no bar.so here, so the lookup falls back to libbar.so; the name stays "bar" without
	// the prefix.
	install("older", "plugins/bar/bin/64bit/libbar.so");
	// A folder without a library is passed over, and the last check shows that it causes no
	// warning.
	fs::create_directories(folder.path("plugins/baz/bin/64bit"));
	vuk_add_module_path(folder.path("plugins/%module%/bin/64bit").c_str(),
			    folder.path("plugins/%module%/data").c_str());
	std::vector<std::string> found;
	// A lambda without captures converts to the plain function pointer the call takes, so the
	// result list travels through param.
	vuk_find_modules2(
		[](void *param, const vuk_module_info2 *info) {
			static_cast<std::vector<std::string> *>(param)->push_back(
				std::string(info->name) + " " + info->bin_path + " " + info->data_path);
		},
		&found);
	std::sort(found.begin(), found.end());
	EXPECT_EQ(
		found,
		(std::vector<std::string>{
			"bar " + folder.path("plugins/bar/bin/64bit/libbar.so") + " " + folder.path("plugins/bar/data"),
			"foo " + folder.path("plugins/foo/bin/64bit/foo.so") + " " + folder.path("plugins/foo/data"),
		}));
	EXPECT_EQ(log.texts(LOG_WARNING), std::vector<std::string>{});
}

TEST_F(module_test, ALibPrefixedModuleWithoutItsOwnDataFolderUsesTheBareName)
{
	add_file_layout();
	install("good", "plugins/libbar.so");
	install("older", "plugins/libkept.so");
	// Only libkept has a data folder under its full name and so keeps the prefix. For libbar the
	// path becomes data/bar, even though that folder does not exist either.
	fs::create_directories(folder.path("data/libkept"));
	std::vector<std::string> found;
	vuk_find_modules(
		[](void *param, const vuk_module_info *info) {
			static_cast<std::vector<std::string> *>(param)->push_back(info->data_path);
		},
		&found);
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, (std::vector<std::string>{folder.path("data/bar"), folder.path("data/libkept")}));
}

TEST_F(module_test, TheDefaultPathsAreRelativeToTheProgramFolder)
{
	// The core started again for a program in bin/64bit of the scratch folder.
	vuk_shutdown();
	// The trailing slash matters: the expected paths below are this string with "../../" appended
	// directly.
	const std::string program = folder.path("bin/64bit/");
	fs::create_directories(program);
	// Set before startup, so the restarted core already works from the scratch folder.
	os_set_program_folder_for_tests(program.c_str());
	ASSERT_TRUE(vuk_startup("en-US", nullptr, nullptr));
	// Two levels above bin/64bit, where the default path leads.
	install("good", "vuk-plugins/64bit/x.so");
	std::vector<std::string> found;
	vuk_find_modules2(
		[](void *param, const vuk_module_info2 *info) {
			static_cast<std::vector<std::string> *>(param)->push_back(
				std::string(info->name) + " " + info->bin_path + " " + info->data_path);
		},
		&found);
	// Reset before the check, so the override does not reach later tests.
	os_set_program_folder_for_tests(nullptr);
	// The paths are joined as text and not normalised, so "bin/64bit/../../" remains visible in
	// them.
	EXPECT_EQ(found, (std::vector<std::string>{"x " + program + "../../vuk-plugins/64bit/x.so " + program +
						   "../../data/vuk-plugins/x"}));
}

TEST_F(module_test, TheManifestDescribesTheModule)
{
	add_file_layout();
	install("good", "plugins/good.so");
	install("older", "plugins/older.so");
	fs::create_directories(folder.path("data/good"));
	fs::create_directories(folder.path("data/older"));
	folder.write("data/good/manifest.json",
		     R"({"display_name": "Good Module", "version": "1.2.3", "id": "com.example.good",
		         "has_icon": true, "urls": {"website": "https://example.invalid/"}})");
	// Leaves out the display name on purpose, for the last check.
	folder.write("data/older/manifest.json", R"({"version": "0.1"})");
	vuk_load_all_modules();

	vuk_module *good = vuk_get_module("good");
	ASSERT_NE(good, nullptr);
	// The manifest's display name takes precedence over the module's own "Test module good".
	EXPECT_STREQ(vuk_get_module_name(good), "Good Module");
	EXPECT_STREQ(vuk_get_module_version(good), "1.2.3");
	EXPECT_STREQ(vuk_get_module_id(good), "com.example.good");
	EXPECT_TRUE(good->manifest->has_icon);
	// Keys left out of the manifest read as false, or as an empty string for the URLs.
	EXPECT_FALSE(good->manifest->has_banner);
	EXPECT_STREQ(good->manifest->website_url, "https://example.invalid/");
	EXPECT_STREQ(good->manifest->support_url, "");
	// Once a manifest exists, a display name it lacks is empty; the name does not fall back to the
	// module's export.
	EXPECT_STREQ(vuk_get_module_name(vuk_get_module("older")), "");
}

TEST_F(module_test, ALocaleOverridesTheDefaultTexts)
{
	add_file_layout();
	install("good", "plugins/good.so");
	fs::create_directories(folder.path("data/good/locale"));
	folder.write("data/good/locale/en-US.ini", "Greeting=\"Hello\"\nFarewell=\"Goodbye\"\n");
	// Has no Farewell, so that text must come from the default locale.
	folder.write("data/good/locale/de-DE.ini", "Greeting=\"Hallo\"\n");
	vuk_load_all_modules();
	vuk_module *module = vuk_get_module("good");
	ASSERT_NE(module, nullptr);

	// The default locale is loaded first and the chosen one laid over it: Greeting becomes "Hallo"
	// while Farewell stays "Goodbye". The caller owns the returned lookup.
	text_lookup *lookup = vuk_module_load_locale(module, "en-US", "de-DE");
	ASSERT_NE(lookup, nullptr);
	const char *text = nullptr;
	ASSERT_TRUE(text_lookup_getstr(lookup, "Greeting", &text));
	EXPECT_STREQ(text, "Hallo");
	ASSERT_TRUE(text_lookup_getstr(lookup, "Farewell", &text));
	EXPECT_STREQ(text, "Goodbye");
	text_lookup_destroy(lookup);

	lookup = vuk_module_load_locale(module, "en-US", "fr-FR");
	// A chosen locale without a file costs only a warning, and the default texts remain usable.
	EXPECT_NE(lookup, nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to load 'fr-FR' text for module: 'good.so'"));
	text_lookup_destroy(lookup);
	// Here the default itself has no file, so there is nothing to fall back on and the result is
	// null.
	EXPECT_EQ(vuk_module_load_locale(module, "pt-BR", "pt-BR"), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "Failed to load 'pt-BR' text for module: 'good.so'"));
	EXPECT_EQ(vuk_module_load_locale(module, nullptr, "pt-BR"), nullptr);
	EXPECT_TRUE(logged(LOG_WARNING, "vuk_module_load_locale: Invalid parameters"));

	EXPECT_STREQ(vuk_module_get_locale_text(module, "Key"), "translated");
	// A key the module does not know comes back unchanged.
	EXPECT_STREQ(vuk_module_get_locale_text(module, "other"), "other");
}

TEST_F(module_test, ModuleFilesAndConfigPathsAreBuiltFromTheModule)
{
	// The folder for module settings is given at startup, so the fixture's core has to be
	// restarted with one.
	vuk_shutdown();
	ASSERT_TRUE(vuk_startup("en-US", "/plugin-config", nullptr));
	add_file_layout();
	install("good", "plugins/good.so");
	fs::create_directories(folder.path("data/good"));
	folder.write("data/good/file.txt", "x");
	vuk_load_all_modules();
	vuk_module *module = vuk_get_module("good");
	ASSERT_NE(module, nullptr);

	char *found = vuk_find_module_file(module, "file.txt");
	// Guards against null, from which a std::string must not be constructed.
	EXPECT_EQ(std::string(found ? found : "(null)"), folder.path("data/good/file.txt"));
	bfree(found);
	// A file that does not exist gives null, not a path to where it would be.
	EXPECT_EQ(vuk_find_module_file(module, "absent.txt"), nullptr);
	EXPECT_EQ(vuk_find_module_file(nullptr, "file.txt"), nullptr);
	// The settings path is only put together from folder, module name and file name; the test
	// creates no such file. The caller frees it.
	char *config = vuk_module_get_config_path(module, "settings.json");
	EXPECT_STREQ(config, "/plugin-config/good/settings.json");
	bfree(config);

	vuk_log_loaded_modules();
	EXPECT_TRUE(logged(LOG_INFO, "  Loaded Modules:"));
	EXPECT_TRUE(logged(LOG_INFO, "    good.so"));
}

} // namespace
