// Reading an H.265 sequence parameter set far enough for the rendition: profile, tier and level,
// the conformance-window size, and the aspect ratio and timing of the VUI.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "velk/import/h264-sps.hpp"

namespace velk {

struct H265Sps {
	uint8_t general_profile_space = 0;
	bool general_tier_flag = false;
	uint8_t general_profile_idc = 0;
	uint32_t general_profile_compatibility_flags = 0; // flag 0 in the most significant bit
	bool general_progressive_source_flag = false;
	bool general_interlaced_source_flag = false;
	bool general_non_packed_constraint_flag = false;
	bool general_frame_only_constraint_flag = false;
	std::optional<uint8_t> general_level_idc;
	uint32_t chroma_format_idc = 0;
	uint32_t pic_width_in_luma_samples = 0, pic_height_in_luma_samples = 0;
	uint32_t conf_win_left_offset = 0, conf_win_right_offset = 0;
	uint32_t conf_win_top_offset = 0, conf_win_bottom_offset = 0;
	bool vui_parameters_present_flag = false;
	std::optional<uint8_t> aspect_ratio_idc;
	uint16_t sar_width = 0, sar_height = 0;
	bool vui_timing_info_present_flag = false;
	uint32_t vui_num_units_in_tick = 0, vui_time_scale = 0;
};

// The whole NAL unit: its two header bytes, then the escaped payload.
H264Result<H265Sps> h265_parse_sps(std::span<const uint8_t> nal);

} // namespace velk
