// A picture of 75 % colour bars in any of the core's video formats, colour spaces and ranges.
#pragma once

#include "libvuk/media-io/media-formats.h"

#include <cstdint>
#include <vector>

struct color_bars_picture {
	std::vector<uint8_t> planes[MAX_AV_PLANES];
	uint32_t linesize[MAX_AV_PLANES] = {};
};

// The eight bars, left to right, as 8-bit RGB: white, yellow, cyan, green, magenta, red, blue, black.
inline constexpr uint8_t color_bars_rgb[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
						 {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// False for a format the picture cannot be drawn in.
bool draw_color_bars(color_bars_picture &picture, video_format format, uint32_t width, uint32_t height,
		     video_colorspace colorspace, video_range_type range);
