// Escaping of peer texts for log fields and traces, and the hexadecimal dump.
#include <gtest/gtest.h>

#include "moq-lite/log/debug-text.hpp"

#include <string>
#include <vector>

using namespace moq_lite;

TEST(DebugText, EscapesWhatCouldForgeALine)
{
	struct Case {
		// The plain form is expected from escaped, the other from quoted_escaped.
		std::string text, plain, in_quotes;
	};
	// Double quotes are escaped only within quotes, backslashes in both forms, and the two UTF-8
	// bytes of é pass unchanged. The text with a zero byte needs its length of 8, or it would end
	// after "nul".
	const Case cases[] = {
		{"video", "video", "\"video\""},
		{"a\nb", "a\\nb", "\"a\\nb\""},
		{"tab\there\r", "tab\\there\\r", "\"tab\\there\\r\""},
		{"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
		{"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
		{"\x1b[31mred", "\\x1b[31mred", "\"\\x1b[31mred\""},
		{std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f", "\"nul\\x00del\\x7f\""},
		{"caf\xc3\xa9", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(escaped(c.text), c.plain);
		EXPECT_EQ(quoted_escaped(c.text), c.in_quotes);
	}
}

TEST(DebugText, HexIsLowercaseWithoutSeparators)
{
	const std::vector<uint8_t> bytes = {0x04, 0x00, 0x06, 0xab, 0xff};
	// Each byte gives two digits, so 0x04 keeps its leading zero.
	EXPECT_EQ(hex(bytes), "040006abff");
	EXPECT_EQ(hex({}), "");
}
