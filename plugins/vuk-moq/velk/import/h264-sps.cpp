// Reading an H.264 sequence parameter set: profile, constraints, level and the coded picture size.
#include "velk/import/h264-sps.hpp"

#include <algorithm>

namespace velk {

namespace {

// Decodes an H.264 sequence parameter set bit by bit and derives the picture size from it. The
// bytes go through h264_unescape_rbsp first, then h264_parse_sps pulls the fields through one
// BitReader. Fields carry no markers, so the order of the reads is the format itself: even values
// nobody uses, such as these scaling lists, have to be stepped over, or all later fields start at
// the wrong bit. The first failed read or range check ends the parse with an H264ParseError.
H264Result<void> skip_scaling_list(BitReader &reader, unsigned size)
{
	int last = 8, next = 8;
	for (unsigned i = 0; i < size; i++) {
		// Once next is 0 the stream holds no more deltas for this list, so the remaining rounds
		// read nothing.
		if (next != 0) {
			int32_t delta = 0;
			VELK_READ_OR_RETURN(delta, reader.read_se());
			// Summed in 64 bits and reduced twice, so the result is 0 to 255 even for a large
			// negative delta: last 8 with delta -300 gives -36, then 220.
			next = static_cast<int>((last + static_cast<int64_t>(delta) + 256) % 256 + 256) % 256;
		}
		if (next != 0)
			last = next;
	}
	return {};
}

bool high_profile(uint8_t profile)
{
	// The profiles whose parameter set carries the chroma format, bit depth and scaling fields. A
	// profile wrongly in or out of this list shifts every field that follows.
	static constexpr uint8_t profiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
	return std::find(std::begin(profiles), std::end(profiles), profile) != std::end(profiles);
}

} // namespace

std::string H264ParseError::message() const
{
	switch (kind) {
	case Kind::MalformedSps:
		return "Malformed SPS: " + detail;
	case Kind::UnexpectedEof:
		return "Unexpected end of file";
	case Kind::BitstreamError:
		break;
	}
	return "Bitstream error: " + detail;
}

H264Result<bool> BitReader::read_bit()
{
	if (position_ >= bytes_.size())
		return H264ParseError{H264ParseError::Kind::UnexpectedEof, {}};
	bool bit = (bytes_[position_] >> (7 - bit_)) & 1;
	// bit_ stays within 0 to 7 and is back at 0 when position_ reaches the end; the count of
	// remaining bits in read_bits relies on that to not wrap.
	if (++bit_ == 8) {
		bit_ = 0;
		position_++;
	}
	return bit;
}

H264Result<uint8_t> BitReader::read_u8()
{
	auto bits = read_bits(8);
	if (!bits)
		return bits.error();
	return static_cast<uint8_t>(*bits);
}

H264Result<uint32_t> BitReader::read_bits(unsigned n)
{
	if (n > 32)
		return H264ParseError{H264ParseError::Kind::BitstreamError, "Cannot read more than 32 bits"};
	// Refused up front so that a failed read takes nothing.
	if ((bytes_.size() - position_) * 8 - bit_ < n)
		return H264ParseError{H264ParseError::Kind::UnexpectedEof, {}};
	uint32_t value = 0;
	// The check above guarantees the bits, so read_bit can be dereferenced without a test. A count
	// of 0 reads nothing and gives 0, which read_ue needs for its shortest code.
	for (unsigned i = 0; i < n; i++)
		value = (value << 1) | (*read_bit() ? 1u : 0u);
	return value;
}

// Unsigned exp-Golomb: k zeros, a 1, then k more bits, worth 2^k - 1 plus those bits. For 00101, k
// is 2 and the rest is 1, so the value is 4.
H264Result<uint32_t> BitReader::read_ue()
{
	unsigned zeros = 0;
	for (;;) {
		auto bit = read_bit();
		if (!bit)
			return bit.error();
		if (*bit)
			break;
		// Stopping at 32 keeps k at 31 or less, so the largest result is 2^32 - 2 and fits the
		// return type.
		if (++zeros == 32)
			return H264ParseError{H264ParseError::Kind::BitstreamError, "Invalid exp-golomb code"};
	}
	auto rest = read_bits(zeros);
	if (!rest)
		return rest.error();
	return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + *rest);
}

