// UTF-8 to and from wide text without the C locale; malformed bytes become U+FFFD.
#include "wide-text.h"

#include <cstdint>

// Converts one code point at a time in each direction, appending to a new string and putting
// U+FFFD in place of what it cannot convert. Encoding takes each wchar_t as a whole code point, so
// a surrogate is replaced by itself and never joined with its neighbour.
std::string utf8_from_wide(std::wstring_view wide)
{
	std::string out;
	for (wchar_t character : wide) {
		auto code = static_cast<uint32_t>(character);
		if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
			code = 0xFFFD;
		if (code < 0x80) {
			out += static_cast<char>(code);
		} else if (code < 0x800) {
			out += static_cast<char>(0xC0 | code >> 6);
			out += static_cast<char>(0x80 | (code & 0x3F));
		} else if (code < 0x10000) {
			out += static_cast<char>(0xE0 | code >> 12);
			out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
			out += static_cast<char>(0x80 | (code & 0x3F));
		} else {
			out += static_cast<char>(0xF0 | code >> 18);
			out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
			out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
			out += static_cast<char>(0x80 | (code & 0x3F));
		}
	}
	return out;
}

std::wstring wide_from_utf8(std::string_view utf8)
{
	std::wstring out;
	size_t i = 0;
	while (i < utf8.size()) {
		const auto lead = static_cast<uint8_t>(utf8[i]);
		const int length = lead < 0x80           ? 1
				   : (lead >> 5) == 0x6  ? 2
				   : (lead >> 4) == 0xE  ? 3
				   : (lead >> 3) == 0x1E ? 4
							 : 0;
		// A stray continuation byte, or a sequence cut off by the end of the text, costs one byte
		// and gives one U+FFFD.
		if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
			out += L'\xFFFD';
			i++;
			continue;
		}
		// The shift leaves just the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
		// for four.
		uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
		bool valid = true;
		for (int k = 1; k < length; k++) {
			const auto next = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
			valid = valid && (next & 0xC0) == 0x80;
			code = code << 6 | (next & 0x3F);
		}
		out += valid ? static_cast<wchar_t>(code) : L'\xFFFD';
		// After a bad sequence only the lead is skipped, so a character starting inside it is
		// still read.
		i += valid ? static_cast<size_t>(length) : 1;
	}
	return out;
}
