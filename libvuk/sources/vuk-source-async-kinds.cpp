// What an asynchronous frame's format, range and transfer ask of the upload: its conversion kind,
// the channel textures of that kind, the final RGB format and the conversion technique.
#include "vuk-source-video-internal.hpp"

namespace {

bool is_hdr(uint8_t trc)
{
	return trc == VIDEO_TRC_PQ || trc == VIDEO_TRC_HLG;
}

// One technique per transfer family: SDR, PQ, HLG.
const char *by_transfer(uint8_t trc, const char *sdr, const char *pq, const char *hlg)
{
	if (trc == VIDEO_TRC_PQ)
		return pq;
	if (trc == VIDEO_TRC_HLG)
		return hlg;
	// Any transfer other than PQ and HLG, including unknown values, ends up with the SDR name.
	return sdr;
}

// The two flags choose between the frame's full size and its rounded-up half in
// async_channel_layout_of, separately for each direction.
struct channel {
	bool full_width;
	bool full_height;
	gs_color_format format;
};

// The channels of each kind with GPU conversion; the kinds of one-texture layouts that depend on
// the frame (limited RGB, BGR3, v210) are sized by the caller.
std::vector<channel> channels_of(async_conversion_kind kind)
{
	const channel luma8 = {true, true, GS_R8};
	const channel luma16 = {true, true, GS_R16};
	switch (kind) {
	case ASYNC_KIND_NV12:
		// The second plane interleaves both chroma samples, so one two-component texture at half
		// size replaces two single ones.
		return {luma8, {false, false, GS_R8G8}};
	case ASYNC_KIND_420:
	case ASYNC_KIND_420_PQ:
		return {luma8, {false, false, GS_R8}, {false, false, GS_R8}};
	case ASYNC_KIND_420_ALPHA:
		// Alpha is the fourth plane and, unlike chroma, has full resolution.
		return {luma8, {false, false, GS_R8}, {false, false, GS_R8}, luma8};
	case ASYNC_KIND_422:
		return {luma8, {false, true, GS_R8}, {false, true, GS_R8}};
	case ASYNC_KIND_422_16:
		return {luma16, {false, true, GS_R16}, {false, true, GS_R16}};
	case ASYNC_KIND_422_ALPHA:
		return {luma8, {false, true, GS_R8}, {false, true, GS_R8}, luma8};
	case ASYNC_KIND_PACKED_422:
		// Two pixels share four bytes, which fit one BGRA texel: a 1920x1080 frame needs a
		// 960x1080 texture.
		return {{false, true, GS_BGRA}};
	case ASYNC_KIND_444:
		return {luma8, luma8, luma8};
	case ASYNC_KIND_444_16:
		return {luma16, luma16, luma16};
	case ASYNC_KIND_444_ALPHA:
		return {luma8, luma8, luma8, luma8};
	case ASYNC_KIND_444_ALPHA_16:
		return {luma16, luma16, luma16, luma16};
	case ASYNC_KIND_PACKED_444_ALPHA:
		return {{true, true, GS_BGRA}};
	case ASYNC_KIND_GREY:
		return {luma8};
	case ASYNC_KIND_420_10:
		return {luma16, {false, false, GS_R16}, {false, false, GS_R16}};
	case ASYNC_KIND_P010:
		return {luma16, {false, false, GS_RG16}};
	case ASYNC_KIND_R10L:
		return {{true, true, GS_BGRA_UNORM}};
	default:
		return {};
	}
}

} // namespace

