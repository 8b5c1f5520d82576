// Hexadecimal text to bytes: two digits a byte, high digit first, either case.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "velk/error.hpp"

namespace velk {

std::variant<std::vector<uint8_t>, HexError> hex_decode(std::string_view text);

} // namespace velk
