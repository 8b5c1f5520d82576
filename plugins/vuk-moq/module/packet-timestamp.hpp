// The microsecond timestamp of an encoded packet as the MoQ output writes it.
#pragma once

#include <cstdint>
#include <optional>

namespace vuk_moq {

// pts shifted by den / num (about one second), in microseconds; nothing when the shifted pts is
// negative. The time base must be positive.
std::optional<uint64_t> packet_timestamp_us(int64_t pts, int32_t timebase_num, int32_t timebase_den);

} // namespace vuk_moq
