// Log lines, the repeat filter, dated file names and pruning.
#include "app/log-files.hpp"

#include "app/startup-options.hpp"
#include "libvuk/util/base.h"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Drives the log handler, the file name reader and the pruning against temporary files. Messages
// go through Log into a temporary stream, and WrittenLines reads them back without time prefixes.
// The repeat filter remembers the last message beyond a single test, so each test begins with a
// message of its own, and WrittenLines drops that first line. Tests that empty the stream in
// between must therefore write a new first line before they read.
class LogFiles : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		log.file = std::tmpfile();
		ASSERT_NE(log.file, nullptr);
		// A message of its own ends any run of repeats an earlier test left in the filter.
		Log(LOG_INFO, "log test begins");
	}

	// The format is argument 3 for the attribute because the hidden object pointer counts as the
	// first.
	void Log(int level, const char *format, ...) PRINTFATTR(3, 4)
	{
		va_list args;
		va_start(args, format);
		LogMessageHandler(level, format, args, &log);
		va_end(args);
	}

	// The lines written since the start, without their time prefix and the first line.
	std::vector<std::string> WrittenLines()
	{
		// The stream is open for both writing and reading, and C requires a flush or a move of the
		// position between the two.
		std::fflush(log.file);
		std::rewind(log.file);
		std::vector<std::string> lines;
		char buffer[9000];
		const std::regex prefix(R"(^\d\d:\d\d:\d\d\.\d{3}: )");
		// A line longer than the buffer would come back in parts, the first of which fails the
		// line feed check.
		while (std::fgets(buffer, sizeof(buffer), log.file)) {
			std::string line = buffer;
			EXPECT_EQ(line.back(), '\n');
			line.pop_back();
			EXPECT_TRUE(std::regex_search(line, prefix)) << line;
			lines.push_back(std::regex_replace(line, prefix, ""));
		}
		// Back to the end, so that later messages are added behind the text just read.
		std::fseek(log.file, 0, SEEK_END);
		EXPECT_FALSE(lines.empty());
		lines.erase(lines.begin());
		return lines;
	}

	LogFile log;
};

} // namespace

TEST_F(LogFiles, SplitsMessagesAtLineFeedsAndDropsTheCarriageReturnBeforeThem)
{
	struct SplitCase {
		const char *message;
		Lines lines;
	};
	// Line feeds separate lines rather than end them, so "ends\n" gives an empty second line. A
	// carriage return without a line feed behind it stays in the text.
	const SplitCase cases[] = {
		{"one line", {"one line"}},
		{"first\n\nsecond", {"first", "", "second"}},
		{"first\r\nsecond", {"first", "second"}},
		{"\nafter", {"", "after"}},
		{"ends\n", {"ends", ""}},
		{"a\rb", {"a\rb"}},
	};
	for (const SplitCase &c : cases) {
		// Ends a possible run of repeats while the old text is still there, so a count line would
		// be cut away with it.
		Log(LOG_INFO, "log test begins");
		// Rewinding also writes out buffered text. Without it the next message would land at the
		// old position, behind a gap of zero bytes.
		std::rewind(log.file);
		ASSERT_EQ(ftruncate(fileno(log.file), 0), 0);
		Log(LOG_INFO, "marker");
		Log(LOG_WARNING, "%s", c.message);
		EXPECT_EQ(WrittenLines(), c.lines) << c.message;
	}
}

TEST_F(LogFiles, LinesOfOneMessageShareTheirTimePrefix)
{
	Log(LOG_INFO, "%s", "a\nb\nc");
	std::rewind(log.file);
	// The first line belongs to the message from SetUp and may carry another time, so only the
	// other three are compared.
	char first[128], second[128], third[128], fourth[128];
	ASSERT_TRUE(std::fgets(first, sizeof(first), log.file));
	ASSERT_TRUE(std::fgets(second, sizeof(second), log.file));
	ASSERT_TRUE(std::fgets(third, sizeof(third), log.file));
	ASSERT_TRUE(std::fgets(fourth, sizeof(fourth), log.file));
	// The prefix "hh:mm:ss.mmm: " is 14 characters long.
	EXPECT_EQ(std::string(second).substr(0, 14), std::string(third).substr(0, 14));
	EXPECT_EQ(std::string(second).substr(0, 14), std::string(fourth).substr(0, 14));
}

