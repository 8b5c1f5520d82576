// The newest crash log: by last-write time, only files named "Crash ...", and the missing folder.
#include "app/crash-log-folder.hpp"

#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Checks which file is picked as the newest crash log in the crashes folder below the test's
// configuration folder. Write creates a report and then sets its age in seconds, so a test fixes
// the order of write times itself and needs no waiting. Tests that expect log lines, or none,
// create a log_capture right before the call and look at what it caught.
class CrashLogFolder : public FrontendTest {
      protected:
	fs::path Write(const std::string &name, int age_seconds)
	{
		const fs::path path = studio_config / "crashes" / name;
		WriteFile(path, "report");
		// Must follow the writing, which would stamp the file with the current time again.
		fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
		return path;
	}
};

} // namespace

TEST_F(CrashLogFolder, IsBelowTheConfigurationFolder)
{
	EXPECT_EQ(GetCrashLogDirectory(), studio_config / "crashes");
}

TEST_F(CrashLogFolder, AMissingFolderGivesNothingAndAnError)
{
	log_capture log;
	EXPECT_EQ(GetNewestCrashLog(), fs::path());
	EXPECT_EQ(log.texts(LOG_ERROR),
		  std::vector<std::string>{"Crash log directory '" + (studio_config / "crashes").string() +
					   "' does not exist"});
}

TEST_F(CrashLogFolder, AnEmptyFolderGivesNothingWithoutALine)
{
	fs::create_directories(studio_config / "crashes");
	log_capture log;
	EXPECT_EQ(GetNewestCrashLog(), fs::path());
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(CrashLogFolder, TheLastWrittenLogWinsWhateverItsName)
{
	// Names and ages disagree on purpose: the winner is 5 seconds old against 10, 20 and 100,
	// though its name has the earliest date.
	Write("Crash 2020-01-01 00-00-00.txt", 10);
	const fs::path newest = Write("Crash 2019-01-01 00-00-00.txt", 5);
	Write("Crash 2021-01-01 00-00-00.txt", 100);
	// This and the next two are newer than the winner but lack the exact beginning "Crash " with
	// its capital and space.
	Write("crash 2030-01-01 00-00-00.txt", 0);
	Write("Crash2030-01-01 00-00-00.txt", 0);
	Write("Crash", 0);
	Write("Crash .log", 20);
	// Made last and properly named, yet a folder is no log.
	fs::create_directories(studio_config / "crashes/Crash folder");
	EXPECT_EQ(GetNewestCrashLog(), newest);
}

TEST_F(CrashLogFolder, AnyExtensionCounts)
{
	const fs::path newest = Write("Crash report.dmp", 1);
	Write("Crash 2020-01-01 00-00-00.txt", 10);
	EXPECT_EQ(GetNewestCrashLog(), newest);
}

TEST_F(CrashLogFolder, AFolderThatCannotBeListedGivesNothingAndOneWarning)
{
	// A file in the folder's place: there, but not listable, even for the superuser.
	WriteFile(studio_config / "crashes", "not a folder");
	log_capture log;
	EXPECT_EQ(GetNewestCrashLog(), fs::path());
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"Failed to list crash log directory '" +
					   (studio_config / "crashes").string() + "': Not a directory"});
}
