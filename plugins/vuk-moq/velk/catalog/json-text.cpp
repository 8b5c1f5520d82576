// Text forms shared by the catalog's JSON writer and reader: strings and doubles.
#include "velk/catalog/json-text.hpp"

#include <charconv>

namespace velk {

// Both functions append to the caller's string and leave what is already there, one escaping text
// byte by byte, the other writing a double so that it still reads as a non-integer.
void append_json_string(std::string &out, std::string_view text)
{
	static const char hex_digits[] = "0123456789abcdef";
	out += '"';
	for (char c : text) {
		switch (c) {
		case '"':
			out += "\\\"";
			break;
		case '\\':
			out += "\\\\";
			break;
		case '\b':
			out += "\\b";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\f':
			out += "\\f";
			break;
		case '\r':
			out += "\\r";
			break;
		default:
			// Without the cast, a signed char of 0x80 or more would count as a control character;
			// with it, UTF-8 bytes pass through unchanged.
			if (static_cast<unsigned char>(c) < 0x20) {
				out += "\\u00";
				out += hex_digits[(c >> 4) & 0xF];
				out += hex_digits[c & 0xF];
			} else {
				out += c;
			}
		}
	}
	out += '"';
}

void append_shortest_double(std::string &out, double value)
{
	char text[32];
	auto result = std::to_chars(text, text + sizeof(text), value);
	std::string_view written(text, static_cast<size_t>(result.ptr - text));
	out += written;
	// 5.0 comes out of to_chars as "5" and becomes "5.0", while "1e+30" already has its mark.
	if (written.find_first_of(".e") == std::string_view::npos)
		out += ".0";
}

} // namespace velk
