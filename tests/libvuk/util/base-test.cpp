// Logging through the default and installed handlers; the crash path.
#include <gtest/gtest.h>

#include "util/base.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct LogLine {
	int level;
	std::string text;
};

void capture(int level, const char *format, va_list args, void *param)
{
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
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "info: " + std::string(8191, 'x') + "\n");
}

TEST(BaseDeathTest, DefaultCrashHandlerPrintsAndFails)
{
	EXPECT_EXIT(bcrash("fatal %d", 42), testing::ExitedWithCode(1), "^fatal 42$");
}

TEST(BaseDeathTest, ReturningCrashHandlerStillFails)
{
	EXPECT_EXIT(
		{
			base_set_crash_handler([](const char *, va_list, void *) {}, nullptr);
			bcrash("ignored");
		},
		testing::ExitedWithCode(1), "");
}

TEST(BaseDeathTest, CrashInsideTheCrashHandlerExitsWithTwo)
{
	EXPECT_EXIT(
		{
			base_set_crash_handler([](const char *, va_list, void *) { bcrash("again"); }, nullptr);
			bcrash("first");
		},
		testing::ExitedWithCode(2), "^Crashed in the crash handler$");
}
