// Loading libraries by path, looking up functions and the failure message.
#include "libvuk/util/platform.h"
#include "support/test-paths.hpp"

#include "libvuk/log-capture.hpp"
#include "temp-folder.hpp"
#include "support/joined.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compiles tiny C modules while the tests run and loads them through os_dlopen. Where several
// modules share a name, each copy returns a different number, so the number tells which file was
// loaded. The base fixture supplies the build helpers, a scratch folder and the captured log; the
// derived one also moves the process into a nested working folder and back. A test skips when its
// first build fails, and after that a failed build is an error.
class Libraries : public ::testing::Test {
      protected:
	bool build_module(const std::string &name, const std::string &source)
	{
		return build_module_at(folder.path(name + ".so"), source);
	}

	// The module's file name ends in ".so"; the source goes beside it.
	bool build_module_at(const std::string &file, const std::string &source)
	{
		// Asks for the compiler first with its output hidden; a false result lets the caller skip.
		if (system("cc --version >/dev/null 2>&1") != 0)
			return false;
		// Callers name modules in nested folders that need not exist yet, and fopen would fail
		// without them.
		std::filesystem::create_directories(std::filesystem::path(file).parent_path());
		const std::string source_file = file + ".c";
		FILE *out = fopen(source_file.c_str(), "w");
		if (!out)
			return false;
		fputs(source.c_str(), out);
		fclose(out);
		std::string command = "cc -shared -fPIC -o '" + file + "' '" + source_file + "'";
		const bool built = system(command.c_str()) == 0;
		// Removed whether or not the build worked, so just the module, if any, stays in the
		// folder.
		std::filesystem::remove(source_file);
		return built;
	}

	log_capture log;
	temp_folder folder;
};

} // namespace

TEST_F(Libraries, LoadsByPathWithOrWithoutTheEnding)
{
	if (!build_module("answer", "int vuk_module_load(void) { return 42; }\n"))
		GTEST_SKIP() << "no C compiler to build a module with";

	// Backslashes separate folders too, and the ending is added when missing.
	std::string path = folder.path("answer");
	// Turns a path such as "/a/answer" into "\a\answer", which os_dlopen has to read as the same
	// file.
	for (char &c : path)
		if (c == '/')
			c = '\\';
	void *module = os_dlopen(path.c_str());
	ASSERT_NE(module, nullptr);
	auto load = reinterpret_cast<int (*)(void)>(os_dlsym(module, "vuk_module_load"));
	ASSERT_NE(load, nullptr);
	EXPECT_EQ(load(), 42);
	EXPECT_EQ(os_dlsym(module, "missing_function"), nullptr);
	// Closing answers non-zero on success, the reverse of the usual dlclose; a null handle answers
	// 0.
	EXPECT_NE(os_dlclose(module), 0);
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(Libraries, AFailedLoadLogsTheCallersPathAndTheReason)
{
	std::string path = folder.path("missing");
	EXPECT_EQ(os_dlopen(path.c_str()), nullptr);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LOG_INFO);
	// The message quotes the path as the caller gave it, then the loader's reason, which starts
	// with the path after ".so" was added. The rest is the system's own wording, so the comparison
	// stops there.
	std::string expected = "dlopen failed for '" + path + "': " + path + ".so";
	EXPECT_EQ(log.lines[0].text.substr(0, expected.size()), expected) << log.lines[0].text;
}

TEST_F(Libraries, NullArguments)
{
	EXPECT_EQ(os_dlopen(nullptr), nullptr);
	EXPECT_EQ(os_dlsym(nullptr, "x"), nullptr);
	EXPECT_EQ(os_dlclose(nullptr), 0);
	EXPECT_TRUE(log.lines.empty());
}

