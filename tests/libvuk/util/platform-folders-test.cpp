// XDG folders, the program's folder, absolute paths, existence checks and directory chains.
#include "libvuk/util/platform.h"
#include "libvuk/util/bmem.h"

#include "temp-folder.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Checks the path functions against environment variables, the running binary and scratch folders,
// comparing the returned length or status as well as the text. Allocated results go through
// take_folder, which copies the text, frees the original with bfree and turns null into "<null>",
// so one expression can both compare and clean up. Tests that depend on XDG variables or HOME hold
// a scoped_env while they call the library, because the environment belongs to the whole process.
std::string take_folder(char *text)
{
	std::string result = text ? text : "<null>";
	bfree(text);
	return result;
}

// Sets or clears an environment variable for one test and puts the old value back.
class scoped_env {
      public:
	// A null value removes the variable, which is a different case from setting it to "". The old
	// text is copied first, since the pointer from getenv may no longer hold it once the variable
	// changes.
	scoped_env(const char *name, const char *value) : name(name)
	{
		if (const char *old = getenv(name))
			previous = old;
		if (value)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~scoped_env()
	{
		if (previous)
			setenv(name, previous->c_str(), 1);
		else
			unsetenv(name);
	}

      private:
	// Only the pointer is kept, so the name must outlive the object; the callers pass literals.
	const char *name;
	// No value means the variable was unset before, so the destructor unsets it again instead of
	// leaving it empty.
	std::optional<std::string> previous;
};

} // namespace

TEST(ConfigPath, FollowsXdgConfigHome)
{
	scoped_env config("XDG_CONFIG_HOME", "/tmp/vuk-config");
	char path[64];
	// The result is the length without the terminator: 15 for the folder, 1 for the slash and 16
	// for the name make 32.
	EXPECT_EQ(os_get_config_path(path, sizeof(path), "vuk-studio/basic"), 32);
	EXPECT_STREQ(path, "/tmp/vuk-config/vuk-studio/basic");
	EXPECT_EQ(os_get_config_path(path, sizeof(path), ""), 15);
	EXPECT_STREQ(path, "/tmp/vuk-config");
	EXPECT_EQ(take_folder(os_get_config_path_ptr("vuk-studio")), "/tmp/vuk-config/vuk-studio");
	// Given null, the allocating form ends in a slash, while the buffer form returns the bare
	// folder of 15 characters.
	EXPECT_EQ(take_folder(os_get_config_path_ptr(nullptr)), "/tmp/vuk-config/");
}

TEST(ConfigPath, FallsBackToDotConfigBelowHome)
{
	scoped_env home("HOME", "/home/someone");
	// Unset, empty and relative values must all lead to the same fallback. The cast gives the list
	// one element type, which a bare nullptr beside literals would not.
	for (const char *config_home : {static_cast<const char *>(nullptr), "", "relative/dir"}) {
		scoped_env config("XDG_CONFIG_HOME", config_home);
		EXPECT_EQ(take_folder(os_get_config_path_ptr("vuk-studio")), "/home/someone/.config/vuk-studio")
			<< (config_home ? config_home : "unset");
	}
}

TEST(ConfigPath, RefusesBuffersThatDoNotFit)
{
	scoped_env config("XDG_CONFIG_HOME", "/tmp/vuk-config");
	char path[10] = "unchanged";
	// The full path takes 26 characters and a terminator, so ten bytes give -1 and not a shortened
	// path.
	EXPECT_EQ(os_get_config_path(path, sizeof(path), "vuk-studio"), -1);
	EXPECT_EQ(os_get_config_path(path, 0, "vuk-studio"), -1);
	EXPECT_EQ(os_get_config_path(nullptr, 64, "vuk-studio"), -1);
	char exact[16];
	EXPECT_EQ(os_get_config_path(exact, sizeof(exact), nullptr), 15) << "the folder and its terminator fit";
}

TEST(ProgramDataPath, UsesTheFirstXdgConfigDir)
{
	{
		// Only the entry before the colon is used. The block ends this override before the next
		// one records the variable's old value.
		scoped_env dirs("XDG_CONFIG_DIRS", "/opt/xdg:/etc/xdg");
		EXPECT_EQ(take_folder(os_get_program_data_path_ptr("vuk-studio")), "/opt/xdg/vuk-studio");
		char path[64];
		EXPECT_EQ(os_get_program_data_path(path, sizeof(path), "a"), 10);
		EXPECT_STREQ(path, "/opt/xdg/a");
	}
	scoped_env dirs("XDG_CONFIG_DIRS", nullptr);
	EXPECT_EQ(take_folder(os_get_program_data_path_ptr("vuk-studio")), "/etc/xdg/vuk-studio");
}

