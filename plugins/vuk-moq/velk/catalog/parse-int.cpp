// The one unsigned integer reader of codec strings: an optional "+", then digits of a fixed radix.
#include "velk/catalog/parse-int.hpp"

namespace velk {

// Converts text to an unsigned number within the caller's limit, or reports a kind of failure that
// has one wording for users and another for debugging. The reader works from left to right and
// stops at the first character or step that fails.
std::string IntError::message() const
{
	switch (kind) {
	case Kind::Empty:
		return "cannot parse integer from empty text";
	case Kind::InvalidDigit:
		return "invalid digit found in text";
	case Kind::PosOverflow:
		return "number too large to fit in target type";
	}
	return {};
}

std::string IntError::debug() const
{
	switch (kind) {
	case Kind::Empty:
		return "IntError { kind: Empty }";
	case Kind::InvalidDigit:
		return "IntError { kind: InvalidDigit }";
	case Kind::PosOverflow:
		return "IntError { kind: PosOverflow }";
	}
	return {};
}

// Gives -1 for a digit outside the radix too: 'a' is 10 in radix 16 but refused in radix 10.
static int digit_value(char c, unsigned radix)
{
	int value = -1;
	if (c >= '0' && c <= '9')
		value = c - '0';
	else if (c >= 'a' && c <= 'z')
		value = c - 'a' + 10;
	else if (c >= 'A' && c <= 'Z')
		value = c - 'A' + 10;
	return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

std::variant<uint64_t, IntError> parse_unsigned(std::string_view text, unsigned radix, uint64_t max)
{
	if (text.empty())
		return IntError{IntError::Kind::Empty};
	if (text.front() == '+')
		text.remove_prefix(1);
	// A lone sign is a digit missing, not an empty text.
	if (text.empty())
		return IntError{IntError::Kind::InvalidDigit};

	uint64_t value = 0;
	for (char c : text) {
		int digit = digit_value(c, radix);
		if (digit < 0)
			return IntError{IntError::Kind::InvalidDigit};
		// Tests before multiplying, so value never wraps. With max 255 and radix 10, "256" reaches
		// 25 and fails, as (255 - 6) / 10 is 24.
		if (value > (max - static_cast<uint64_t>(digit)) / radix)
			return IntError{IntError::Kind::PosOverflow};
		value = value * radix + static_cast<uint64_t>(digit);
	}
	return value;
}

} // namespace velk
