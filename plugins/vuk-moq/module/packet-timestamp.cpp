// Encoder time bases to MoQ microseconds.
#include "module/packet-timestamp.hpp"

namespace vuk_moq {

std::optional<uint64_t> packet_timestamp_us(int64_t pts, int32_t timebase_num, int32_t timebase_den)
{
	// The shift keeps the first packets, whose pts may start below zero, out of negative time.
	const int32_t offset = timebase_den / timebase_num;
	const int64_t shifted = pts + offset;
	if (shifted < 0)
		return std::nullopt;
	// num × 10^6 × pts overflows 64 bits long before pts does.
	const unsigned __int128 product =
		static_cast<unsigned __int128>(static_cast<uint64_t>(timebase_num) * 1000000u) *
		static_cast<uint64_t>(shifted);
	return static_cast<uint64_t>(product / static_cast<uint64_t>(timebase_den));
}

} // namespace vuk_moq