TEST(ExecutablePath, IsTheFolderOfTheRunningProgram)
{
	char self[4096];
	// readlink writes no terminator, so the string below is built from the returned length.
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(length, 0);
	std::string folder(self, static_cast<size_t>(length));
	// Keeps the last slash, as the library does: "/x/bin/test" becomes "/x/bin/", and "data" can
	// be appended directly.
	folder.erase(folder.rfind('/') + 1);
	EXPECT_EQ(take_folder(os_get_executable_path_ptr(nullptr)), folder);
	EXPECT_EQ(take_folder(os_get_executable_path_ptr("data")), folder + "data");
}

TEST(AbsolutePath, ResolvesDotsByName)
{
	char cwd[4096];
	ASSERT_NE(os_getcwd(cwd, sizeof(cwd)), nullptr);
	char path[4096];
	// The dot goes, ".." takes b with it and the double slash collapses. The result comes from the
	// text alone, so the folders need not exist.
	EXPECT_GT(os_get_abs_path("/a/./b/../c//d", path, sizeof(path)), 0u);
	EXPECT_STREQ(path, "/a/c/d");
	EXPECT_GT(os_get_abs_path("missing/file", path, sizeof(path)), 0u);
	EXPECT_EQ(std::string(path), std::string(cwd) + "/missing/file");
	EXPECT_EQ(take_folder(os_get_abs_path_ptr("/x/../y")), "/y");
	EXPECT_EQ(os_get_abs_path(nullptr, path, sizeof(path)), 0u);
	EXPECT_EQ(os_get_abs_path_ptr(nullptr), nullptr);

	char small[5];
	// Unlike the config path, a result that is too long is cut: five bytes hold "/abc" and its
	// terminator, and 4 is returned.
	EXPECT_EQ(os_get_abs_path("/abcdef", small, sizeof(small)), 4u);
	EXPECT_STREQ(small, "/abc");
}

TEST(CurrentDirectory, ChangesAndReports)
{
	temp_folder folder;
	char previous[4096];
	ASSERT_NE(os_getcwd(previous, sizeof(previous)), nullptr);
	ASSERT_EQ(os_chdir(folder.path().c_str()), 0);
	char now[4096];
	EXPECT_EQ(os_getcwd(now, sizeof(now)), now);
	// getcwd reports a path without symbolic links, so the expected one is resolved too. These
	// checks do not abort the test, so a mismatch still reaches the change back to the previous
	// folder.
	EXPECT_EQ(std::string(now), std::filesystem::canonical(folder.path()).string());
	EXPECT_EQ(os_chdir(previous), 0);
	EXPECT_EQ(os_chdir(folder.path("missing").c_str()), -1);
	EXPECT_EQ(os_getcwd(nullptr, 10), nullptr);
}

TEST(FileExists, FindsFilesFoldersAndWildcardMatches)
{
	temp_folder folder;
	folder.write("a.json", "{}");
	EXPECT_TRUE(os_file_exists(folder.path("a.json").c_str()));
	EXPECT_TRUE(os_file_exists(folder.path().c_str()));
	EXPECT_TRUE(os_file_exists(folder.path("*.json").c_str()));
	EXPECT_FALSE(os_file_exists(folder.path("*.ini").c_str()));
	EXPECT_FALSE(os_file_exists(folder.path("b.json").c_str()));
	EXPECT_FALSE(os_file_exists(nullptr));
	EXPECT_FALSE(os_file_exists(""));
}

TEST(MakeDirectories, AnswersCreatedExistingOrError)
{
	temp_folder folder;
	EXPECT_EQ(os_mkdir(folder.path("one").c_str()), 0);
	EXPECT_EQ(os_mkdir(folder.path("one").c_str()), 1);
	// Only the last folder of a path is created here; os_mkdirs below builds the missing parents.
	EXPECT_EQ(os_mkdir(folder.path("no/parent").c_str()), -1);
	EXPECT_EQ(os_mkdir(nullptr), -1);

	EXPECT_EQ(os_mkdirs(folder.path("a/b/c").c_str()), 0);
	EXPECT_TRUE(std::filesystem::is_directory(folder.path("a/b/c")));
	EXPECT_EQ(os_mkdirs(folder.path("a/b/c").c_str()), 1) << "an existing chain";
	EXPECT_EQ(os_mkdirs((folder.path() + "\\d\\e").c_str()), 0) << "backslashes separate too";
	// Proves that d and e became nested folders and not one folder with backslashes in its name.
	EXPECT_TRUE(std::filesystem::is_directory(folder.path("d/e")));

	folder.write("file", "x");
	EXPECT_EQ(os_mkdirs(folder.path("file/sub").c_str()), -1) << "a file in the chain";
	EXPECT_EQ(os_mkdirs(""), -1);
	EXPECT_EQ(os_mkdirs(nullptr), -1);
}
