// The level texts of moq_log_level: names in any case, or 1 to 5 with an optional plus.
#include <gtest/gtest.h>

#include "libmoq/log-level.hpp"

using moq::parse_log_level;
using moq_lite::log::Level;

TEST(LogLevelText, AcceptsNamesInAnyCaseAndNumbersOneToFive)
{
	// The digits rise with verbosity, from 1 for Error to 5 for Trace. "+005" loses its plus and
	// its leading zeros and gives Trace.
	const std::pair<std::string_view, Level> cases[] = {
		{"INFO", Level::Info},   {"Warn", Level::Warn}, {"trace", Level::Trace}, {"DeBuG", Level::Debug},
		{"error", Level::Error}, {"1", Level::Error},   {"2", Level::Warn},      {"3", Level::Info},
		{"+3", Level::Info},     {"003", Level::Info},  {"+005", Level::Trace},  {"4", Level::Debug},
		{"", Level::Info},
	};
	for (const auto &[text, level] : cases) {
		auto parsed = parse_log_level(text);
		// Stops the test before value() is read from a failed parse.
		ASSERT_TRUE(parsed.ok()) << text;
		EXPECT_EQ(parsed.value(), level) << text;
	}
}

TEST(LogLevelText, RefusesEverythingElse)
{
	// Leading zeros do not rescue "00", which is still zero, spaces are not trimmed, and
	// "99999999999" does not fit in 32 bits.
	const std::string_view cases[] = {"off", "0",  "6",  "+",  "warning",    "-1",
					  "+-3", " 3", "3 ", "00", "99999999999"};
	for (auto text : cases)
		EXPECT_FALSE(parse_log_level(text).ok()) << text;
}
