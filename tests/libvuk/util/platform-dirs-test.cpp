// Directory listings and wildcard matching.
#include "libvuk/util/platform.h"

#include "temp-folder.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs directory listing and wildcard matching against real scratch folders and compares the
// answers with exact expected lists. The helper copies a glob result into path-and-flag pairs and
// frees it before returning, so a failed comparison leaves nothing allocated. The listing tests
// read a handle to its end, close it and then compare sorted data, because directory entries may
// arrive in any order.
std::vector<std::pair<std::string, bool>> glob_all(const std::string &pattern)
{
	std::vector<std::pair<std::string, bool>> result;
	os_glob_t *glob = nullptr;
	if (os_glob(pattern.c_str(), 0, &glob) != 0) {
		// A failed call must leave the pointer null, so there is nothing to free on this way out.
		EXPECT_EQ(glob, nullptr);
		return result;
	}
	for (size_t i = 0; i < glob->gl_pathc; i++)
		result.emplace_back(glob->gl_pathv[i].path, glob->gl_pathv[i].directory);
	os_globfree(glob);
	return result;
}

} // namespace

TEST(Listing, AnswersEveryEntryWithItsDirectoryFlag)
{
	temp_folder folder;
	folder.write("file.txt", "x");
	ASSERT_EQ(os_mkdir(folder.path("sub").c_str()), 0);

	os_dir_t *dir = os_opendir(folder.path().c_str());
	ASSERT_NE(dir, nullptr);
	std::map<std::string, bool> entries;
	while (struct os_dirent *entry = os_readdir(dir))
		entries[entry->d_name] = entry->directory;
	os_closedir(dir);

	const std::map<std::string, bool> expected = {{".", true}, {"..", true}, {"file.txt", false}, {"sub", true}};
	EXPECT_EQ(entries, expected);
}

TEST(Listing, AnEmptyFolderStillHasItsDotEntries)
{
	temp_folder folder;
	os_dir_t *dir = os_opendir(folder.path().c_str());
	ASSERT_NE(dir, nullptr);
	std::vector<std::string> names;
	while (struct os_dirent *entry = os_readdir(dir))
		names.push_back(entry->d_name);
	os_closedir(dir);
	// The order of directory entries is up to the file system, so the names are sorted before the
	// comparison.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
}

TEST(Listing, MissingFoldersAndNullHandles)
{
	temp_folder folder;
	EXPECT_EQ(os_opendir(folder.path("missing").c_str()), nullptr);
	EXPECT_EQ(os_opendir(nullptr), nullptr);
	EXPECT_EQ(os_readdir(nullptr), nullptr);
	os_closedir(nullptr);
}

TEST(Glob, KeepsThePatternsFolderPrefix)
{
	temp_folder folder;
	folder.write("a.json", "");
	folder.write("b.json", "");
	folder.write("c.ini", "");
	ASSERT_EQ(os_mkdir(folder.path("d.json").c_str()), 0);

	// The vector comparison also fixes the order of the matches. A folder matches like a file and
	// differs only in its flag.
	const std::vector<std::pair<std::string, bool>> expected = {
		{folder.path("a.json"), false}, {folder.path("b.json"), false}, {folder.path("d.json"), true}};
	EXPECT_EQ(glob_all(folder.path("*.json")), expected);
}

TEST(Glob, APatternWithoutSlashAnswersBareNames)
{
	temp_folder folder;
	folder.write("x1.json", "");
	folder.write("x22.json", "");
	char previous[4096];
	// The working folder belongs to the whole process, so it is saved here and put back before the
	// check.
	ASSERT_NE(os_getcwd(previous, sizeof(previous)), nullptr);
	ASSERT_EQ(os_chdir(folder.path().c_str()), 0);
	auto matches = glob_all("x?.json");
	os_chdir(previous);
	// A question mark stands for exactly one character: "x1.json" matches, "x22.json" has one too
	// many.
	EXPECT_EQ(matches, (std::vector<std::pair<std::string, bool>>{{"x1.json", false}}));
}

TEST(Glob, OnlyStarAndQuestionMarkAreWildcards)
{
	temp_folder folder;
	folder.write("[1] take.mkv", "");
	folder.write("1 take.mkv", "");
	// Were the brackets a character set, "[1]*" would match "1 take.mkv" instead.
	EXPECT_EQ(glob_all(folder.path("[1]*")),
		  (std::vector<std::pair<std::string, bool>>{{folder.path("[1] take.mkv"), false}}));
	EXPECT_EQ(glob_all(folder.path("*take*")).size(), 2u);
}

TEST(Glob, NoMatchAnswersMinusOne)
{
	temp_folder folder;
	// Starting from a non-null value shows that the failing call itself writes the null.
	os_glob_t *glob = reinterpret_cast<os_glob_t *>(1);
	EXPECT_EQ(os_glob(folder.path("*.none").c_str(), 0, &glob), -1);
	EXPECT_EQ(glob, nullptr);
	EXPECT_EQ(os_glob(folder.path("missing/*").c_str(), 0, &glob), -1);
	EXPECT_EQ(os_glob(nullptr, 0, &glob), -1);
	os_globfree(nullptr);
}
