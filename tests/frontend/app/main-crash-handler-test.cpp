// The crash report file: its name, the cut at the buffer's end, and a faulting child that writes
// it and ends with 255.
#include "app/main-crash-handler.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/crash-handler.h"
#include "support/child-process.hpp"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

namespace fs = std::filesystem;

namespace {

using vuk_test::child_result;
using vuk_test::run_child;

// Checks the crash report's file name and its cut to the buffer in the test process itself, and
// the whole crash path in child processes, since the crash handler ends the process it runs in.
// Each child prepares the handler, registers it and then crashes, by a forbidden write or by
// bcrash. The parent then compares the exit code, the error output and the files left in the
// crashes folder.
[[gnu::noinline]] void write_to_read_only_memory()
{
	// The page may only be read, so the write below raises SIGSEGV. The volatile access keeps the
	// compiler from dropping a store whose value is never used.
	void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	*static_cast<volatile int *>(page) = 1;
}

// Turns its arguments into the va_list that FormatCrashReport takes, and passes on the length,
// which leaves out the terminating zero.
size_t format(char *buffer, size_t size, const char *text, ...)
{
	va_list args;
	va_start(args, text);
	const size_t length = FormatCrashReport(buffer, size, text, args);
	va_end(args);
	return length;
}

class MainCrashHandlerTest : public FrontendTest {
      protected:
	std::vector<fs::path> CrashFiles()
	{
		std::vector<fs::path> files;
		// Throws when the folder doesn't exist, so it suits only tests that create it first.
		for (const fs::directory_entry &entry : fs::directory_iterator(studio_config / "crashes"))
			files.push_back(entry.path());
		return files;
	}
};

} // namespace

TEST(CrashFileName, IsTheLocalDateAndTimeOfTheCapturedOffset)
{
	// The offset is in seconds and is added to the UTC time before the date is worked out, so it
	// can change the day or year: 23:59:59 on 31 December plus 19800 seconds, or five and a half
	// hours, is 05:29:59 on 1 January. Both 2024 and 2000 have a 29 February.
	const std::tuple<time_t, long, const char *> cases[] = {
		{0, 0, "Crash 1970-01-01 00-00-00.txt"},
		{1709647629, 0, "Crash 2024-03-05 14-07-09.txt"},
		{1709647629, 3600, "Crash 2024-03-05 15-07-09.txt"},
		{1709596800, -1, "Crash 2024-03-04 23-59-59.txt"},
		{1709164800, 0, "Crash 2024-02-29 00-00-00.txt"},
		{1735689599, 19800, "Crash 2025-01-01 05-29-59.txt"},
		{951782400, 0, "Crash 2000-02-29 00-00-00.txt"},
	};
	for (const auto &[utc, offset, expected] : cases) {
		char name[crash_file_name_size];
		MakeCrashFileName(name, utc, offset);
		EXPECT_STREQ(name, expected) << utc << " " << offset;
	}
}

TEST(CrashReportText, IsCutBeforeTheBufferEnds)
{
	std::vector<char> buffer(crash_report_size);
	const std::string report(crash_report_size + 5000, 'r');
	// The result is the length that was kept, not the full length of the text: one byte goes to
	// the terminating zero, so a buffer of 8 holds 7 characters.
	EXPECT_EQ(format(buffer.data(), buffer.size(), "%s", report.c_str()), crash_report_size - 1);
	EXPECT_EQ(strlen(buffer.data()), crash_report_size - 1);
	EXPECT_EQ(format(buffer.data(), buffer.size(), "%s", "short"), 5u);
	EXPECT_STREQ(buffer.data(), "short");
	EXPECT_EQ(format(buffer.data(), buffer.size(), "code %d at %s", 7, "here"), 14u);
	EXPECT_STREQ(buffer.data(), "code 7 at here");
	EXPECT_EQ(format(buffer.data(), 8, "%s", "0123456789"), 7u);
	EXPECT_STREQ(buffer.data(), "0123456");
}

TEST_F(MainCrashHandlerTest, AFaultingChildWritesItsReportAndEndsWith255)
{
	// The folder has to be there before the crash, as the handler doesn't create it.
	fs::create_directories(studio_config / "crashes");
	const child_result result = run_child([] {
		PrepareMainCrashHandler();
		// Needed for the fault to reach the crash handler as a report. The children below call
		// bcrash directly and do without it.
		vuk_init_win32_crash_handler();
		base_set_crash_handler(MainCrashHandler, nullptr);
		write_to_read_only_memory();
	});
	EXPECT_EQ(result.exit_code, crash_exit_code);
	const std::vector<fs::path> files = CrashFiles();
	ASSERT_EQ(files.size(), 1u);
	const std::string name = files[0].filename().string();
	EXPECT_EQ(name.rfind("Crash ", 0), 0u) << name;
	// The time in the name is that of the crash, so only its length can be compared.
	EXPECT_EQ(name.size(), std::string("Crash 2024-03-05 14-07-09.txt").size()) << name;
	// The b is the number of SIGSEGV, 11, in hexadecimal.
	EXPECT_EQ(ReadFile(files[0]).rfind("Unhandled exception: b (SIGSEGV", 0), 0u);
	EXPECT_EQ(result.error_output,
		  "Woops, VUK has crashed!\nThe crash log was saved to:\n" + files[0].string() + "\n");
}

TEST_F(MainCrashHandlerTest, AReportLongerThanTheBufferIsCutInTheFile)
{
	fs::create_directories(studio_config / "crashes");
	const child_result result = run_child([] {
		PrepareMainCrashHandler();
		base_set_crash_handler(MainCrashHandler, nullptr);
		const std::string report(300000, 'x');
		bcrash("%s", report.c_str());
	});
	EXPECT_EQ(result.exit_code, crash_exit_code);
	const std::vector<fs::path> files = CrashFiles();
	ASSERT_EQ(files.size(), 1u);
	// Comparing the whole content also shows that the terminating zero is not written to the file.
	EXPECT_EQ(ReadFile(files[0]), std::string(crash_report_size - 1, 'x'));
}

TEST_F(MainCrashHandlerTest, WithoutAFolderTheCrashIsStillReportedAndEnds)
{
	const child_result result = run_child([] {
		PrepareMainCrashHandler();
		base_set_crash_handler(MainCrashHandler, nullptr);
		bcrash("%s", "report");
	});
	EXPECT_EQ(result.exit_code, crash_exit_code);
	EXPECT_EQ(result.error_output, "Woops, VUK has crashed!\nThe crash log could not be saved.\n");
	// A failed save changes only the message: the exit code is the same and no folder appears.
	EXPECT_FALSE(fs::exists(studio_config / "crashes"));
}