// Range matters only to the RGB formats and transfer only to I420. For the rest both are handled
// later, by the technique and its parameters.
async_conversion_kind async_conversion_kind_of(video_format format, bool full_range, uint8_t trc)
{
	switch (format) {
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		// Full-range RGB needs no conversion and is uploaded directly into the final texture.
		return full_range ? ASYNC_KIND_NONE : ASYNC_KIND_LIMITED_RGB;
	case VIDEO_FORMAT_NV12:
		return ASYNC_KIND_NV12;
	case VIDEO_FORMAT_I420:
		// Both kinds have the same channels. HLG stays with the ordinary kind and is told apart by
		// its technique name.
		return trc == VIDEO_TRC_PQ ? ASYNC_KIND_420_PQ : ASYNC_KIND_420;
	case VIDEO_FORMAT_I40A:
		return ASYNC_KIND_420_ALPHA;
	case VIDEO_FORMAT_I422:
		return ASYNC_KIND_422;
	case VIDEO_FORMAT_I210:
		return ASYNC_KIND_422_16;
	case VIDEO_FORMAT_I42A:
		return ASYNC_KIND_422_ALPHA;
	case VIDEO_FORMAT_YVYU:
	case VIDEO_FORMAT_YUY2:
	case VIDEO_FORMAT_UYVY:
		return ASYNC_KIND_PACKED_422;
	case VIDEO_FORMAT_I444:
		return ASYNC_KIND_444;
	case VIDEO_FORMAT_I412:
		return ASYNC_KIND_444_16;
	case VIDEO_FORMAT_YUVA:
		return ASYNC_KIND_444_ALPHA;
	case VIDEO_FORMAT_YA2L:
		return ASYNC_KIND_444_ALPHA_16;
	case VIDEO_FORMAT_AYUV:
		return ASYNC_KIND_PACKED_444_ALPHA;
	case VIDEO_FORMAT_Y800:
		return ASYNC_KIND_GREY;
	case VIDEO_FORMAT_BGR3:
		return ASYNC_KIND_BGR3;
	case VIDEO_FORMAT_I010:
		return ASYNC_KIND_420_10;
	case VIDEO_FORMAT_P010:
		return ASYNC_KIND_P010;
	case VIDEO_FORMAT_V210:
		return ASYNC_KIND_V210;
	case VIDEO_FORMAT_R10L:
		return ASYNC_KIND_R10L;
	case VIDEO_FORMAT_P216:
	case VIDEO_FORMAT_P416:
		break;
	}
	return ASYNC_KIND_NONE;
}

gs_color_format async_final_format(video_format format, uint8_t trc)
{
	// Transfer is tested before format, so I420 gives BGRX in SDR but half float in PQ or HLG,
	// where eight bits would band visibly.
	if (is_hdr(trc))
		return GS_RGBA16F;
	switch (format) {
	case VIDEO_FORMAT_RGBA:
		return GS_RGBA;
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_I40A:
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
	case VIDEO_FORMAT_AYUV:
		// These formats carry alpha, which the BGRX default would drop.
		return GS_BGRA;
	case VIDEO_FORMAT_I010:
	case VIDEO_FORMAT_P010:
	case VIDEO_FORMAT_I210:
	case VIDEO_FORMAT_I412:
	case VIDEO_FORMAT_YA2L:
	case VIDEO_FORMAT_P216:
	case VIDEO_FORMAT_P416:
	case VIDEO_FORMAT_V210:
	case VIDEO_FORMAT_R10L:
		// Sources deeper than eight bits keep a half-float target even in SDR, so their extra
		// precision survives conversion.
		return GS_RGBA16F;
	default:
		return GS_BGRX;
	}
}

// Returns false, with the layout zeroed, when the frame needs no conversion; the caller then
// creates one texture in the final format. On true, entries from count onwards stay zero.
bool async_channel_layout_of(video_format format, bool full_range, uint8_t trc, uint32_t width, uint32_t height,
			     async_channel_layout *layout)
{
	*layout = {};
	const async_conversion_kind kind = async_conversion_kind_of(format, full_range, trc);
	// Rounding up keeps the last chroma column of an odd size: width 1919 gives 960, where plain
	// division would give 959.
	const uint32_t half_width = (width + 1) / 2;
	const uint32_t half_height = (height + 1) / 2;
	auto single = [&](uint32_t channel_width, gs_color_format channel_format) {
		layout->count = 1;
		layout->widths[0] = channel_width;
		layout->heights[0] = height;
		layout->formats[0] = channel_format;
	};
	switch (kind) {
	case ASYNC_KIND_NONE:
		return false;
	case ASYNC_KIND_LIMITED_RGB:
		single(width, async_final_format(format, trc));
		return true;
	case ASYNC_KIND_BGR3:
		// Each byte becomes its own R8 texel, so a width of 1920 makes a texture 5760 texels wide.
		single(width * 3, GS_R8);
		return true;
	// The division must come before the multiplication so that a partial group still gets four
	// whole words: width 1920 gives 320 groups and 1280 texels, width 1921 gives 321 groups and
	// 1284 texels.
	case ASYNC_KIND_V210:
		// Six pixels in four 32-bit words.
		single((width + 5) / 6 * 4, GS_R10G10B10A2);
		return true;
	default:
		break;
	}
	// The remaining kinds depend on the frame only through its size, so the table supplies the
	// channels and the loop scales them.
	const std::vector<channel> channels = channels_of(kind);
	layout->count = int32_t(channels.size());
	for (size_t i = 0; i < channels.size(); i++) {
		layout->widths[i] = channels[i].full_width ? width : half_width;
		layout->heights[i] = channels[i].full_height ? height : half_height;
		layout->formats[i] = channels[i].format;
	}
	return true;
}

