// The caption screen: UTF-8 text laid out on 15 rows of 32 cells, and the EIA-608 code of each
// character.
#include "vuk-caption-internal.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Lays text out on a caption screen and gives characters their EIA-608 codes.
// caption_frame_from_text skips white space, asks line_length how much goes on the row and fills
// one cell for each character that utf8_to_eia608 has a code for. Rows are built in the back grid
// and copied to front when complete. Character codes carry no parity, while eia608_row_preamble
// adds it to its own result.
struct eia608_mapping {
	uint32_t code_point;
	// First byte high; codes with a zero low byte are basic characters, which take one byte, the
	// others take two.
	uint16_t code;
};

// Characters outside the basic set, and the ASCII ones whose basic codes show other glyphs.
constexpr eia608_mapping mappings[] = {
	{'\'', 0x1229},   {'*', 0x1228},    {'\\', 0x132B},   {'^', 0x132C},    {'_', 0x132D},    {'`', 0x1226},
	{'{', 0x1329},    {'|', 0x132E},    {'}', 0x132A},    {'~', 0x132F},    {0xA0, 0x1139},   {0xA1, 0x1227},
	{0xA2, 0x1135},   {0xA3, 0x1136},   {0xA4, 0x1336},   {0xA5, 0x1335},   {0xA6, 0x1337},   {0xA9, 0x122B},
	{0xAB, 0x123E},   {0xAE, 0x1130},   {0xB0, 0x1131},   {0xBB, 0x123F},   {0xBD, 0x1132},   {0xBF, 0x1133},
	{0xC0, 0x1230},   {0xC1, 0x1220},   {0xC2, 0x1231},   {0xC3, 0x1320},   {0xC4, 0x1330},   {0xC5, 0x1338},
	{0xC7, 0x1232},   {0xC8, 0x1233},   {0xC9, 0x1221},   {0xCA, 0x1234},   {0xCB, 0x1235},   {0xCC, 0x1323},
	{0xCD, 0x1322},   {0xCE, 0x1237},   {0xCF, 0x1238},   {0xD1, 0x7D00},   {0xD2, 0x1325},   {0xD3, 0x1222},
	{0xD4, 0x123A},   {0xD5, 0x1327},   {0xD6, 0x1332},   {0xD8, 0x133A},   {0xD9, 0x123B},   {0xDA, 0x1223},
	{0xDB, 0x123D},   {0xDC, 0x1224},   {0xDF, 0x1334},   {0xE0, 0x1138},   {0xE1, 0x2A00},   {0xE2, 0x113B},
	{0xE3, 0x1321},   {0xE4, 0x1331},   {0xE5, 0x1339},   {0xE7, 0x7B00},   {0xE8, 0x113A},   {0xE9, 0x5C00},
	{0xEA, 0x113C},   {0xEB, 0x1236},   {0xEC, 0x1324},   {0xED, 0x5E00},   {0xEE, 0x113D},   {0xEF, 0x1239},
	{0xF1, 0x7E00},   {0xF2, 0x1326},   {0xF3, 0x5F00},   {0xF4, 0x113E},   {0xF5, 0x1328},   {0xF6, 0x1333},
	{0xF7, 0x7C00},   {0xF8, 0x133B},   {0xF9, 0x123C},   {0xFA, 0x6000},   {0xFB, 0x113F},   {0xFC, 0x1225},
	{0x2014, 0x122A}, {0x2018, 0x1226}, {0x2019, 0x2700}, {0x201C, 0x122E}, {0x201D, 0x122F}, {0x2022, 0x122D},
	{0x2120, 0x122C}, {0x2122, 0x1134}, {0x250C, 0x133C}, {0x2510, 0x133D}, {0x2514, 0x133E}, {0x2518, 0x133F},
	{0x2588, 0x7F00}, {0x266A, 0x1137},
};

// The bytes a character takes by its lead byte; 0 for a byte that cannot lead.
size_t lead_length(uint8_t lead)
{
	if (lead < 0x80)
		return 1;
	if (lead < 0xC0)
		return 0;
	if (lead < 0xE0)
		return 2;
	if (lead < 0xF0)
		return 3;
	return lead < 0xF8 ? 4 : 0;
}

bool is_utf8_continuation(uint8_t byte)
{
	return (byte & 0xC0) == 0x80;
}

// A whole character within remaining bytes; a truncated or invalid one counts as one byte.
size_t character_length(const char *text, size_t remaining, bool *whole)
{
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text);
	const size_t length = lead_length(bytes[0]);
	*whole = length != 0 && length <= remaining;
	for (size_t i = 1; *whole && i < length; i++)
		*whole = is_utf8_continuation(bytes[i]);
	return *whole ? length : 1;
}

bool is_white_space(const char *text, size_t remaining)
{
	const uint8_t lead = static_cast<uint8_t>(text[0]);
	if ((lead >= 1 && lead <= 32) || lead == 127)
		return true;
	return remaining >= 2 && lead == 0xC2 && static_cast<uint8_t>(text[1]) == 0xA0;
}

