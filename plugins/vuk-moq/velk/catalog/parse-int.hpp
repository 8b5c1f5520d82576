// The one unsigned integer reader of codec strings: an optional "+", then digits of a fixed radix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velk {

// Why a numeric text did not convert.
struct IntError {
	enum class Kind { Empty, InvalidDigit, PosOverflow };
	Kind kind;

	std::string message() const;
	std::string debug() const;
	bool operator==(const IntError &) const = default;
};

// Reads `text` in `radix` (10 or 16) into a value no larger than `max`.
std::variant<uint64_t, IntError> parse_unsigned(std::string_view text, unsigned radix, uint64_t max);

} // namespace velk
