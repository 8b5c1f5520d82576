// Logging through the default and installed handlers; the crash path.
#include <gtest/gtest.h>

#include "util/base.h"
#include "support/wait-until.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Drives blog() and bcrash() through installed and default handlers and checks what comes out. The
// handler is state shared by the whole process, so each test that installs a log handler puts the
// default back by passing null before it ends. Two tests run a second thread to check how a
// replacement and a running handler wait for each other. The crash tests run in child processes,
// because bcrash() ends the process it is called in.
struct LogLine {
	int level;
	std::string text;
};

void capture(int level, const char *format, va_list args, void *param)
{
	// The va_list is good only during this call, so the text is formatted here and kept as a
	// string.
	char text[8192];
	vsnprintf(text, sizeof(text), format, args);
	static_cast<std::vector<LogLine> *>(param)->push_back({level, text});
}

} // namespace

TEST(Base, InstalledHandlerReceivesEveryLevelWithItsParameter)
{
	std::vector<LogLine> lines;
	base_set_log_handler(capture, &lines);
	blog(LOG_INFO, "value %d", 7);
	blog(150, "odd level");
	// Uninstalled before the ASSERT, which could return early and leave the handler with a pointer
	// to a dead vector.
	base_set_log_handler(nullptr, nullptr);

	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].level, LOG_INFO);
	EXPECT_EQ(lines[0].text, "value 7");
	EXPECT_EQ(lines[1].level, 150);
}

TEST(Base, NullHandlerRestoresTheDefaultButKeepsTheParameter)
{
	int marker = 0;
	base_set_log_handler(nullptr, &marker);
	log_handler_t handler = nullptr;
	void *param = nullptr;
	base_get_log_handler(&handler, &param);
	EXPECT_NE(handler, nullptr);
	EXPECT_EQ(param, &marker);
	base_get_log_handler(nullptr, nullptr);
	// Also drops the stored pointer to the local marker.
	base_set_log_handler(nullptr, nullptr);
}

struct RoutingCase {
	int level;
	std::string expected_stdout;
	std::string expected_stderr;
};

TEST(Base, DefaultHandlerRoutesByLevel)
{
	base_set_log_handler(nullptr, nullptr);
	const RoutingCase cases[] = {
		{LOG_ERROR, "", "error: text\n"},
		{LOG_WARNING, "warning: text\n", ""},
		{LOG_INFO, "info: text\n", ""},
		{LOG_DEBUG, "debug: text\n", ""},
		{150, "", ""},
	};
	for (const auto &c : cases) {
		// Both streams are captured, so text that lands in the wrong one fails too; level 150 must
		// print to neither.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		blog(c.level, "%s", "text");
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected_stdout) << c.level;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected_stderr) << c.level;
	}
}

TEST(Base, DefaultHandlerCutsLongMessagesAt8191Characters)
{
	base_set_log_handler(nullptr, nullptr);
	const std::string long_text(10000, 'x');
	testing::internal::CaptureStdout();
	blog(LOG_INFO, "%s", long_text.c_str());
	// The prefix and the newline do not count towards the limit: 6 + 8191 + 1 = 8198 characters
	// come out.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "info: " + std::string(8191, 'x') + "\n");
}

namespace {

// A handler's owner, who frees it once the handler is replaced.
struct HandlerOwner {
	// True while a call is running; atomic because the logger thread writes it and the test thread
	// reads it.
	std::atomic<bool> inside{false};
	std::atomic<int> calls{0};
};

void slow_handler(int, const char *, va_list, void *param)
{
	auto *owner = static_cast<HandlerOwner *>(param);
	owner->inside = true;
	owner->calls++;
	// Sleeping with inside set makes it likely that a replacement arrives in the middle of a call.
	std::this_thread::sleep_for(std::chrono::microseconds(50));
	owner->inside = false;
}

void quiet_handler(int, const char *, va_list, void *) {}

// Logs once more from inside itself, and counts the calls that find themselves installed.
void logging_handler(int, const char *format, va_list, void *param)
{
	// Only "outer" logs again, so the nesting stops at two levels and each outer message gives two
	// calls.
	if (std::string_view(format) == "outer")
		blog(LOG_INFO, "inner");
	log_handler_t handler = nullptr;
	void *installed = nullptr;
	base_get_log_handler(&handler, &installed);
	if (handler == logging_handler && installed == param)
		static_cast<std::atomic<int> *>(param)->fetch_add(1);
}

} // namespace

