// Draws the bars in 8-bit BGRA and converts them with the core's scaler (libswscale) where it
// knows the format; v210 is packed by hand from its 10-bit 4:2:2 planar form, R10l from the RGB.
#include "color-bars.hpp"

#include "libvuk/media-io/video-frame.h"
#include "libvuk/media-io/video-scaler.h"
#include "libvuk/util/base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One bar per eighth of the width.
const uint8_t *bar_at(uint32_t x, uint32_t width)
{
	// The product is taken in 64 bits so that a large x cannot wrap. With x below width the index
	// stays from 0 to 7: at width 1280, x 640 gives 5120 / 1280 = 4, magenta. The width must not
	// be 0.
	return color_bars_rgb[static_cast<uint64_t>(x) * 8 / width];
}

std::vector<uint8_t> bgra_bars(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
	for (uint32_t y = 0; y < height; y++)
		for (uint32_t x = 0; x < width; x++) {
			const uint8_t *bar = bar_at(x, width);
			uint8_t *pixel = &bgra[(static_cast<size_t>(y) * width + x) * 4];
			// The table holds red first while BGRA stores blue first, so the outer two components
			// swap places.
			pixel[0] = bar[2];
			pixel[1] = bar[1];
			pixel[2] = bar[0];
			pixel[3] = 255;
		}
	return bgra;
}

// Sizes the planes from the core's layout for the format. Planes past the layout's count are not
// touched, so the picture should come in empty. The zero fill also leaves defined bytes wherever a
// packer does not write, such as row padding.
void allocate(color_bars_picture &picture, video_format format, uint32_t width, uint32_t height)
{
	uint32_t heights[MAX_AV_PLANES] = {};
	const size_t planes = video_frame_get_plane_layout(format, width, height, picture.linesize, heights);
	for (size_t plane = 0; plane < planes; plane++)
		picture.planes[plane].assign(static_cast<size_t>(picture.linesize[plane]) * heights[plane], 0);
}

bool convert(color_bars_picture &picture, video_format target, uint32_t width, uint32_t height,
	     video_colorspace colorspace, video_range_type range)
{
	// Source and destination share size and colour space, so the scaler changes only the pixel
	// format and, for YUV targets, the range. RGB targets stay at full range whatever the caller
	// asked for.
	const video_scale_request source = {VIDEO_FORMAT_BGRA, width, height, VIDEO_RANGE_FULL, colorspace};
	const video_scale_request destination = {target, width, height,
						 format_is_yuv(target) ? range : VIDEO_RANGE_FULL, colorspace};
	video_scaler_t *scaler = nullptr;
	if (video_scaler_create(&scaler, &destination, &source, VIDEO_SCALE_POINT) != VIDEO_SCALER_SUCCESS)
		return false;
	// Allocation waits until the scaler exists, so a format it refuses leaves the picture empty.
	allocate(picture, target, width, height);
	uint8_t *planes[MAX_AV_PLANES] = {};
	for (size_t plane = 0; plane < MAX_AV_PLANES; plane++)
		planes[plane] = picture.planes[plane].empty() ? nullptr : picture.planes[plane].data();
	const std::vector<uint8_t> bgra = bgra_bars(width, height);
	const uint8_t *input[MAX_AV_PLANES] = {bgra.data()};
	const uint32_t input_linesize[MAX_AV_PLANES] = {width * 4};
	const bool scaled = video_scaler_scale(scaler, planes, picture.linesize, input, input_linesize);
	video_scaler_destroy(scaler);
	return scaled;
}

// Reads a 16-bit little-endian sample, low byte first: bytes 0x10, 0x03 give 0x310, or 784. x
// counts samples of that plane, so chroma callers pass an already halved x.
uint32_t sample_at(const color_bars_picture &picture, int plane, uint32_t x, uint32_t y)
{
	const uint8_t *row = picture.planes[plane].data() + static_cast<size_t>(y) * picture.linesize[plane];
	return static_cast<uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
}

// Writes byte by byte, which makes the result little-endian on any host and needs no alignment of
// the target.
void put_word(uint8_t *at, uint32_t word)
{
	at[0] = static_cast<uint8_t>(word);
	at[1] = static_cast<uint8_t>(word >> 8);
	at[2] = static_cast<uint8_t>(word >> 16);
	at[3] = static_cast<uint8_t>(word >> 24);
}

