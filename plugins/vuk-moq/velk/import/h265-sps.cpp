// Reading an H.265 sequence parameter set far enough for the rendition.
#include "velk/import/h265-sps.hpp"

#include <vector>

namespace velk {

namespace {

H264Result<void> skip_bits(BitReader &reader, unsigned n)
{
	while (n > 0) {
		unsigned step = n > 32 ? 32 : n;
		if (auto bits = reader.read_bits(step); !bits)
			return bits.error();
		n -= step;
	}
	return {};
}

H264Result<void> skip_ue(BitReader &reader, unsigned count = 1)
{
	for (unsigned i = 0; i < count; i++)
		if (auto value = reader.read_ue(); !value)
			return value.error();
	return {};
}

#define HEVC_CHECK(call)                                                                                               \
	do {                                                                                                           \
		if (auto checked = (call); !checked)                                                                   \
			return checked.error();                                                                        \
	} while (0)

H264Result<void> profile_tier_level(BitReader &reader, unsigned max_sub_layers_minus1, H265Sps &sps)
{
	uint32_t value = 0;
	VELK_READ_OR_RETURN(value, reader.read_bits(2));
	sps.general_profile_space = uint8_t(value);
	VELK_READ_OR_RETURN(sps.general_tier_flag, reader.read_bit());
	VELK_READ_OR_RETURN(value, reader.read_bits(5));
	sps.general_profile_idc = uint8_t(value);
	VELK_READ_OR_RETURN(sps.general_profile_compatibility_flags, reader.read_bits(32));
	VELK_READ_OR_RETURN(sps.general_progressive_source_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.general_interlaced_source_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.general_non_packed_constraint_flag, reader.read_bit());
	VELK_READ_OR_RETURN(sps.general_frame_only_constraint_flag, reader.read_bit());
	HEVC_CHECK(skip_bits(reader, 44));
	VELK_READ_OR_RETURN(sps.general_level_idc, reader.read_u8());

	bool profile_present[8] = {}, level_present[8] = {};
	for (unsigned i = 0; i < max_sub_layers_minus1; i++) {
		VELK_READ_OR_RETURN(profile_present[i], reader.read_bit());
		VELK_READ_OR_RETURN(level_present[i], reader.read_bit());
	}
	if (max_sub_layers_minus1 > 0)
		HEVC_CHECK(skip_bits(reader, 2 * (8 - max_sub_layers_minus1)));
	for (unsigned i = 0; i < max_sub_layers_minus1; i++) {
		if (profile_present[i])
			HEVC_CHECK(skip_bits(reader, 88));
		if (level_present[i])
			HEVC_CHECK(skip_bits(reader, 8));
	}
	return {};
}

H264Result<void> scaling_list_data(BitReader &reader)
{
	for (unsigned size_id = 0; size_id < 4; size_id++) {
		for (unsigned matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
			bool predicted_mode = false;
			VELK_READ_OR_RETURN(predicted_mode, reader.read_bit());
			if (!predicted_mode) {
				HEVC_CHECK(skip_ue(reader));
				continue;
			}
			unsigned coefficients = size_id == 0 ? 16 : 64;
			if (size_id > 1)
				HEVC_CHECK(reader.read_se());
			for (unsigned i = 0; i < coefficients; i++)
				HEVC_CHECK(reader.read_se());
		}
	}
	return {};
}

// The delta POCs of each short-term set, which later sets may be predicted from.
H264Result<void> short_term_ref_pic_set(BitReader &reader, unsigned index, std::vector<std::vector<int64_t>> &sets)
{
	bool predicted = false;
	if (index != 0)
		VELK_READ_OR_RETURN(predicted, reader.read_bit());
	std::vector<int64_t> deltas;
	if (predicted) {
		bool sign = false;
		uint32_t abs_minus1 = 0;
		VELK_READ_OR_RETURN(sign, reader.read_bit());
		VELK_READ_OR_RETURN(abs_minus1, reader.read_ue());
		int64_t delta_rps = (sign ? -1 : 1) * (int64_t{abs_minus1} + 1);
		const std::vector<int64_t> &reference = sets[index - 1];
		for (size_t j = 0; j <= reference.size(); j++) {
			bool used = false, use_delta = true;
			VELK_READ_OR_RETURN(used, reader.read_bit());
			if (!used)
				VELK_READ_OR_RETURN(use_delta, reader.read_bit());
			int64_t poc = (j < reference.size() ? reference[j] : 0) + delta_rps;
			if (use_delta && poc != 0)
				deltas.push_back(poc);
		}
		if (deltas.size() > 32)
			return sps_malformed("Invalid short-term reference picture set");
	} else {
		uint32_t negatives = 0, positives = 0;
		VELK_READ_OR_RETURN(negatives, reader.read_ue());
		VELK_READ_OR_RETURN(positives, reader.read_ue());
		if (negatives > 16 || positives > 16)
			return sps_malformed("Invalid short-term reference picture set");
		int64_t poc = 0;
		for (uint32_t i = 0; i < negatives + positives; i++) {
			if (i == negatives)
				poc = 0;
			uint32_t minus1 = 0;
			VELK_READ_OR_RETURN(minus1, reader.read_ue());
			HEVC_CHECK(reader.read_bit());
			poc += (i < negatives ? -1 : 1) * (int64_t{minus1} + 1);
			deltas.push_back(poc);
		}
	}
	sets.push_back(std::move(deltas));
	return {};
}

H264Result<void> vui_parameters(BitReader &reader, H265Sps &sps)
{
	bool present = false;
	VELK_READ_OR_RETURN(present, reader.read_bit());
	if (present) {
		uint8_t idc = 0;
		VELK_READ_OR_RETURN(idc, reader.read_u8());
		sps.aspect_ratio_idc = idc;
		if (idc == 255) {
			uint32_t value = 0;
			VELK_READ_OR_RETURN(value, reader.read_bits(16));
			sps.sar_width = uint16_t(value);
			VELK_READ_OR_RETURN(value, reader.read_bits(16));
			sps.sar_height = uint16_t(value);
		}
	}
	VELK_READ_OR_RETURN(present, reader.read_bit()); // overscan info
	if (present)
		HEVC_CHECK(reader.read_bit());
	VELK_READ_OR_RETURN(present, reader.read_bit()); // video signal type
	if (present) {
		HEVC_CHECK(skip_bits(reader, 4));
		VELK_READ_OR_RETURN(present, reader.read_bit());
		if (present)
			HEVC_CHECK(skip_bits(reader, 24));
	}
	VELK_READ_OR_RETURN(present, reader.read_bit()); // chroma location
	if (present)
		HEVC_CHECK(skip_ue(reader, 2));
	HEVC_CHECK(skip_bits(reader, 3));                // neutral chroma, field sequence, frame field info
	VELK_READ_OR_RETURN(present, reader.read_bit()); // default display window
	if (present)
		HEVC_CHECK(skip_ue(reader, 4));
	VELK_READ_OR_RETURN(sps.vui_timing_info_present_flag, reader.read_bit());
	if (sps.vui_timing_info_present_flag) {
		VELK_READ_OR_RETURN(sps.vui_num_units_in_tick, reader.read_bits(32));
		VELK_READ_OR_RETURN(sps.vui_time_scale, reader.read_bits(32));
	}
	// Nothing after the timing is needed.
	return {};
}

} // namespace

H264Result<H265Sps> h265_parse_sps(std::span<const uint8_t> nal)
{
	if (nal.size() < 2)
		return H264ParseError{H264ParseError::Kind::UnexpectedEof, {}};
	std::vector<uint8_t> rbsp = h264_unescape_rbsp(nal.subspan(2));
	BitReader reader(rbsp);
	H265Sps sps;
	uint32_t value = 0;

	HEVC_CHECK(skip_bits(reader, 4)); // video parameter set id
	uint32_t max_sub_layers_minus1 = 0;
	VELK_READ_OR_RETURN(max_sub_layers_minus1, reader.read_bits(3));
	if (max_sub_layers_minus1 > 6)
		return sps_malformed("Invalid sps_max_sub_layers_minus1");
	HEVC_CHECK(reader.read_bit());
	HEVC_CHECK(profile_tier_level(reader, max_sub_layers_minus1, sps));

	VELK_READ_OR_RETURN(value, reader.read_ue());
	if (value > 15)
		return sps_malformed("Invalid SPS ID");
	VELK_READ_OR_RETURN(sps.chroma_format_idc, reader.read_ue());
	if (sps.chroma_format_idc > 3)
		return sps_malformed("Invalid chroma format");
	if (sps.chroma_format_idc == 3)
		HEVC_CHECK(reader.read_bit());
	VELK_READ_OR_RETURN(sps.pic_width_in_luma_samples, reader.read_ue());
	VELK_READ_OR_RETURN(sps.pic_height_in_luma_samples, reader.read_ue());
	bool window = false;
	VELK_READ_OR_RETURN(window, reader.read_bit());
	if (window) {
		VELK_READ_OR_RETURN(sps.conf_win_left_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.conf_win_right_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.conf_win_top_offset, reader.read_ue());
		VELK_READ_OR_RETURN(sps.conf_win_bottom_offset, reader.read_ue());
	}
	HEVC_CHECK(skip_ue(reader, 2)); // bit depths
	uint32_t log2_poc_lsb_minus4 = 0;
	VELK_READ_OR_RETURN(log2_poc_lsb_minus4, reader.read_ue());
	if (log2_poc_lsb_minus4 > 12)
		return sps_malformed("Invalid log2_max_pic_order_cnt_lsb");
	bool ordering_for_all = false;
	VELK_READ_OR_RETURN(ordering_for_all, reader.read_bit());
	for (uint32_t i = ordering_for_all ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1; i++)
		HEVC_CHECK(skip_ue(reader, 3));
	HEVC_CHECK(skip_ue(reader, 6)); // coding and transform block sizes and depths

	bool flag = false;
	VELK_READ_OR_RETURN(flag, reader.read_bit()); // scaling lists enabled
	if (flag) {
		VELK_READ_OR_RETURN(flag, reader.read_bit());
		if (flag)
			HEVC_CHECK(scaling_list_data(reader));
	}
	HEVC_CHECK(skip_bits(reader, 2));             // asymmetric motion partitions, sample adaptive offset
	VELK_READ_OR_RETURN(flag, reader.read_bit()); // PCM
	if (flag) {
		HEVC_CHECK(skip_bits(reader, 8));
		HEVC_CHECK(skip_ue(reader, 2));
		HEVC_CHECK(reader.read_bit());
	}
	uint32_t short_term_sets = 0;
	VELK_READ_OR_RETURN(short_term_sets, reader.read_ue());
	if (short_term_sets > 64)
		return sps_malformed("Invalid num_short_term_ref_pic_sets");
	std::vector<std::vector<int64_t>> sets;
	for (uint32_t i = 0; i < short_term_sets; i++)
		HEVC_CHECK(short_term_ref_pic_set(reader, i, sets));
	VELK_READ_OR_RETURN(flag, reader.read_bit()); // long-term reference pictures
	if (flag) {
		uint32_t count = 0;
		VELK_READ_OR_RETURN(count, reader.read_ue());
		if (count > 32)
			return sps_malformed("Invalid num_long_term_ref_pics_sps");
		for (uint32_t i = 0; i < count; i++)
			HEVC_CHECK(skip_bits(reader, log2_poc_lsb_minus4 + 4 + 1));
	}
	HEVC_CHECK(skip_bits(reader, 2)); // temporal motion vector prediction, strong intra smoothing
	VELK_READ_OR_RETURN(sps.vui_parameters_present_flag, reader.read_bit());
	if (sps.vui_parameters_present_flag)
		HEVC_CHECK(vui_parameters(reader, sps));
	return sps;
}

#undef HEVC_CHECK

} // namespace velk