// The name is looked up in the format conversion effect at run time, so a spelling that differs
// from the effect's is not caught by the compiler. Null means there is no technique, and the
// conversion pass then draws nothing. Keep this switch in step with async_conversion_kind_of.
const char *async_conversion_technique(video_format format, bool full_range, uint8_t trc)
{
	switch (format) {
	case VIDEO_FORMAT_NONE:
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		return full_range ? nullptr : "RGB_Limited";
	case VIDEO_FORMAT_I420:
		return by_transfer(trc, "I420_Reverse", "I420_PQ_Reverse", "I420_HLG_Reverse");
	case VIDEO_FORMAT_NV12:
		return by_transfer(trc, "NV12_Reverse", "NV12_PQ_Reverse", "NV12_HLG_Reverse");
	case VIDEO_FORMAT_YVYU:
		// The packed 4:2:2 formats share one kind and one texture shape; only the technique knows
		// their byte order.
		return "YVYU_Reverse";
	case VIDEO_FORMAT_YUY2:
		return by_transfer(trc, "YUY2_Reverse", "YUY2_PQ_Reverse", "YUY2_HLG_Reverse");
	case VIDEO_FORMAT_UYVY:
		return "UYVY_Reverse";
	case VIDEO_FORMAT_Y800:
		// Here the range is part of the technique name, as it is for BGR3 and R10L.
		return full_range ? "Y800_Full" : "Y800_Limited";
	case VIDEO_FORMAT_I444:
		return "I444_Reverse";
	case VIDEO_FORMAT_BGR3:
		return full_range ? "BGR3_Full" : "BGR3_Limited";
	case VIDEO_FORMAT_I422:
		return "I422_Reverse";
	case VIDEO_FORMAT_I40A:
		return "I40A_Reverse";
	case VIDEO_FORMAT_I42A:
		return "I42A_Reverse";
	case VIDEO_FORMAT_YUVA:
		return "YUVA_Reverse";
	case VIDEO_FORMAT_AYUV:
		return "AYUV_Reverse";
	case VIDEO_FORMAT_I010:
		return by_transfer(trc, "I010_SRGB_Reverse", "I010_PQ_2020_709_Reverse", "I010_HLG_2020_709_Reverse");
	case VIDEO_FORMAT_P010:
		return by_transfer(trc, "P010_SRGB_Reverse", "P010_PQ_2020_709_Reverse", "P010_HLG_2020_709_Reverse");
	case VIDEO_FORMAT_I210:
		return by_transfer(trc, "I210_Reverse", "I210_PQ_Reverse", "I210_HLG_Reverse");
	case VIDEO_FORMAT_I412:
		return by_transfer(trc, "I412_Reverse", "I412_PQ_Reverse", "I412_HLG_Reverse");
	case VIDEO_FORMAT_YA2L:
		return "YA2L_Reverse";
	case VIDEO_FORMAT_V210:
		return by_transfer(trc, "V210_SRGB_Reverse", "V210_PQ_2020_709_Reverse", "V210_HLG_2020_709_Reverse");
	case VIDEO_FORMAT_R10L:
		// Range and transfer both select the name, giving six variants; full-range PQ, for
		// example, yields R10L_PQ_2020_709_Full_Reverse.
		if (full_range)
			return by_transfer(trc, "R10L_SRGB_Full_Reverse", "R10L_PQ_2020_709_Full_Reverse",
					   "R10L_HLG_2020_709_Full_Reverse");
		return by_transfer(trc, "R10L_SRGB_Limited_Reverse", "R10L_PQ_2020_709_Limited_Reverse",
				   "R10L_HLG_2020_709_Limited_Reverse");
	case VIDEO_FORMAT_P216:
	case VIDEO_FORMAT_P416:
		break;
	}
	return nullptr;
}
