// Parsing the level text of moq_log_level.
#include "libmoq/log-level.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace moq {

using moq_lite::log::Level;

namespace {

// Only a is lowered, so b must already be lower case, as the names compared here are: "WARN"
// matches "warn", but a table name holding a capital would match no text.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i)
		if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
			return false;
	return true;
}

// Decimal digits, leading zeros allowed; nothing past 5 is a level.
std::optional<unsigned> small_number(std::string_view digits)
{
	if (digits.empty())
		return std::nullopt;
	unsigned value = 0;
	for (char c : digits) {
		if (c < '0' || c > '9')
			return std::nullopt;
		value = value * 10 + static_cast<unsigned>(c - '0');
		// Checking after each digit also keeps value from overflowing on long input: "0005" stays
		// at 5, while "10" goes from 1 to 10 and is refused.
		if (value > 5)
			return std::nullopt;
	}
	return value;
}

} // namespace

moq_lite::Result<Level, std::string> parse_log_level(std::string_view text)
{
	if (text.empty())
		return Level::Info;
	static constexpr std::array<std::pair<std::string_view, Level>, 5> names = {{
		{"trace", Level::Trace},
		{"debug", Level::Debug},
		{"info", Level::Info},
		{"warn", Level::Warn},
		{"error", Level::Error},
	}};
	for (const auto &[name, level] : names)
		if (equal_ignoring_case(text, name))
			return level;
	// One leading plus is dropped, so "+3" is read as 3; in "++3" the second plus is left over and
	// is refused as a non-digit.
	std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
	// 1 is the most severe.
	static constexpr std::array<Level, 5> by_number = {Level::Error, Level::Warn, Level::Info, Level::Debug,
							   Level::Trace};
	// "2" gives by_number[1], Warn. Zero parses but is no level here, and without the lower bound
	// it would index before the array.
	if (auto number = small_number(digits); number && *number >= 1)
		return by_number[*number - 1];
	return moq_lite::failure(std::string("error parsing level: expected one of \"error\", \"warn\", \"info\", "
					     "\"debug\", \"trace\", or a number 1-5"));
}

} // namespace moq
