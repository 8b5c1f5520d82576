// Texts for traces and log fields. Whatever the peer sent is escaped, so that a name or reason
// cannot forge log lines or drive a terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace moq_lite {

// Backslashes and control characters as escapes; everything else unchanged.
std::string escaped(std::string_view text);
// The escaped text in double quotes, with the quotes inside escaped too.
std::string quoted_escaped(std::string_view text);
// Lowercase hexadecimal, two digits per byte, no separators.
std::string hex(std::span<const uint8_t> bytes);

} // namespace moq_lite