namespace {

std::string probe_source(int answer)
{
	return "int probe(void) { return " + std::to_string(answer) + "; }\n";
}

int call_probe(void *module)
{
	auto probe = reinterpret_cast<int (*)(void)>(os_dlsym(module, "probe"));
	// The modules return positive numbers, so -1 can only mean that the function was not found.
	return probe ? probe() : -1;
}

// Runs the test from run/bin/64bit of the scratch folder, as the program runs from its own folder.
class BareNames : public Libraries {
      protected:
	void SetUp() override
	{
		// Saved before the change, and the new folder is created before it is entered, since
		// current_path throws for a missing one.
		previous = std::filesystem::current_path();
		std::filesystem::create_directories(folder.path("run/bin/64bit"));
		std::filesystem::current_path(folder.path("run/bin/64bit"));
	}
	void TearDown() override
	{
		// TearDown runs before the fixture's members are destroyed, so the process has left the
		// scratch folder by the time that object goes.
		std::filesystem::current_path(previous);
		std::error_code ignored;
		// The error code form does not throw, so a module that was never built does no harm here.
		std::filesystem::remove(beside_core, ignored);
	}

	// A module beside the core itself; its name is this process's own, so parallel runs never meet.
	std::string core_module_name() const { return "bare-name-probe-" + std::to_string(getpid()); }

	std::filesystem::path previous;
	// Set by the one test that builds outside the scratch folder, so that TearDown can delete the
	// module even after a failed assertion.
	std::string beside_core;
};

} // namespace

TEST_F(BareNames, AreLookedUpBesideTheCoreFirst)
{
	const std::string name = core_module_name();
	// Three modules share one name: 1 beside the core, 2 in the working folder, 3 in the plug-in
	// folder. An answer of 1 proves which was taken.
	beside_core = vuk_test::joined({test_paths::run_dir, "/bin/64bit/", name, ".so"});
	if (!build_module_at(beside_core, probe_source(1)))
		GTEST_SKIP() << "no C compiler to build a module with";
	ASSERT_TRUE(build_module_at(folder.path("run/bin/64bit/" + name + ".so"), probe_source(2)));
	ASSERT_TRUE(build_module_at(folder.path("run/vuk-plugins/64bit/" + name + ".so"), probe_source(3)));

	void *module = os_dlopen(name.c_str());
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(call_probe(module), 1);
	os_dlclose(module);
	EXPECT_TRUE(log.lines.empty());
}

// A folder below the working folder is anyone's choice: a module planted there is never loaded.
TEST_F(BareNames, AreNeverLookedUpBelowTheWorkingFolder)
{
	if (!build_module_at(folder.path("run/bin/64bit/both.so"), probe_source(2)))
		GTEST_SKIP() << "no C compiler to build a module with";
	ASSERT_TRUE(build_module_at(folder.path("run/vuk-plugins/64bit/both.so"), probe_source(3)));
	ASSERT_TRUE(build_module_at(folder.path("run/vuk-plugins/64bit/plugin-only.so"), probe_source(4)));
	// "both" exists in the two folders, "plugin-only" in one, and the last name already carries
	// its ending; none may be found.
	for (const char *name : {"both", "plugin-only", "plugin-only.so"})
		EXPECT_EQ(os_dlopen(name), nullptr) << name;
}

TEST_F(BareNames, FoundNowhereTheyGoToTheSystemLoader)
{
	// This name ends in ".so.1" rather than ".so" and must still reach the system loader in a form
	// it can find.
	void *module = os_dlopen("libz.so.1");
	ASSERT_NE(module, nullptr);
	EXPECT_NE(os_dlsym(module, "zlibVersion"), nullptr);
	os_dlclose(module);

	EXPECT_EQ(os_dlopen("no-such-module"), nullptr);
	// A count of one also shows that the successful load above logged nothing.
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].text.rfind("dlopen failed for 'no-such-module': no-such-module.so", 0), 0u)
		<< log.lines[0].text;
}

TEST_F(BareNames, ANameWithAFolderIsTakenAsItIs)
{
	if (!build_module_at(folder.path("run/bin/64bit/sub/both.so"), probe_source(5)))
		GTEST_SKIP() << "no C compiler to build a module with";
	// A decoy with the same file name: 2 instead of 5 would mean that the folder part was dropped.
	ASSERT_TRUE(build_module_at(folder.path("run/bin/64bit/both.so"), probe_source(2)));

	// A relative folder is read from the working directory, never searched for.
	void *module = os_dlopen("sub/both");
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(call_probe(module), 5);
	os_dlclose(module);
}
