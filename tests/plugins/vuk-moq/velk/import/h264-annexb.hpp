// H.264 units in Annex B with 4-byte start codes, and a keyframe of them, for the tests and
// benchmarks that publish media through the C interface.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sps-fields.hpp"

namespace velk_test {

// Each unit behind a 4-byte start code.
inline std::vector<uint8_t> annexb(std::initializer_list<std::vector<uint8_t>> units)
{
	std::vector<uint8_t> out;
	for (const auto &unit : units) {
		out.insert(out.end(), {0, 0, 0, 1});
		out.insert(out.end(), unit.begin(), unit.end());
	}
	return out;
}

// The default SPS cropped by four rows at the bottom, a PPS, then the IDR slice given.
inline std::vector<uint8_t> h264_keyframe(const std::vector<uint8_t> &idr = {0x65, 0x88, 0x80, 0x10})
{
	SpsFields fields;
	fields.crop = std::array<uint64_t, 4>{0, 0, 0, 4};
	return annexb({sps_nal(fields), {0x68, 0xCE, 0x38, 0x80}, idr});
}

} // namespace velk_test