// Maps the unsigned code to alternating signs: 0, 1, 2, 3, 4 become 0, 1, -1, 2, -2. With
// read_ue's upper limit both halves fit an int32_t.
H264Result<int32_t> BitReader::read_se()
{
	auto value = read_ue();
	if (!value)
		return value.error();
	uint32_t v = *value;
	if (v % 2 == 1)
		return static_cast<int32_t>((uint64_t{v} + 1) / 2);
	return -static_cast<int32_t>(v / 2);
}

std::vector<uint8_t> h264_unescape_rbsp(std::span<const uint8_t> bytes)
{
	std::vector<uint8_t> out;
	out.reserve(bytes.size());
	size_t i = 0;
	while (i < bytes.size()) {
		// Stepping past all three bytes starts the search afresh, so 00 00 03 00 00 03 01 becomes
		// 00 00 00 00 01. A 03 that ends the input after two zeros is dropped as well.
		if (bytes[i] == 0 && i + 2 < bytes.size() && bytes[i + 1] == 0 && bytes[i + 2] == 3) {
			out.push_back(0);
			out.push_back(0);
			i += 3;
		} else {
			out.push_back(bytes[i++]);
		}
	}
	return out;
}

H264Result<H264Sps> h264_parse_sps(std::span<const uint8_t> rbsp)
{
	BitReader reader(rbsp);
	H264Sps sps;
	bool flags[6];
	uint32_t value = 0;

	VELK_READ_OR_RETURN(sps.profile_idc, reader.read_u8());
	for (bool &flag : flags)
		VELK_READ_OR_RETURN(flag, reader.read_bit());
	sps.constraint_set0_flag = flags[0];
	sps.constraint_set1_flag = flags[1];
	sps.constraint_set2_flag = flags[2];
	sps.constraint_set3_flag = flags[3];
	sps.constraint_set4_flag = flags[4];
	sps.constraint_set5_flag = flags[5];
	// Two reserved bits fill up the byte of the six flags. The value is dropped, but without the
	// read level_idc would start two bits early.
	VELK_READ_OR_RETURN(value, reader.read_bits(2));
	VELK_READ_OR_RETURN(sps.level_idc, reader.read_u8());

	// Every range check looks at the whole decoded number: its low byte alone can look valid.
	VELK_READ_OR_RETURN(value, reader.read_ue());
	if (value >= 32)
		return sps_malformed("Invalid SPS ID");
	sps.seq_parameter_set_id = static_cast<uint8_t>(value);

	// For other profiles these fields are absent and the struct's defaults stand,
	// chroma_format_idc 1 (4:2:0) among them, which the cropping below uses.
	if (high_profile(sps.profile_idc)) {
		VELK_READ_OR_RETURN(value, reader.read_ue());
		if (value >= 4)
			return sps_malformed("Invalid chroma format");
		sps.chroma_format_idc = static_cast<uint8_t>(value);
		if (sps.chroma_format_idc == 3)
			VELK_READ_OR_RETURN(sps.separate_colour_plane_flag, reader.read_bit());
		VELK_READ_OR_RETURN(value, reader.read_ue());
		sps.bit_depth_luma_minus8 = static_cast<uint8_t>(value);
		VELK_READ_OR_RETURN(value, reader.read_ue());
		sps.bit_depth_chroma_minus8 = static_cast<uint8_t>(value);
		VELK_READ_OR_RETURN(sps.qpprime_y_zero_transform_bypass_flag, reader.read_bit());
		VELK_READ_OR_RETURN(sps.seq_scaling_matrix_present_flag, reader.read_bit());
		if (sps.seq_scaling_matrix_present_flag) {
			// 4:4:4 has six 8x8 lists instead of two. The first six lists are always 4x4 with 16
			// entries, the later ones 8x8 with 64.
			unsigned lists = sps.chroma_format_idc == 3 ? 12 : 8;
			for (unsigned i = 0; i < lists; i++) {
				bool present = false;
				VELK_READ_OR_RETURN(present, reader.read_bit());
				if (!present)
					continue;
				if (auto skipped = skip_scaling_list(reader, i < 6 ? 16 : 64); !skipped)
					return skipped.error();
			}
		}
	}

	VELK_READ_OR_RETURN(value, reader.read_ue());
	if (value >= 13)
		return sps_malformed("Invalid log2_max_frame_num");
	sps.log2_max_frame_num_minus4 = static_cast<uint8_t>(value);

	VELK_READ_OR_RETURN(value, reader.read_ue());
	if (value > 2)
		return sps_malformed("Invalid pic_order_cnt_type");
	sps.pic_order_cnt_type = static_cast<uint8_t>(value);
	// Type 2 has no fields of its own, so neither branch runs for it.
	if (sps.pic_order_cnt_type == 0) {
		VELK_READ_OR_RETURN(value, reader.read_ue());
		if (value >= 13)
			return sps_malformed("Invalid log2_max_pic_order_cnt_lsb");
		sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<uint8_t>(value);
	} else if (sps.pic_order_cnt_type == 1) {
		VELK_READ_OR_RETURN(sps.delta_pic_order_always_zero_flag, reader.read_bit());
		VELK_READ_OR_RETURN(sps.offset_for_non_ref_pic, reader.read_se());
		VELK_READ_OR_RETURN(sps.offset_for_top_to_bottom_field, reader.read_se());
		uint32_t cycle = 0;
		VELK_READ_OR_RETURN(cycle, reader.read_ue());
		sps.num_ref_frames_in_pic_order_cnt_cycle = static_cast<uint8_t>(cycle);
		// A huge count runs out of bits long before the loop would end.
		for (uint32_t i = 0; i < cycle; i++) {
			if (auto offset = reader.read_se(); !offset)
				return offset.error();
		}
	}

	VELK_READ_OR_RETURN(sps.max_num_ref_frames, reader.read_ue());
	VELK_READ_OR_RETURN(sps.gaps_in_frame_num_value_allowed_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.pic_width_in_mbs_minus1, reader.read_ue());
	VELK_READ_OR_RETURN(sps.pic_height_in_map_units_minus1, reader.read_ue());
	VELK_READ_OR_RETURN(sps.frame_mbs_only_flag, reader.read_bit());
	// The flag is in the stream only when field coding is possible; otherwise it stays false.
	if (!sps.frame_mbs_only_flag)
		VELK_READ_OR_RETURN(sps.mb_adaptive_frame_field_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.direct_8x8_inference_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.frame_cropping_flag, reader.read_bit());
	if (sps.frame_cropping_flag) {
		VELK_READ_OR_RETURN(sps.frame_crop_left_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.frame_crop_right_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.frame_crop_top_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.frame_crop_bottom_offset, reader.read_ue());
	}
	VELK_READ_OR_RETURN(sps.vui_parameters_present_flag, reader.read_bit());

	// Worked out wide, so that neither a huge macroblock count nor a huge crop wraps into a size.
	uint64_t fields = sps.frame_mbs_only_flag ? 1 : 2;
	// The stream stores counts of 16-pixel macroblocks less one: 119 gives 1920. Without
	// frame_mbs_only_flag a map unit covers two macroblock rows, hence the factor on the height.
	uint64_t width = (uint64_t{sps.pic_width_in_mbs_minus1} + 1) * 16;
	uint64_t height = (uint64_t{sps.pic_height_in_map_units_minus1} + 1) * 16 * fields;
	if (sps.frame_cropping_flag) {
		// Crop offsets count in chroma samples, and in 4:2:0 one covers two luma pixels each way.
		// A height of 1088 with a bottom offset of 4 and fields at 1 loses 8 and becomes 1080.
		uint64_t unit_x = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
		uint64_t unit_y = sps.chroma_format_idc == 1 ? 2 * fields : fields;
		uint64_t crop_x = unit_x * (uint64_t{sps.frame_crop_left_offset} + sps.frame_crop_right_offset);
		uint64_t crop_y = unit_y * (uint64_t{sps.frame_crop_top_offset} + sps.frame_crop_bottom_offset);
		// Equality is refused too, so the subtractions cannot wrap and neither side ends up 0.
		if (crop_x >= width || crop_y >= height)
			return sps_malformed("Invalid frame cropping");
		width -= crop_x;
		height -= crop_y;
	}
	if (width > UINT32_MAX || height > UINT32_MAX)
		return sps_malformed("Invalid picture size");
	sps.width = static_cast<uint32_t>(width);
	sps.height = static_cast<uint32_t>(height);
	return sps;
}

} // namespace velk
