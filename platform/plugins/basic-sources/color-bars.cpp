// Draws the bars in 8-bit RGB and converts them with libswscale where it knows the format; v210
// and R10l are packed by hand from swscale's 10-bit planar forms.
#include "color-bars.hpp"

#include "libvuk/util/base.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace {

AVPixelFormat pixel_format_of(video_format format)
{
	switch (format) {
	case VIDEO_FORMAT_I420:
		return AV_PIX_FMT_YUV420P;
	case VIDEO_FORMAT_NV12:
		return AV_PIX_FMT_NV12;
	case VIDEO_FORMAT_YVYU:
		return AV_PIX_FMT_YVYU422;
	case VIDEO_FORMAT_YUY2:
		return AV_PIX_FMT_YUYV422;
	case VIDEO_FORMAT_UYVY:
		return AV_PIX_FMT_UYVY422;
	case VIDEO_FORMAT_RGBA:
		return AV_PIX_FMT_RGBA;
	case VIDEO_FORMAT_BGRA:
		return AV_PIX_FMT_BGRA;
	case VIDEO_FORMAT_BGRX:
		return AV_PIX_FMT_BGR0;
	case VIDEO_FORMAT_Y800:
		return AV_PIX_FMT_GRAY8;
	case VIDEO_FORMAT_I444:
		return AV_PIX_FMT_YUV444P;
	case VIDEO_FORMAT_BGR3:
		return AV_PIX_FMT_BGR24;
	case VIDEO_FORMAT_I422:
		return AV_PIX_FMT_YUV422P;
	case VIDEO_FORMAT_I40A:
		return AV_PIX_FMT_YUVA420P;
	case VIDEO_FORMAT_I42A:
		return AV_PIX_FMT_YUVA422P;
	case VIDEO_FORMAT_YUVA:
		return AV_PIX_FMT_YUVA444P;
	case VIDEO_FORMAT_I010:
		return AV_PIX_FMT_YUV420P10LE;
	case VIDEO_FORMAT_P010:
		return AV_PIX_FMT_P010LE;
	case VIDEO_FORMAT_I210:
	case VIDEO_FORMAT_V210:
		return AV_PIX_FMT_YUV422P10LE;
	case VIDEO_FORMAT_I412:
		return AV_PIX_FMT_YUV444P12LE;
	case VIDEO_FORMAT_YA2L:
		return AV_PIX_FMT_YUVA444P12LE;
	case VIDEO_FORMAT_P216:
		return AV_PIX_FMT_P216LE;
	case VIDEO_FORMAT_P416:
		return AV_PIX_FMT_P416LE;
	case VIDEO_FORMAT_R10L:
		return AV_PIX_FMT_GBRP10LE;
	default:
		return AV_PIX_FMT_NONE;
	}
}

int swscale_colorspace_of(video_colorspace colorspace)
{
	switch (colorspace) {
	case VIDEO_CS_601:
		return SWS_CS_ITU601;
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		return SWS_CS_BT2020;
	default:
		return SWS_CS_ITU709;
	}
}

// The 8-bit RGB picture, one bar per eighth of the width.
std::vector<uint8_t> rgb_bars(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
	for (uint32_t x = 0; x < width; x++) {
		const uint8_t *bar = color_bars_rgb[static_cast<uint64_t>(x) * 8 / width];
		for (uint32_t y = 0; y < height; y++)
			memcpy(&rgb[(static_cast<size_t>(y) * width + x) * 3], bar, 3);
	}
	return rgb;
}

// Converts into freshly allocated planes of the picture.
bool convert(color_bars_picture &picture, AVPixelFormat target, uint32_t width, uint32_t height,
	     video_colorspace colorspace, video_range_type range)
{
	SwsContext *scaler = sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGB24,
					    static_cast<int>(width), static_cast<int>(height), target, SWS_POINT,
					    nullptr, nullptr, nullptr);
	if (!scaler)
		return false;
	const int *table = sws_getCoefficients(swscale_colorspace_of(colorspace));
	sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1, table, range == VIDEO_RANGE_FULL, 0,
				 1 << 16, 1 << 16);

	int linesizes[4] = {};
	if (av_image_fill_linesizes(linesizes, target, static_cast<int>(width)) < 0) {
		sws_freeContext(scaler);
		return false;
	}
	uint8_t *planes[4] = {};
	const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(target);
	for (int plane = 0; plane < 4 && linesizes[plane]; plane++) {
		const int full_rows = static_cast<int>(height);
		const int rows =
			plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(full_rows, description->log2_chroma_h) : full_rows;
		picture.linesize[plane] = static_cast<uint32_t>(linesizes[plane]);
		picture.planes[plane].assign(static_cast<size_t>(linesizes[plane]) * rows, 0);
		planes[plane] = picture.planes[plane].data();
	}
	const std::vector<uint8_t> rgb = rgb_bars(width, height);
	const uint8_t *source[1] = {rgb.data()};
	const int source_linesize[1] = {static_cast<int>(width * 3)};
	sws_scale(scaler, source, source_linesize, 0, static_cast<int>(height), planes, linesizes);
	sws_freeContext(scaler);
	return true;
}

