// A hand-built H.264 sequence parameter set, field by field, for the reader and importer tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bit-writer.hpp"

namespace velk_test {

struct SpsFields {
	uint8_t profile = 66;
	uint8_t constraints = 0; // constraint_set0 in the top bit, the two reserved bits zero
	uint8_t level = 31;
	uint64_t id = 0;
	uint64_t chroma_format = 1; // written only for the high profiles
	bool scaling_8x8 = false;   // one 8x8 list present, high profiles only
	uint64_t log2_max_frame_num = 0;
	uint64_t poc_type = 0;
	uint64_t poc_lsb = 0;
	uint64_t width_mbs_minus1 = 119;
	uint64_t height_units_minus1 = 67;
	bool frame_mbs_only = true;
	std::optional<std::array<uint64_t, 4>> crop; // left, right, top, bottom
};

inline bool high_profile(uint8_t profile)
{
	for (int p : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
		if (p == profile)
			return true;
	return false;
}

// The RBSP after the NAL header byte, without emulation prevention.
inline std::vector<uint8_t> sps_rbsp(const SpsFields &f)
{
	BitWriter w;
	w.u(8, f.profile).u(8, f.constraints).u(8, f.level).ue(f.id);
	if (high_profile(f.profile)) {
		w.ue(f.chroma_format);
		if (f.chroma_format == 3)
			w.bit(false);
		w.ue(0).ue(0).bit(false).bit(f.scaling_8x8);
		if (f.scaling_8x8) {
			unsigned lists = f.chroma_format == 3 ? 12 : 8;
			for (unsigned i = 0; i < lists; i++) {
				w.bit(i == 6);
				if (i == 6)
					for (int j = 0; j < 64; j++)
						w.se(j == 0 ? 8 : (j % 2 ? 1 : -1));
			}
		}
	}
	w.ue(f.log2_max_frame_num).ue(f.poc_type);
	if (f.poc_type == 0)
		w.ue(f.poc_lsb);
	w.ue(1).bit(false).ue(f.width_mbs_minus1).ue(f.height_units_minus1).bit(f.frame_mbs_only);
	if (!f.frame_mbs_only)
		w.bit(false);
	w.bit(true).bit(f.crop.has_value());
	if (f.crop)
		for (uint64_t offset : *f.crop)
			w.ue(offset);
	w.bit(false);
	return w.finish();
}

// The whole NAL unit: header byte 0x67 and the escaped RBSP.
inline std::vector<uint8_t> sps_nal(const SpsFields &f)
{
	std::vector<uint8_t> nal{0x67};
	int zeros = 0;
	for (uint8_t byte : sps_rbsp(f)) {
		if (zeros >= 2 && byte <= 3) {
			nal.push_back(3);
			zeros = 0;
		}
		nal.push_back(byte);
		zeros = byte == 0 ? zeros + 1 : 0;
	}
	return nal;
}

} // namespace velk_test
