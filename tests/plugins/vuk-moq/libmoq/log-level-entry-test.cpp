// moq_log_level: the level texts it takes and refuses, the level it installs, and its refusal of a
// second install, each in a child process since the install happens once per process.
#include "libmoq/moq.h"

#include "moq-lite/log/log.hpp"
#include "log-child.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace moq_log = moq_lite::log;
using moq_lite::log::Level;

namespace {

constexpr Level every_level[] = {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error};

// In the child: the entry's answer for the text, then one event at each level.
ChildOutput set_level_and_log(const char *text, size_t length)
{
	return run_in_child([=] {
		plain_environment();
		std::fprintf(stderr, "answer %d\n", moq_log_level(text, length));
		for (const Level level : every_level)
			moq_log::event("moq_native::client", level, "event",
				       moq_log::field("at", moq_log::level_name(level)));
	});
}

} // namespace

TEST(LogLevelEntry, InstallsTheLevelTheTextNames)
{
	struct LevelCase {
		const char *text;
		size_t length;
		Level installed;
	};
	const LevelCase cases[] = {
		{"INFO", 4, Level::Info},
		{"Warn", 4, Level::Warn},
		{"+3", 2, Level::Info},
		{"003", 3, Level::Info},
		{"trace", 5, Level::Trace},
		{"5", 1, Level::Trace},
		{"debug", 5, Level::Debug},
		{"+04", 3, Level::Debug},
		{"ERROR", 5, Level::Error},
		{"1", 1, Level::Error},
		{"2", 1, Level::Warn},
		{"", 0, Level::Info},
		{nullptr, 0, Level::Info},
		// Only the given length counts.
		{"errorx", 5, Level::Error},
	};
	for (const LevelCase &c : cases) {
		const std::string label = c.text ? std::string(c.text, c.length) : "(null)";
		const ChildOutput output = set_level_and_log(c.text, c.length);
		ASSERT_EQ(output.exit_code, 0) << label;
		EXPECT_TRUE(contains(output.error_text, "answer 0\n")) << label << ": " << output.error_text;
		for (const Level level : every_level)
			EXPECT_EQ(contains(output.error_text,
					   "event at=" + std::string(moq_log::level_name(level)) + "\n"),
				  level >= c.installed)
				<< label << ", event at " << moq_log::level_name(level) << ": " << output.error_text;
	}
}

TEST(LogLevelEntry, RefusesOtherTextsWithoutInstalling)
{
	const char *const refused[] = {"off", "0", "6", "+", "warning", "verbose", "-3", "+-3", " info", "info ", "10"};
	for (const char *text : refused) {
		const ChildOutput output = run_in_child([text] {
			plain_environment();
			std::fprintf(stderr, "answer %d\n", moq_log_level(text, std::strlen(text)));
			// Nothing was installed, so a valid level still installs.
			std::fprintf(stderr, "then %d\n", moq_log_level("info", 4));
		});
		ASSERT_EQ(output.exit_code, 0) << text;
		EXPECT_TRUE(contains(output.error_text, "answer -14\nthen 0\n")) << text << ": " << output.error_text;
	}
}

TEST(LogLevelEntry, RefusesASecondInstallAndKeepsTheFirstLevel)
{
	const ChildOutput output = run_in_child([] {
		plain_environment();
		const int first = moq_log_level("info", 4);
		const int second = moq_log_level("trace", 5);
		std::fprintf(stderr, "answers %d %d\n", first, second);
		moq_log::debug("moq_native::client", "connecting");
		moq_log::warn("moq_native::client", "using WebSocket fallback");
	});
	ASSERT_EQ(output.exit_code, 0);
	EXPECT_TRUE(contains(output.error_text, "answers 0 -16\n")) << output.error_text;
	// The refusal is reported through the installed output.
	EXPECT_TRUE(contains(output.error_text, " ERROR moq::error: ")) << output.error_text;
	EXPECT_FALSE(contains(output.error_text, "connecting")) << output.error_text;
	EXPECT_TRUE(contains(output.error_text, " WARN moq_native::client: using WebSocket fallback\n"))
		<< output.error_text;
}