uint16_t sample_at(const color_bars_picture &picture, int plane, uint32_t x, uint32_t y)
{
	const uint8_t *row = picture.planes[plane].data() + static_cast<size_t>(y) * picture.linesize[plane];
	return static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
}

void put_word(uint8_t *at, uint32_t word)
{
	at[0] = static_cast<uint8_t>(word);
	at[1] = static_cast<uint8_t>(word >> 8);
	at[2] = static_cast<uint8_t>(word >> 16);
	at[3] = static_cast<uint8_t>(word >> 24);
}

// Six pixels in four words: (Cb0 Y0 Cr0) (Y1 Cb2 Y2) (Cr2 Y3 Cb4) (Y4 Cr4 Y5), ten bits each.
color_bars_picture pack_v210(const color_bars_picture &planar, uint32_t width, uint32_t height)
{
	color_bars_picture packed;
	packed.linesize[0] = (width + 47) / 48 * 48 / 6 * 16;
	packed.planes[0].assign(static_cast<size_t>(packed.linesize[0]) * height, 0);
	for (uint32_t y = 0; y < height; y++) {
		uint8_t *row = packed.planes[0].data() + static_cast<size_t>(y) * packed.linesize[0];
		for (uint32_t group = 0; group * 6 < width; group++) {
			uint32_t luma[6], cb[3], cr[3];
			for (uint32_t i = 0; i < 6; i++)
				luma[i] = sample_at(planar, 0, std::min(group * 6 + i, width - 1), y);
			for (uint32_t i = 0; i < 3; i++) {
				const uint32_t x = std::min(group * 3 + i, (width - 1) / 2);
				cb[i] = sample_at(planar, 1, x, y);
				cr[i] = sample_at(planar, 2, x, y);
			}
			const uint32_t words[4] = {
				cb[0] | luma[0] << 10 | cr[0] << 20, luma[1] | cb[1] << 10 | luma[2] << 20,
				cr[1] | luma[3] << 10 | cb[2] << 20, luma[4] | cr[2] << 10 | luma[5] << 20};
			for (uint32_t i = 0; i < 4; i++)
				put_word(row + group * 16 + i * 4, words[i]);
		}
	}
	return packed;
}

// One word per pixel, R in bits 22-31, G in 12-21 and B in 2-11; limited range spans 64 to 940.
color_bars_picture pack_r10l(const color_bars_picture &planar, uint32_t width, uint32_t height, bool limited)
{
	color_bars_picture packed;
	packed.linesize[0] = width * 4;
	packed.planes[0].assign(static_cast<size_t>(packed.linesize[0]) * height, 0);
	auto code = [limited](uint32_t value) {
		return limited ? 64 + static_cast<uint32_t>(std::lround(value * 876.0 / 1023.0)) : value;
	};
	for (uint32_t y = 0; y < height; y++) {
		uint8_t *row = packed.planes[0].data() + static_cast<size_t>(y) * packed.linesize[0];
		for (uint32_t x = 0; x < width; x++) {
			// GBRP keeps green, blue and red in planes 0, 1 and 2.
			const uint32_t g = code(sample_at(planar, 0, x, y));
			const uint32_t b = code(sample_at(planar, 1, x, y));
			const uint32_t r = code(sample_at(planar, 2, x, y));
			put_word(row + x * 4, r << 22 | g << 12 | b << 2);
		}
	}
	return packed;
}

} // namespace

bool draw_color_bars(color_bars_picture &picture, video_format format, uint32_t width, uint32_t height,
		     video_colorspace colorspace, video_range_type range)
{
	const AVPixelFormat target = pixel_format_of(format);
	if (target == AV_PIX_FMT_NONE || !width || !height) {
		blog(LOG_WARNING, "test pattern: Cannot draw bars of %ux%u in format %s", width, height,
		     get_video_format_name(format));
		return false;
	}
	color_bars_picture converted;
	if (!convert(converted, target, width, height, colorspace, range))
		return false;
	if (format == VIDEO_FORMAT_V210)
		picture = pack_v210(converted, width, height);
	else if (format == VIDEO_FORMAT_R10L)
		picture = pack_r10l(converted, width, height, range != VIDEO_RANGE_FULL);
	else
		picture = std::move(converted);
	return true;
}
