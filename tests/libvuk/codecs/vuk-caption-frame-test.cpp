/*
 * Checks the character mapping, parity and row preambles of EIA-608 and the layout of text on the
 * caption grid. frame_of() fills a fresh frame from text, and row_text() turns a row of the front
 * buffer back into a string with '.' for empty cells, so layouts compare as plain text.
 */
#include "libvuk/codecs/vuk-caption-internal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<caption_frame> frame_of(const std::string &text)
{
	auto frame = std::make_unique<caption_frame>();
	EXPECT_EQ(caption_frame_from_text(frame.get(), text.c_str()), 0);
	return frame;
}

// The shown row as text, an empty cell as '.'; trailing empty cells cut.
std::string row_text(const caption_frame &frame, int row)
{
	std::string out;
	for (const caption_frame_cell &cell : frame.front.cells[row])
		out += cell.text[0] ? std::string(cell.text) : std::string(".");
	// In a row with no text find_last_not_of gives npos, and npos + 1 wraps to 0, hence an empty
	// string. A real full stop at the end of a row would be cut too.
	return out.substr(0, out.find_last_not_of('.') + 1);
}

TEST(Eia608Mapping, MapsCharactersOfTheTables)
{
	// A one-byte character sits in the high byte with a zero low byte; codes starting 0x11 to 0x13
	// use both bytes, and 0 means no mapping. The slot 0x5C belongs to é, so the backslash needs
	// the two-byte code 0x132B.
	const struct {
		const char *character;
		uint16_t code;
	} cases[] = {
		{"A", 0x4100}, {" ", 0x2000}, {"'", 0x1229}, {"*", 0x1228}, {"\\", 0x132B}, {"~", 0x132F},
		{"\t", 0},     {"\x7f", 0},   {"é", 0x5C00}, {"É", 0x1221}, {"®", 0x1130},  {"\xc2\xa0", 0x1139},
		{"ñ", 0x7E00}, {"Ñ", 0x7D00}, {"ü", 0x1225}, {"♪", 0x1137}, {"—", 0x122A},  {"’", 0x2700},
		{"█", 0x7F00}, {"Ā", 0},      {"€", 0},      {"😀", 0},      {"\xc3", 0},    {"\xe2\x80", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(utf8_to_eia608(c.character), c.code) << c.character;
}

TEST(Eia608Mapping, AppliesOddParityAndRowPreambles)
{
	// Bit 7 is set when the low seven bits hold an even number of ones: 0x48 has two and becomes
	// 0xC8, while 0x01 has one and stays.
	EXPECT_EQ(eia608_odd_parity(0x48), 0xC8);
	EXPECT_EQ(eia608_odd_parity(0x69), 0xE9);
	EXPECT_EQ(eia608_odd_parity(0x00), 0x80);
	EXPECT_EQ(eia608_odd_parity(0x01), 0x01);
	EXPECT_EQ(eia608_row_preamble(0, 0), 0x9140);
	EXPECT_EQ(eia608_row_preamble(14, 0), 0x94E0);
	EXPECT_EQ(eia608_row_preamble(1, 4), eia608_odd_parity(0x11) << 8 | eia608_odd_parity(0x72));
}

TEST(CaptionFrame, LaysTextOutOnRows)
{
	// Rows are 32 cells wide: the text up to "six" takes 27, and " seven" would make it 33, so the
	// word moves down. A word longer than a row is split at 32.
	const struct {
		std::string text;
		std::vector<std::string> rows;
	} cases[] = {
		{"Hi", {"Hi"}},
		{"a\nb", {"a", "b"}},
		{"a\n\n\r\nb", {"a", "b"}},
		{"   lead", {"lead"}},
		{"one two three four five six seven eight", {"one two three four five six", "seven eight"}},
		{std::string(40, 'x'), {std::string(32, 'x'), std::string(8, 'x')}},
		{"a\tb", {"a.b"}},
		{"caf\xc3", {"caf"}},     // a lead byte cut off at the end
		{"x\xe2\x80y", {"x..y"}}, // a cut three-byte character: two unmapped bytes
		{"\x80z", {".z"}},        // a stray continuation byte
	};
	for (const auto &c : cases) {
		auto frame = frame_of(c.text);
		// All rows are compared, so text spilling past the expected ones fails as well.
		for (int row = 0; row < CAPTION_FRAME_ROWS; row++)
			EXPECT_EQ(row_text(*frame, row), row < int(c.rows.size()) ? c.rows[row] : "")
				<< "text '" << c.text << "' row " << row;
	}
}

TEST(CaptionFrame, DropsTextBeyondFifteenRowsAndStartsClean)
{
	std::string text;
	for (int i = 0; i < 20; i++)
		text += std::to_string(i) + "\n";
	auto frame = frame_of(text);
	EXPECT_EQ(row_text(*frame, 14), "14");
	EXPECT_EQ(frame->timestamp, -1);
	EXPECT_EQ(frame->write, &frame->back);
	for (const auto &row : frame->back.cells)
		for (const caption_frame_cell &cell : row)
			ASSERT_EQ(cell.text[0], 0);
}

} // namespace
