// Reading an H.264 sequence parameter set: profile, constraints, level and the coded picture size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "moq-lite/result.hpp"

namespace velk {

struct H264ParseError {
	enum class Kind { MalformedSps, UnexpectedEof, BitstreamError };
	Kind kind;
	std::string detail; // the carried text, for MalformedSps and BitstreamError

	std::string message() const;
};

template <typename T> using H264Result = moq_lite::Result<T, H264ParseError>;

inline H264ParseError sps_malformed(std::string detail)
{
	return {H264ParseError::Kind::MalformedSps, std::move(detail)};
}

// Stores the value of a read, or leaves the function with its error.
#define VELK_READ_OR_RETURN(target, read)                                                                              \
	do {                                                                                                           \
		auto read_result = (read);                                                                             \
		if (!read_result)                                                                                      \
			return read_result.error();                                                                    \
		target = *read_result;                                                                                 \
	} while (0)

// Bits most significant first; every read fails with UnexpectedEof once the bits run out.
class BitReader {
      public:
	explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

	H264Result<bool> read_bit();
	H264Result<uint8_t> read_u8();
	H264Result<uint32_t> read_bits(unsigned n);
	H264Result<uint32_t> read_ue();
	H264Result<int32_t> read_se();

      private:
	std::span<const uint8_t> bytes_;
	size_t position_ = 0;
	unsigned bit_ = 0;
};

struct H264Sps {
	uint8_t profile_idc = 0;
	bool constraint_set0_flag = false, constraint_set1_flag = false, constraint_set2_flag = false;
	bool constraint_set3_flag = false, constraint_set4_flag = false, constraint_set5_flag = false;
	uint8_t level_idc = 0;
	uint8_t seq_parameter_set_id = 0;
	uint8_t chroma_format_idc = 1;
	bool separate_colour_plane_flag = false;
	uint8_t bit_depth_luma_minus8 = 0, bit_depth_chroma_minus8 = 0;
	bool qpprime_y_zero_transform_bypass_flag = false;
	bool seq_scaling_matrix_present_flag = false;
	uint8_t log2_max_frame_num_minus4 = 0;
	uint8_t pic_order_cnt_type = 0;
	uint8_t log2_max_pic_order_cnt_lsb_minus4 = 0;
	bool delta_pic_order_always_zero_flag = false;
	int32_t offset_for_non_ref_pic = 0, offset_for_top_to_bottom_field = 0;
	uint8_t num_ref_frames_in_pic_order_cnt_cycle = 0;
	uint32_t max_num_ref_frames = 0;
	bool gaps_in_frame_num_value_allowed_flag = false;
	uint32_t pic_width_in_mbs_minus1 = 0, pic_height_in_map_units_minus1 = 0;
	bool frame_mbs_only_flag = false;
	bool mb_adaptive_frame_field_flag = false;
	bool direct_8x8_inference_flag = false;
	bool frame_cropping_flag = false;
	uint32_t frame_crop_left_offset = 0, frame_crop_right_offset = 0;
	uint32_t frame_crop_top_offset = 0, frame_crop_bottom_offset = 0;
	bool vui_parameters_present_flag = false;
	uint32_t width = 0, height = 0;
};

// A copy of the bytes without the emulation prevention bytes (00 00 03 becomes 00 00).
std::vector<uint8_t> h264_unescape_rbsp(std::span<const uint8_t> bytes);

// Reads the parameter set that follows the NAL header byte, unescaped; the VUI is not read.
H264Result<H264Sps> h264_parse_sps(std::span<const uint8_t> rbsp);

} // namespace velk