// Six pixels in four words: (Cb0 Y0 Cr0) (Y1 Cb2 Y2) (Cr2 Y3 Cb4) (Y4 Cr4 Y5), ten bits each.
void pack_v210(color_bars_picture &packed, const color_bars_picture &planar, uint32_t width, uint32_t height)
{
	allocate(packed, VIDEO_FORMAT_V210, width, height);
	for (uint32_t y = 0; y < height; y++) {
		uint8_t *row = packed.planes[0].data() + static_cast<size_t>(y) * packed.linesize[0];
		// A partly filled last group is still written whole. At width 1280 group 213 starts at
		// pixel 1278, so two pixels are real and the other four repeat pixel 1279.
		for (uint32_t group = 0; group * 6 < width; group++) {
			uint32_t luma[6], cb[3], cr[3];
			for (uint32_t i = 0; i < 6; i++)
				luma[i] = sample_at(planar, 0, std::min(group * 6 + i, width - 1), y);
			for (uint32_t i = 0; i < 3; i++) {
				// Chroma has half the luma's columns, so its last index is (width - 1) / 2. At
				// width 1280 that is 639, and group 213 uses it three times.
				const uint32_t x = std::min(group * 3 + i, (width - 1) / 2);
				cb[i] = sample_at(planar, 1, x, y);
				cr[i] = sample_at(planar, 2, x, y);
			}
			// The samples are joined without masks, so each must fit in ten bits or it would spill
			// into its neighbour.
			const uint32_t words[4] = {
				cb[0] | luma[0] << 10 | cr[0] << 20, luma[1] | cb[1] << 10 | luma[2] << 20,
				cr[1] | luma[3] << 10 | cb[2] << 20, luma[4] | cr[2] << 10 | luma[5] << 20};
			for (uint32_t i = 0; i < 4; i++)
				put_word(row + group * 16 + i * 4, words[i]);
		}
	}
}

// One word per pixel, R in bits 22-31, G in 12-21 and B in 2-11; limited range spans 64 to 940.
void pack_r10l(color_bars_picture &packed, uint32_t width, uint32_t height, bool limited)
{
	allocate(packed, VIDEO_FORMAT_R10L, width, height);
	// Scales an 8-bit value to a ten-bit code. The bars' 191 becomes 64 + 656 = 720 in limited
	// range and 766 in full range.
	auto code = [limited](uint8_t value) {
		return static_cast<uint32_t>(limited ? 64 + std::lround(value * 876.0 / 255.0)
						     : std::lround(value * 1023.0 / 255.0));
	};
	for (uint32_t y = 0; y < height; y++) {
		uint8_t *row = packed.planes[0].data() + static_cast<size_t>(y) * packed.linesize[0];
		for (uint32_t x = 0; x < width; x++) {
			const uint8_t *bar = bar_at(x, width);
			put_word(row + x * 4, code(bar[0]) << 22 | code(bar[1]) << 12 | code(bar[2]) << 2);
		}
	}
}

} // namespace

bool draw_color_bars(color_bars_picture &picture, video_format format, uint32_t width, uint32_t height,
		     video_colorspace colorspace, video_range_type range)
{
	// Drops the planes and line sizes of an earlier picture, which could have had more planes than
	// the new format.
	picture = {};
	// A zero size is refused here, before anything divides by the width.
	bool drawn = width && height;
	if (drawn && format == VIDEO_FORMAT_R10L) {
		pack_r10l(picture, width, height, range != VIDEO_RANGE_FULL);
	} else if (drawn && format == VIDEO_FORMAT_V210) {
		// The ten-bit planar picture is only a stepping stone: the scaler does the colour
		// conversion and the packer just rearranges its samples.
		color_bars_picture planar;
		drawn = convert(planar, VIDEO_FORMAT_I210, width, height, colorspace, range);
		if (drawn)
			pack_v210(picture, planar, width, height);
	} else if (drawn) {
		drawn = convert(picture, format, width, height, colorspace, range);
	}
	if (!drawn)
		blog(LOG_WARNING, "test pattern: Cannot draw bars of %ux%u in format %s", width, height,
		     get_video_format_name(format));
	return drawn;
}
