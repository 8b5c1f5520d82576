// Hexadecimal text to bytes, with the catalog's own error for text that is not.
#include "velk/hex.hpp"

#include "moq-lite/coding/hex.hpp"

namespace velk {

std::variant<std::vector<uint8_t>, HexError> hex_decode(std::string_view text)
{
	auto bytes = moq_lite::hex_decode(text);
	if (bytes)
		return std::move(bytes).value();
	const moq_lite::HexDecodeError &error = bytes.error();
	if (error.kind == moq_lite::HexDecodeError::Kind::OddLength)
		return HexError{HexError::Kind::OddLength};
	return HexError{HexError::Kind::InvalidCharacter, text[error.index], error.index};
}

} // namespace velk
