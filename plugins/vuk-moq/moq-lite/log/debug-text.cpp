// Escaping and hexadecimal rendering for the flavour's traces.
#include "moq-lite/log/debug-text.hpp"

namespace moq_lite {

namespace {

// Renders text and raw bytes in a printable form for traces. Both escaping functions run one
// shared loop, which treats double quotes differently depending on whether the result is wrapped
// in them; hexadecimal output shares the digit table.
constexpr char digits[] = "0123456789abcdef";

void append_escaped(std::string &out, std::string_view text, bool in_quotes)
{
	for (char c : text) {
		const auto byte = static_cast<unsigned char>(c);
		switch (c) {
		case '\\':
			out += "\\\\";
			continue;
		case '\n':
			out += "\\n";
			continue;
		case '\r':
			out += "\\r";
			continue;
		case '\t':
			out += "\\t";
			continue;
		case '"':
			out += in_quotes ? "\\\"" : "\"";
			continue;
		default:
			break;
		}
		// The byte is compared unsigned, so values from 0x80 up, such as UTF-8 sequences, pass
		// unchanged even where char is signed. Byte 0x1b becomes \x1b: the high half gives 1, the
		// low half b.
		if (byte < 0x20 || byte == 0x7f) {
			out += "\\x";
			out += digits[byte >> 4];
			out += digits[byte & 0x0f];
			continue;
		}
		out += c;
	}
}

} // namespace

std::string escaped(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	append_escaped(out, text, false);
	return out;
}

std::string quoted_escaped(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + 2);
	out += '"';
	append_escaped(out, text, true);
	out += '"';
	return out;
}

std::string hex(std::span<const uint8_t> bytes)
{
	std::string out;
	out.reserve(bytes.size() * 2);
	for (uint8_t byte : bytes) {
		out += digits[byte >> 4];
		out += digits[byte & 0x0f];
	}
	return out;
}

} // namespace moq_lite
