// Hexadecimal text to bytes: two digits a byte, high digit first, either case.
#include "moq-lite/coding/hex.hpp"

namespace moq_lite {

namespace {

// Decodes text pair by pair into bytes and stops at the first character that is not a digit, which
// the helper signals with -1.
int digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

} // namespace

Result<std::vector<uint8_t>, HexDecodeError> hex_decode(std::string_view text)
{
	if (text.size() % 2 != 0)
		return failure(HexDecodeError{HexDecodeError::Kind::OddLength});
	std::vector<uint8_t> bytes;
	bytes.reserve(text.size() / 2);
	for (size_t i = 0; i < text.size(); i += 2) {
		const int high = digit_value(text[i]);
		const int low = digit_value(text[i + 1]);
		// The high digit is tested first so that the index names the earlier offender: "4g"
		// reports 1, "g4" reports 0.
		if (high < 0 || low < 0)
			return failure(HexDecodeError{HexDecodeError::Kind::InvalidCharacter, high < 0 ? i : i + 1});
		// For "a3" this is 10 << 4 | 3 = 163.
		bytes.push_back(static_cast<uint8_t>(high << 4 | low));
	}
	return bytes;
}

} // namespace moq_lite