void clear_grid(caption_frame_grid *grid)
{
	memset(grid, 0, sizeof(*grid));
}

// Columns up to the line feed, else up to the last break within 33 characters, else 32.
int line_length(const char *text, size_t remaining)
{
	// Stands when no break is found, so a longer word is cut at 32.
	int candidate = CAPTION_FRAME_COLUMNS;
	// Looks one character past the row, so a word that ends exactly at the edge is kept on it. If
	// the last space is at column 27 the result is 27, and the word after it moves to the next
	// row.
	for (int position = 0; position <= CAPTION_FRAME_COLUMNS; position++) {
		if (remaining == 0)
			return position;
		if (*text == '\n' || *text == '\r')
			return position;
		if (is_white_space(text, remaining))
			candidate = position;
		bool whole;
		const size_t length = character_length(text, remaining, &whole);
		text += length;
		remaining -= length;
	}
	return candidate;
}

} // namespace

uint16_t utf8_to_eia608(const char *character)
{
	if (!character)
		return 0;
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(character);
	const size_t length = lead_length(bytes[0]);
	// Control characters, stray continuation bytes and four byte characters have no code.
	if (length == 0 || length == 4 || bytes[0] < 32 || bytes[0] == 127)
		return 0;
	// The mask keeps the lead byte's data bits: C3 A9 gives 3, then 3 * 64 + 41 = 0xE9, which maps
	// to 0x5C00.
	uint32_t code_point = length == 1 ? bytes[0] : bytes[0] & (0xFF >> (length + 1));
	for (size_t i = 1; i < length; i++) {
		if (!is_utf8_continuation(bytes[i]))
			return 0;
		code_point = code_point << 6 | (bytes[i] & 0x3F);
	}
	// The table comes before the ASCII rule below, or '*' would get 0x2A00, the code of another
	// character.
	auto found = std::find_if(std::begin(mappings), std::end(mappings),
				  [&](const eia608_mapping &m) { return m.code_point == code_point; });
	if (found != std::end(mappings))
		return found->code;
	return length == 1 ? static_cast<uint16_t>(code_point << 8) : 0;
}

uint8_t eia608_odd_parity(uint8_t byte)
{
	const uint8_t low = byte & 0x7F;
	return __builtin_popcount(low) % 2 == 0 ? static_cast<uint8_t>(low | 0x80) : low;
}

uint16_t eia608_row_preamble(int row, int indent)
{
	// The standard's row codes do not follow screen order: code 0 is the eleventh row.
	static constexpr uint8_t row_codes[CAPTION_FRAME_ROWS] = {2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 0, 6, 7, 8, 9};
	const uint8_t v = row_codes[std::clamp(row, 0, CAPTION_FRAME_ROWS - 1)];
	const uint8_t first = 0x10 | (v >> 1);
	const uint8_t odd = (v & 1) ? 0x20 : 0;
	// Indents go in steps of four columns and any remainder is dropped. Row 14 with indent 8 gives
	// 0x14 0x74, which parity turns into 0x94F4.
	const uint8_t second = indent == 0 ? (0x40 | odd) : (0x50 | odd | ((indent / 4) << 1));
	return static_cast<uint16_t>(eia608_odd_parity(first) << 8 | eia608_odd_parity(second));
}

int caption_frame_from_text(caption_frame *frame, const char *text)
{
	memset(frame, 0, sizeof(*frame));
	frame->timestamp = -1;
	// write points into this same frame, so a copied frame would still point at the original.
	frame->write = &frame->back;
	const char *position = text ? text : "";
	size_t remaining = strlen(position);
	int row = 0;
	// Text that does not fit on 15 rows is dropped.
	while (remaining != 0 && row < CAPTION_FRAME_ROWS) {
		bool whole;
		// Line feeds are skipped here as well, so blank lines take up no row.
		while (remaining != 0 && is_white_space(position, remaining)) {
			const size_t length = character_length(position, remaining, &whole);
			position += length;
			remaining -= length;
		}
		const int columns = line_length(position, remaining);
		for (int column = 0; column < columns && remaining != 0; column++) {
			const size_t length = character_length(position, remaining, &whole);
			// A character without a code leaves its cell empty but still uses its column.
			if (whole && utf8_to_eia608(position) != 0 && column < CAPTION_FRAME_COLUMNS) {
				caption_frame_cell &cell = frame->write->cells[row][column];
				cell.attributes &= ~0xFu;
				memcpy(cell.text, position, length);
				// A character with a code takes at most three bytes, so it and its terminator fit
				// the eight byte cell.
				cell.text[length] = 0;
			}
			position += length;
			remaining -= length;
		}
		if (columns != 0)
			row++;
	}
	frame->front = frame->back;
	clear_grid(&frame->back);
	return 0;
}
