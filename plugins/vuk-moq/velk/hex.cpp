// Hexadecimal text to bytes: two digits a byte, high digit first, either case.
#include "velk/hex.hpp"

namespace velk {

static int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

std::variant<std::vector<uint8_t>, HexError> hex_decode(std::string_view text)
{
	if (text.size() % 2 != 0)
		return HexError{HexError::Kind::OddLength};
	std::vector<uint8_t> bytes;
	bytes.reserve(text.size() / 2);
	for (size_t i = 0; i < text.size(); i += 2) {
		int high = hex_value(text[i]);
		if (high < 0)
			return HexError{HexError::Kind::InvalidCharacter, text[i], i};
		int low = hex_value(text[i + 1]);
		if (low < 0)
			return HexError{HexError::Kind::InvalidCharacter, text[i + 1], i + 1};
		bytes.push_back(static_cast<uint8_t>(high << 4 | low));
	}
	return bytes;
}

} // namespace velk
