// Hexadecimal text to bytes: two digits a byte, high digit first, either case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "moq-lite/result.hpp"

namespace moq_lite {

// Why text was refused as hexadecimal.
struct HexDecodeError {
	enum class Kind { OddLength, InvalidCharacter };
	Kind kind;
	size_t index = 0; // offset of the first byte that is not a digit, for InvalidCharacter
};

Result<std::vector<uint8_t>, HexDecodeError> hex_decode(std::string_view text);

} // namespace moq_lite
