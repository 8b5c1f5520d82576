// The two unit errors of the wire coding: a value too large for a varint, and a timestamp overflow.
#pragma once

#include <string>

namespace moq_lite {

// A 64-bit value of 2^62 or more does not fit a varint.
struct BoundsExceeded {
	friend bool operator==(BoundsExceeded, BoundsExceeded) { return true; }
};

// A timestamp that does not fit its unit.
struct TimeOverflow {
	friend bool operator==(TimeOverflow, TimeOverflow) { return true; }
};

inline std::string to_string(BoundsExceeded)
{
	return "varint bounds exceeded";
}
inline std::string debug_string(BoundsExceeded)
{
	return "BoundsExceeded";
}
inline std::string to_string(TimeOverflow)
{
	return "time overflow";
}
inline std::string debug_string(TimeOverflow)
{
	return "TimeOverflow";
}

} // namespace moq_lite
