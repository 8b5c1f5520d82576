// The search for core data files: the program's own folder first, then the added paths in order,
// never a folder below the working folder.
#include "libvuk/vuk-core-test-support.hpp"
#include "tests/libvuk/util/temp-folder.hpp"

#include <filesystem>

namespace {

// Runs from <root>/bin/64bit, where <root> is not the program's own folder, and goes back
// afterwards.
class data_file_test : public core_test {
      protected:
	void SetUp() override
	{
		core_test::SetUp();
		std::filesystem::create_directories(folder.path("bin/64bit"));
		std::filesystem::create_directories(folder.path("data/libvuk"));
		std::filesystem::create_directories(folder.path("extra"));
		folder.write("data/libvuk/default.effect", "core");
		folder.write("extra/default.effect", "extra");
		folder.write("extra/only-extra.txt", "x");
		previous = std::filesystem::current_path();
		std::filesystem::current_path(folder.path("bin/64bit"));
	}
	void TearDown() override
	{
		std::filesystem::current_path(previous);
		core_test::TearDown();
	}

	std::string found(const char *file)
	{
		char *path = vuk_find_data_file(file);
		std::string text = path ? path : "(null)";
		bfree(path);
		return text;
	}

	temp_folder folder;
	std::filesystem::path previous;
};

TEST_F(data_file_test, AddedPathsAreSearchedWithoutSeparatorAndNeverTheWorkingFolder)
{
	// A data folder planted beside the working folder is not the program's.
	EXPECT_EQ(found("default.effect"), "(null)");
	std::string extra = folder.path("extra/");
	vuk_add_data_path(extra.c_str());
	EXPECT_EQ(found("default.effect"), extra + "default.effect");
	EXPECT_EQ(found("only-extra.txt"), extra + "only-extra.txt");
	EXPECT_EQ(found(""), extra);
	EXPECT_EQ(found(nullptr), extra);
	EXPECT_TRUE(vuk_remove_data_path(extra.c_str()));
}

TEST_F(data_file_test, AMissingFileIsLoggedAndNull)
{
	EXPECT_EQ(found("absent.effect"), "(null)");
	EXPECT_TRUE(logged(LOG_ERROR, "Failed to find file 'absent.effect' in libvuk data directory"));
}

TEST_F(data_file_test, RemovingATextAddedTwiceRemovesOnlyTheFirst)
{
	std::string extra = folder.path("extra/");
	vuk_add_data_path(extra.c_str());
	vuk_add_data_path(extra.c_str());
	EXPECT_TRUE(vuk_remove_data_path(extra.c_str()));
	EXPECT_EQ(found("only-extra.txt"), extra + "only-extra.txt");
	EXPECT_TRUE(vuk_remove_data_path(extra.c_str()));
	EXPECT_FALSE(vuk_remove_data_path(extra.c_str()));
	EXPECT_EQ(found("only-extra.txt"), "(null)");
}

TEST_F(data_file_test, AnEmptyEntryIsAnEmptyPrefix)
{
	vuk_add_data_path(nullptr);
	std::filesystem::current_path(folder.path("extra"));
	EXPECT_EQ(found("only-extra.txt"), "only-extra.txt");
	EXPECT_TRUE(vuk_remove_data_path(nullptr));
	EXPECT_FALSE(vuk_remove_data_path(""));
}

} // namespace
