// The few Unicode facts the media layer needs: UTF-8 coding, decimal digits and word characters.
#include "velk/unicode.hpp"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace velk {

// Appends one to four bytes: the lead byte carries the length and the top bits, each later byte
// six more. U+20AC takes three: 0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
void append_utf8(std::string &out, char32_t c)
{
	if (c < 0x80) {
		out += static_cast<char>(c);
	} else if (c < 0x800) {
		out += static_cast<char>(0xC0 | (c >> 6));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		out += static_cast<char>(0xE0 | (c >> 12));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (c >> 18));
		out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	}
}

// On false neither position nor code_point has changed, so a caller that wants to go on after
// malformed bytes must advance position itself.
bool next_code_point(std::string_view text, size_t &position, char32_t &code_point)
{
	if (position >= text.size())
		return false;
	auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
	unsigned char first = byte(position);
	size_t length;
	char32_t value;
	char32_t minimum;
	if (first < 0x80) {
		code_point = first;
		position++;
		return true;
	} else if ((first & 0xE0) == 0xC0) {
		length = 2, value = first & 0x1F, minimum = 0x80;
	} else if ((first & 0xF0) == 0xE0) {
		length = 3, value = first & 0x0F, minimum = 0x800;
	} else if ((first & 0xF8) == 0xF0) {
		length = 4, value = first & 0x07, minimum = 0x10000;
	} else {
		// A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
		return false;
	}
	// The check at the top keeps position below the size, so this subtraction cannot wrap.
	if (text.size() - position < length)
		return false;
	for (size_t i = 1; i < length; i++) {
		unsigned char next = byte(position + i);
		if ((next & 0xC0) != 0x80)
			return false;
		// For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
		value = (value << 6) | (next & 0x3F);
	}
	// The minimum refuses overlong forms: C0 AF would give 0x2F, which is below 0x80 and fits one
	// byte. Surrogates and values past the last code point are refused too.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return false;
	code_point = value;
	position += length;
	return true;
}

// First code point of every run of ten decimal digits outside ASCII (Unicode 14).
static const char32_t digit_zeros[] = {
	0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
	0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,
	0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,
	0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450,
	0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0,
	0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

bool is_decimal_digit(char32_t c)
{
	if (c < 0x80)
		return c >= '0' && c <= '9';
	const char32_t *end = std::end(digit_zeros);
	// The search needs digit_zeros in ascending order. It finds the first run starting after c, so
	// run[-1] is the last one starting at or before it: 0x669 is 9 past 0x660 and a digit, 0x66A
	// is 10 past and is not.
	const char32_t *run = std::upper_bound(std::begin(digit_zeros), end, c);
	return run != std::begin(digit_zeros) && c - run[-1] < 10;
}

// The C library's classification of non-ASCII letters, under a UTF-8 locale made once.
static locale_t utf8_locale()
{
	// A function-local static is initialised once even with several threads calling. The locale is
	// kept for the life of the process and not freed.
	static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
	return locale;
}

bool is_word_character(char32_t c)
{
	if (c < 0x80)
		return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
	if (is_decimal_digit(c))
		return true;
	// Connector punctuation and the joiners count as word characters too.
	if (c == 0x200C || c == 0x200D || c == 0x203F || c == 0x2040 || c == 0x2054 || c == 0xFE33 || c == 0xFE34 ||
	    (c >= 0xFE4D && c <= 0xFE4F) || c == 0xFF3F)
		return true;
	locale_t locale = utf8_locale();
	// Without the locale, non-ASCII letters are not recognised; the digits and connectors above
	// still are.
	return locale != static_cast<locale_t>(0) && iswalnum_l(static_cast<wint_t>(c), locale);
}

} // namespace velk
