// Deleting, moving, copying and safely replacing files, and free space.
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

#include "temp-folder.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Checks file operations by what they leave on disk as well as by what they return. Each test
// works in its own scratch folder, and the failing calls are followed by a look at the files they
// must not have touched. The steps within a test build on each other, since later calls rely on
// files that earlier ones moved, deleted or created.
TEST(SafeReplace, MovesTheSourceOntoAMissingTarget)
{
	temp_folder folder;
	folder.write("new", "content");
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), folder.path("new").c_str(),
				  folder.path("backup").c_str()),
		  0);
	EXPECT_EQ(folder.read("target"), "content");
	EXPECT_FALSE(folder.exists("new"));
	EXPECT_FALSE(folder.exists("backup"));
}

TEST(SafeReplace, KeepsTheOldTargetUnderTheBackupName)
{
	temp_folder folder;
	folder.write("target", "old");
	folder.write("new", "new");
	folder.write("backup", "older");
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), folder.path("new").c_str(),
				  folder.path("backup").c_str()),
		  0);
	EXPECT_EQ(folder.read("target"), "new");
	// The backup holds the target just replaced; the "older" one that stood there is overwritten.
	EXPECT_EQ(folder.read("backup"), "old");
	EXPECT_FALSE(folder.exists("new"));
}

TEST(SafeReplace, WithoutBackupReplacesInPlace)
{
	temp_folder folder;
	folder.write("target", "old");
	folder.write("new", "new");
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), folder.path("new").c_str(), nullptr), 0);
	EXPECT_EQ(folder.read("target"), "new");
}

TEST(SafeReplace, AMissingSourceChangesNothing)
{
	temp_folder folder;
	folder.write("target", "old");
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), folder.path("missing").c_str(),
				  folder.path("backup").c_str()),
		  -1);
	EXPECT_EQ(folder.read("target"), "old");
	// The old target must not have been moved away before the missing source was noticed.
	EXPECT_FALSE(folder.exists("backup"));
	EXPECT_EQ(os_safe_replace(nullptr, folder.path("target").c_str(), nullptr), -1);
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), nullptr, nullptr), -1);
	// Naming one file as both target and source is refused.
	EXPECT_EQ(os_safe_replace(folder.path("target").c_str(), folder.path("target").c_str(), ""), -1);
}

TEST(CopyFile, CopiesContentAndRefusesAnExistingTarget)
{
	temp_folder folder;
	// Large enough that a copy which stopped after a small first block would be noticed.
	std::string big(300000, 'z');
	folder.write("from", big);
	EXPECT_EQ(os_copyfile(folder.path("from").c_str(), folder.path("to").c_str()), 0);
	EXPECT_EQ(folder.read("to"), big);

	folder.write("other", "keep me");
	// Unlike os_rename, the copy does not replace an existing target, and its content must survive
	// the refusal.
	EXPECT_EQ(os_copyfile(folder.path("from").c_str(), folder.path("other").c_str()), -1);
	EXPECT_EQ(folder.read("other"), "keep me");
	EXPECT_EQ(folder.read("from"), big);
	EXPECT_EQ(os_copyfile(folder.path("missing").c_str(), folder.path("x").c_str()), -1);
	// A copy that created its target before opening the source would leave an empty file here.
	EXPECT_FALSE(folder.exists("x"));
}

TEST(FileOperations, DeleteRenameAndRemoveFolders)
{
	temp_folder folder;
	folder.write("a", "1");
	folder.write("b", "2");
	EXPECT_EQ(os_rename(folder.path("a").c_str(), folder.path("b").c_str()), 0) << "replaces the target";
	EXPECT_EQ(folder.read("b"), "1");
	// The first rename already took "a" away, so this one has no source.
	EXPECT_EQ(os_rename(folder.path("a").c_str(), folder.path("c").c_str()), -1);
	EXPECT_EQ(os_unlink(folder.path("b").c_str()), 0);
	EXPECT_EQ(os_unlink(folder.path("b").c_str()), -1);

	ASSERT_EQ(os_mkdir(folder.path("d").c_str()), 0);
	folder.write("d/f", "");
	// A folder can be removed once it is empty, so the same call succeeds after the file inside is
	// deleted.
	EXPECT_EQ(os_rmdir(folder.path("d").c_str()), -1) << "not empty";
	EXPECT_EQ(os_unlink(folder.path("d/f").c_str()), 0);
	EXPECT_EQ(os_rmdir(folder.path("d").c_str()), 0);
}

TEST(FreeSpace, ReportsTheVolumeOfAPath)
{
	temp_folder folder;
	EXPECT_GT(os_get_free_space(folder.path().c_str()), 0);
	EXPECT_GT(os_get_free_disk_space(folder.path().c_str()), 0u);
	// The two calls report failure differently: one answers -1, the other 0, which cannot be told
	// from a full volume.
	EXPECT_EQ(os_get_free_space(folder.path("missing").c_str()), -1);
	EXPECT_EQ(os_get_free_disk_space(folder.path("missing").c_str()), 0u);
	EXPECT_EQ(os_get_free_disk_space(nullptr), 0u);
}

TEST(KeptAsidePath, TakesTheFirstNameNoFileHolds)
{
	temp_folder folder;
	const std::string file = folder.path("service.json");
	// Asking does not create the file, so the answer changes only when the test puts something
	// under the name. The numbering goes from no number straight to 2.
	auto kept_aside = [&]() {
		char *path = os_get_free_kept_aside_path_ptr(file.c_str(), ".invalid");
		std::string result = path ? path : "(null)";
		bfree(path);
		return result;
	};
	EXPECT_EQ(kept_aside(), file + ".invalid");
	folder.write("service.json.invalid", "first");
	EXPECT_EQ(kept_aside(), file + ".invalid.2");
	folder.write("service.json.invalid.2", "second");
	// A link whose target is gone still holds its name.
	ASSERT_EQ(symlink("missing", folder.path("service.json.invalid.3").c_str()), 0);
	// A check that followed the link would find nothing and offer ".invalid.3" again, so the name
	// itself has to be examined.
	EXPECT_EQ(kept_aside(), file + ".invalid.4");
	EXPECT_EQ(os_get_free_kept_aside_path_ptr(nullptr, ".invalid"), nullptr);
	EXPECT_EQ(os_get_free_kept_aside_path_ptr(file.c_str(), nullptr), nullptr);
}