TEST_F(LogFiles, DebugLinesAreWrittenOnlyWhenVerbose)
{
	Log(LOG_DEBUG, "quiet %d", 1);
	startupOptions.verboseLog = true;
	Log(LOG_DEBUG, "loud %d", 2);
	EXPECT_EQ(WrittenLines(), (Lines{"loud 2"}));
}

TEST_F(LogFiles, KeepsThirtyRepeatsAndCountsTheRestBeforeTheNextMessage)
{
	struct RepeatCase {
		int repeats;
		bool unfiltered;
		size_t written_repeats;
		const char *summary;
	};
	// The count covers only the repeats left out: of 40 repeats 30 are written and 10 counted.
	// Exactly 30 leave nothing to count, so no summary appears.
	const RepeatCase cases[] = {
		{31, false, 30, "Last log entry repeated for 1 more lines"},
		{40, false, 30, "Last log entry repeated for 10 more lines"},
		{30, false, 30, nullptr},
		{31, true, 31, nullptr},
	};
	for (const RepeatCase &c : cases) {
		startupOptions.unfilteredLog = c.unfiltered;
		std::rewind(log.file);
		ASSERT_EQ(ftruncate(fileno(log.file), 0), 0);
		Log(LOG_INFO, "marker");
		// Runs once more than the number of repeats, as the first message is not a repeat.
		for (int i = 0; i <= c.repeats; i++)
			Log(LOG_INFO, "same line %s", "again");
		Log(LOG_INFO, "different");
		// The first message and the repeats that were kept.
		Lines expected(1 + c.written_repeats, "same line again");
		if (c.summary)
			expected.push_back(c.summary);
		expected.push_back("different");
		EXPECT_EQ(WrittenLines(), expected) << c.repeats << (c.unfiltered ? " unfiltered" : "");
	}
}

TEST_F(LogFiles, RepeatsAreTheSameFormatWithCloseText)
{
	for (int i = 0; i < 35; i++)
		Log(LOG_INFO, "value %s", i % 2 ? "a" : "b");
	// A far different text of the same format is a new message; so is another format.
	const std::string far(20, 'z');
	Log(LOG_INFO, "value %s", far.c_str());
	Log(LOG_INFO, "other %s", far.c_str());
	const Lines lines = WrittenLines();
	ASSERT_EQ(lines.size(), 34u);
	EXPECT_EQ(lines[30], "value b");
	EXPECT_EQ(lines[31], "Last log entry repeated for 4 more lines");
	EXPECT_EQ(lines[32], "value " + far);
	EXPECT_EQ(lines[33], "other " + far);
}

