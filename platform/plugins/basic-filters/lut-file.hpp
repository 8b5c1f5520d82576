// A colour cube read from a ".cube" text file or from a picture of its slices (a square of tiles
// or one row of them), laid out as the LUT effect reads it: the slices of blue side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lut_cube {
	uint32_t size = 0;         // steps along each axis
	std::vector<uint8_t> rgba; // size * size wide, size high
};

enum class lut_read_result { read, unreadable, malformed };

lut_read_result read_lut_file(const std::string &path, lut_cube &cube);