TEST(Base, AReplacedHandlerRunsNoMoreOnceTheReplacementReturns)
{
	std::atomic<bool> stop{false};
	std::atomic<long> logged{0};
	std::thread logger([&] {
		while (!stop) {
			blog(LOG_DEBUG, "tick");
			logged++;
		}
	});
	for (int round = 0; round < 100; round++) {
		// Lives for one round only: a handler still running after its replacement would touch a
		// dead object.
		HandlerOwner owner;
		base_set_log_handler(slow_handler, &owner);
		// The replacement is tried only once the logger thread is known to be in this handler's
		// hands.
		const bool called = vuk_test::wait_until([&] { return owner.calls > 0; });
		base_set_log_handler(quiet_handler, nullptr);
		EXPECT_TRUE(called) << "round " << round;
		EXPECT_FALSE(owner.inside) << "round " << round;
		const int calls = owner.calls;
		const long seen = logged;
		// One more count is not enough: with seen at 10, the 11th may belong to a call begun
		// before the replacement, but the 12th began after it.
		EXPECT_TRUE(vuk_test::wait_until([&] { return logged >= seen + 2; })) << "round " << round;
		EXPECT_EQ(owner.calls, calls) << "round " << round;
		// Leaves the loop rather than the test, since the logger thread must still be joined.
		if (testing::Test::HasFailure())
			break;
	}
	stop = true;
	logger.join();
	base_set_log_handler(nullptr, nullptr);
}

TEST(Base, AHandlerMayLogAndReadTheHandlerWhileAReplacementWaits)
{
	std::atomic<int> lines{0};
	base_set_log_handler(logging_handler, &lines);
	std::atomic<bool> stop{false};
	std::thread replacer([&] {
		// Installs the same pair again, so a call finds itself installed whatever the timing.
		while (!stop)
			base_set_log_handler(logging_handler, &lines);
	});
	for (int i = 0; i < 1000; i++)
		blog(LOG_INFO, "outer");
	stop = true;
	// Joined before the reset; otherwise the replacer could reinstall the handler with a pointer
	// to lines after it.
	replacer.join();
	base_set_log_handler(nullptr, nullptr);
	// 1000 outer messages, each with its inner one.
	EXPECT_EQ(lines, 2000);
}

TEST(BaseDeathTest, DefaultCrashHandlerPrintsAndFails)
{
	EXPECT_EXIT(bcrash("fatal %d", 42), testing::ExitedWithCode(1), "^fatal 42$");
}

TEST(BaseDeathTest, ReturningCrashHandlerStillFails)
{
	// The handler is installed inside the statement, so it exists in the child process only. The
	// empty pattern matches any output; the exit code is what counts.
	EXPECT_EXIT(
		{
			base_set_crash_handler([](const char *, va_list, void *) {}, nullptr);
			bcrash("ignored");
		},
		testing::ExitedWithCode(1), "");
}

TEST(BaseDeathTest, CrashInsideTheCrashHandlerExitsWithTwo)
{
	// Code 2 tells a crash within the handler from the 1 of an ordinary crash.
	EXPECT_EXIT(
		{
			base_set_crash_handler([](const char *, va_list, void *) { bcrash("again"); }, nullptr);
			bcrash("first");
		},
		testing::ExitedWithCode(2), "^Crashed in the crash handler$");
}
