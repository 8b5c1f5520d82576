// The H.265 importer: an Annex B stream becomes one video track, one frame per access unit, with
// the rendition taken from each sequence parameter set.
#include "velk/import/h265.hpp"

#include "velk/import/annexb.hpp"

namespace velk {

namespace {

struct Ratio {
	uint32_t width, height;
};

constexpr Ratio sample_aspect_ratios[] = {{1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
					  {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33},
					  {160, 99}, {4, 3},   {3, 2},   {2, 1}};

} // namespace

uint32_t h265_compatibility_number(uint32_t stored)
{
	uint32_t number = 0;
	for (unsigned j = 0; j < 32; j++)
		if (stored & (0x80000000u >> j))
			number |= 1u << j;
	return number;
}

ImportResult<VideoConfig> h265_video_config(const H265Sps &sps)
{
	if (!sps.general_level_idc)
		return ImportError("missing level_idc in SPS");
	H265 codec;
	codec.in_band = true;
	codec.profile_space = sps.general_profile_space;
	codec.tier_flag = sps.general_tier_flag;
	codec.profile_idc = sps.general_profile_idc;
	codec.level_idc = *sps.general_level_idc;
	codec.profile_compatibility_flags = h265_compatibility_number(sps.general_profile_compatibility_flags);
	codec.constraint_flags[0] =
		uint8_t(sps.general_progressive_source_flag << 7 | sps.general_interlaced_source_flag << 6 |
			sps.general_non_packed_constraint_flag << 5 | sps.general_frame_only_constraint_flag << 4);

	uint32_t sub_width = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
	uint32_t sub_height = sps.chroma_format_idc == 1 ? 2 : 1;
	uint64_t crop_x = uint64_t{sub_width} * (uint64_t{sps.conf_win_left_offset} + sps.conf_win_right_offset);
	uint64_t crop_y = uint64_t{sub_height} * (uint64_t{sps.conf_win_top_offset} + sps.conf_win_bottom_offset);
	// A window wider than the picture would wrap into a meaningless size.
	if (crop_x >= sps.pic_width_in_luma_samples || crop_y >= sps.pic_height_in_luma_samples)
		return ImportError("failed to parse SPS NAL unit");

	VideoConfig config;
	config.codec.value = codec;
	config.coded_width = uint32_t(sps.pic_width_in_luma_samples - crop_x);
	config.coded_height = uint32_t(sps.pic_height_in_luma_samples - crop_y);
	if (sps.vui_parameters_present_flag && sps.aspect_ratio_idc) {
		uint8_t idc = *sps.aspect_ratio_idc;
		if (idc >= 1 && idc <= 16) {
			config.display_ratio_width = sample_aspect_ratios[idc - 1].width;
			config.display_ratio_height = sample_aspect_ratios[idc - 1].height;
		} else if (idc == 255) {
			config.display_ratio_width = sps.sar_width;
			config.display_ratio_height = sps.sar_height;
		}
	}
	// A tick of 0 gives no rate rather than an infinite one.
	if (sps.vui_parameters_present_flag && sps.vui_timing_info_present_flag && sps.vui_num_units_in_tick != 0)
		config.framerate = double(sps.vui_time_scale) / double(sps.vui_num_units_in_tick);
	return config;
}

ImportResult<void> Hev1::initialize(std::span<const uint8_t> bytes)
{
	return annexb_for_each_nal(bytes,
				   [&](std::span<const uint8_t> unit) { return decode_nal(unit, std::nullopt); });
}

ImportResult<void> Hev1::decode(std::span<const uint8_t> bytes, uint64_t timestamp)
{
	auto fed =
		annexb_for_each_nal(bytes, [&](std::span<const uint8_t> unit) { return decode_nal(unit, timestamp); });
	if (!fed)
		return fed;
	return flush_frame(timestamp);
}

ImportResult<void> Hev1::decode_nal(std::span<const uint8_t> unit, std::optional<uint64_t> timestamp)
{
	if (unit.size() < 2)
		return ImportError("NAL unit is too short");
	if (unit[0] & 0x80)
		return ImportError("forbidden zero bit is not zero");
	unsigned type = (unit[0] >> 1) & 0x3F;

	if (type <= 9) {
		if (unit.size() == 2)
			return ImportError("NAL unit is too short");
		// first_slice_segment_in_pic_flag opens a new picture.
		if (unit[2] & 0x80)
			if (auto flushed = flush_frame(timestamp); !flushed)
				return flushed;
		picture_ = true;
	} else if (type >= 16 && type <= 21) {
		keyframe_ = true;
		picture_ = true;
	} else if (type == 33) {
		if (auto flushed = flush_frame(timestamp); !flushed)
			return flushed;
		auto sps = h265_parse_sps(unit);
		if (!sps)
			return ImportError("failed to parse SPS NAL unit", std::move(sps).error());
		if (auto started = init_track(*sps); !started)
			return started;
	} else if (type == 34 || type == 35 || type == 39 || type == 40) {
		if (auto flushed = flush_frame(timestamp); !flushed)
			return flushed;
	}
	append(unit);
	return {};
}

ImportResult<void> Hev1::init_track(const H265Sps &sps)
{
	auto config = h265_video_config(sps);
	if (!config)
		return config.error();
	start_track(std::move(*config));
	return {};
}

} // namespace velk