TEST_F(LogFiles, EightThreadsWriteWholeLines)
{
	// These messages share a format and differ by a few digits, so the filter would take them for
	// repeats.
	startupOptions.unfilteredLog = true;
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([this, t]() {
			for (int i = 0; i < 200; i++)
				Log(LOG_INFO, "thread %d line %d of a text long enough to be torn", t, i);
		});
	for (std::thread &thread : threads)
		thread.join();
	const Lines lines = WrittenLines();
	ASSERT_EQ(lines.size(), 1600u);
	// Together with the count this shows that no line was lost or written twice.
	std::set<std::string> distinct(lines.begin(), lines.end());
	EXPECT_EQ(distinct.size(), 1600u);
	const std::regex whole(R"(^thread [0-7] line \d+ of a text long enough to be torn$)");
	for (const std::string &line : lines)
		EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(LogFileNames, ReadTheirDateAndTimeAsOneNumber)
{
	struct NameCase {
		bool prefix;
		const char *name;
		uint64_t number;
	};
	// The parts are joined as written, without padding: "2024-3-5 4-7-9" gives 202435479. Only
	// names with two-digit parts therefore sort by time. 0 stands for a name that holds no usable
	// date, including one whose year is out of range.
	const NameCase cases[] = {
		{false, "2024-03-05 14-07-09.txt", 20240305140709ull},
		{false, "2024-03-05 14-07-09", 20240305140709ull},
		{false, "2024-3-5 4-7-9.txt", 20243547 * 10ull + 9},
		{true, "Crash 2024-03-05 14-07-09.txt", 20240305140709ull},
		{false, "Crash 2024-03-05 14-07-09.txt", 0},
		{true, "2024-03-05 14-07-09.txt", 0},
		{false, "2024-03-05.txt", 0},
		{false, "2024_03_05 14-07-09.txt", 0},
		{false, "notes.txt", 0},
		{false, "", 0},
		{false, "99999999999-03-05 14-07-09.txt", 0},
	};
	for (const NameCase &c : cases)
		EXPECT_EQ(LogFileNameToNumber(c.prefix, c.name), c.number) << c.name;
}

TEST_F(LogFiles, PruningDeletesOnlyTheOldestDatedFileAboveTheLimit)
{
	struct PruneCase {
		int dated_files;
		uint64_t limit;
		bool oldest_deleted;
	};
	// One call deletes one file at most: 12 files with a limit of 10 leave 11. A count equal to
	// the limit deletes nothing.
	const PruneCase cases[] = {{11, 10, true}, {10, 10, false}, {12, 10, true}, {1, 0, true}};
	for (const PruneCase &c : cases) {
		const fs::path folder =
			root / ("prune-" + std::to_string(c.dated_files) + "-" + std::to_string(c.limit));
		// Starting at 10 keeps the seconds at two digits, so the file for i = 0 is the oldest.
		for (int i = 0; i < c.dated_files; i++)
			WriteFile(folder / ("2024-03-05 14-07-" + std::to_string(10 + i) + ".txt"), "");
		// Its number is 0, lower than that of every dated file, so it would go first if it were
		// not passed over.
		WriteFile(folder / "notes.txt", "");
		// This file and the folder below bear older dates than the others, but a name starting
		// with a dot and a folder must not be chosen.
		WriteFile(folder / ".2000-01-01 00-00-00.txt", "");
		fs::create_directories(folder / "2000-01-01 00-00-01");
		PruneOldestFile(false, folder.string(), c.limit);
		EXPECT_EQ(!fs::exists(folder / "2024-03-05 14-07-10.txt"), c.oldest_deleted) << folder;
		// The 3 entries that don't count must remain, so the total also shows that nothing else
		// was deleted.
		const size_t left = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
		EXPECT_EQ(left, c.dated_files + 3u - (c.oldest_deleted ? 1 : 0)) << folder;
	}
}

TEST_F(LogFiles, CrashFilesArePrunedWithTheirPrefix)
{
	const fs::path folder = root / "crashes";
	WriteFile(folder / "Crash 2024-03-05 14-07-09.txt", "");
	WriteFile(folder / "Crash 2024-03-06 14-07-09.txt", "");
	PruneOldestFile(true, folder.string(), 1);
	EXPECT_FALSE(fs::exists(folder / "Crash 2024-03-05 14-07-09.txt"));
	EXPECT_TRUE(fs::exists(folder / "Crash 2024-03-06 14-07-09.txt"));
}

TEST_F(LogFiles, CreatingTheLogFileRemembersTheNewestAndPrunesToMaxLogs)
{
	StartAppInit();
	// The three old files and the new one make four, one above the limit, so only the oldest goes.
	config_set_uint(app->GetAppConfig(), "General", "MaxLogs", 3);
	const fs::path logs = studio_config / "logs";
	// The newest is written in the middle, so neither the first nor the last one created is the
	// right answer.
	for (const char *name : {"2020-01-01 00-00-01.txt", "2020-01-01 00-00-03.txt", "2020-01-01 00-00-02.txt"})
		WriteFile(logs / name, "old\n");
	LogFile file;
	CreateLogFile(file);
	blog(LOG_INFO, "written to the new file");
	// The messages go to the local file object, so the default handler must be back before that
	// object is gone.
	base_set_log_handler(nullptr, nullptr);
	EXPECT_EQ(lastLogFile, "2020-01-01 00-00-03.txt");
	EXPECT_TRUE(std::regex_match(currentLogFile, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")));
	EXPECT_FALSE(fs::exists(logs / "2020-01-01 00-00-01.txt"));
	EXPECT_TRUE(fs::exists(logs / "2020-01-01 00-00-02.txt"));
	const std::string contents = ReadFile(logs / currentLogFile);
	EXPECT_NE(contents.find(": written to the new file\n"), std::string::npos);
	EXPECT_EQ(contents.find('\r'), std::string::npos);
}
