// Nanosecond units of the core's timestamps, for tests that date frames and blocks.
#pragma once

#include <cstdint>

namespace vuk_test {

inline constexpr uint64_t ms = 1000000;
inline constexpr uint64_t second = 1000000000;

} // namespace vuk_test
