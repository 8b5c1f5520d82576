// Reading colour cubes: the ".cube" text form (size, domain, then red-fastest entries) and pictures
// of slices decoded by the core's image files.
#include "lut-file.hpp"

#include "libvuk/graphics/image-file.h"
#include "libvuk/util/bmem.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Larger cubes are no real grading LUT, and their strip would pass the textures' width limit.
constexpr uint32_t max_cube_size = 128;

// The ending of the path, in upper or lower case, picks the text reader; other paths go to the
// picture reader. Both produce the same layout: a strip with one slice per blue value side by
// side, red running across a slice and green down it, four bytes per texel. Each checks the size
// and shape before it touches the caller's cube, so a result of unreadable or malformed leaves the
// cube as it was.
bool ends_with_cube(const std::string &path)
{
	if (path.size() < 5)
		return false;
	std::string tail = path.substr(path.size() - 5);
	std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return tail == ".cube";
}

// Maps the domain onto 0 to 255 and clamps what lies outside. An empty or reversed domain gives 0
// instead of a division by zero. In a domain of 0 to 1, 0.5 is 127.5 and rounds to 128.
uint8_t to_code(double value, double min, double max)
{
	const double unit = max > min ? (value - min) / (max - min) : 0.0;
	return uint8_t(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

lut_read_result read_cube_text(const std::string &path, lut_cube &cube)
{
	std::ifstream in(path);
	if (!in)
		return lut_read_result::unreadable;
	uint32_t size = 0;
	double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
	std::vector<double> entries;
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream words(line);
		std::string first;
		// Blank lines fail the read of a first word and are skipped like comments and titles.
		if (!(words >> first) || first[0] == '#' || first == "TITLE")
			continue;
		if (first == "LUT_3D_SIZE") {
			if (!(words >> size) || size < 2 || size > max_cube_size)
				return lut_read_result::malformed;
		} else if (first == "DOMAIN_MIN" || first == "DOMAIN_MAX") {
			double *domain = first == "DOMAIN_MIN" ? min : max;
			if (!(words >> domain[0] >> domain[1] >> domain[2]))
				return lut_read_result::malformed;
		} else if (std::isdigit(static_cast<unsigned char>(first[0])) || first[0] == '-' || first[0] == '.') {
			double g = 0, b = 0;
			if (!(words >> g >> b))
				return lut_read_result::malformed;
			entries.insert(entries.end(), {std::stod(first), g, b});
		} else {
			// A 1D table or an unknown keyword: not a cube this filter can apply.
			return lut_read_result::malformed;
		}
	}
	// The count is checked once the whole file is read, so a missing size, a short table and a
	// long one all end here. A size of 2 needs 8 entries, or 24 numbers.
	if (!size || entries.size() != size_t(size) * size * size * 3)
		return lut_read_result::malformed;
	cube.size = size;
	// Filling with 255 sets the alpha, which the loops below leave alone.
	cube.rgba.assign(size_t(size) * size * size * 4, 255);
	for (size_t i = 0; i < size_t(size) * size * size; i++) {
		// With a size of 4, entry 27 is red 3, green 2, blue 1. It goes to row 2, column 1 * 4 + 3
		// = 7 of the 16-wide strip, which is texel 39.
		const size_t r = i % size, g = (i / size) % size, b = i / (size_t(size) * size);
		uint8_t *texel = cube.rgba.data() + ((g * size * size) + b * size + r) * 4;
		for (int c = 0; c < 3; c++)
			texel[c] = to_code(entries[i * 3 + c], min[c], max[c]);
	}
	return lut_read_result::read;
}

lut_read_result read_cube_picture(const std::string &path, lut_cube &cube)
{
	gs_color_format format = GS_UNKNOWN;
	uint32_t cx = 0, cy = 0;
	// The pixels come from the core's allocator, so the pointer frees them with bfree on each way
	// out.
	std::unique_ptr<uint8_t, void (*)(void *)> pixels(gs_create_texture_file_data(path.c_str(), &format, &cx, &cy),
							  bfree);
	if (!pixels)
		return lut_read_result::unreadable;
	const bool bgr = format == GS_BGRA || format == GS_BGRX;
	if (!bgr && format != GS_RGBA)
		return lut_read_result::malformed;
	// One row of slices (size * size by size), or a square of tiles (tiles * size on each side).
	uint32_t size = 0, tiles_per_row = 0;
	// A 256 by 16 picture is a row of 16 slices. The product is 64-bit so that a tall picture
	// can't wrap into a false match.
	if (cy >= 2 && uint64_t(cy) * cy == cx) {
		size = cy;
		tiles_per_row = cy;
	} else if (cx == cy) {
		// A 512 by 512 picture holds 64 cubed pixels, in 8 tiles of 64 per side. The cube root is
		// rounded, so the exact products are checked afterwards: 100 by 100 rounds to 22, but 22
		// cubed is 10648, and the size is reset to 0.
		size = uint32_t(std::lround(std::cbrt(double(cx) * cy)));
		tiles_per_row = size ? cx / size : 0;
		if (uint64_t(size) * size * size != uint64_t(cx) * cy || uint64_t(tiles_per_row) * size != cx)
			size = 0;
	}
	if (size < 2 || size > max_cube_size)
		return lut_read_result::malformed;
	cube.size = size;
	cube.rgba.assign(size_t(size) * size * size * 4, 255);
	for (uint32_t b = 0; b < size; b++)
		for (uint32_t g = 0; g < size; g++)
			for (uint32_t r = 0; r < size; r++) {
				// Blue picks the tile, counted along the rows. With 8 tiles of 64 per row, blue 10
				// is column 2 of row 1, so its pixels start at x 128, y 64. In the single-row form
				// the tile row is always 0.
				const size_t x = size_t(b % tiles_per_row) * size + r;
				const size_t y = size_t(b / tiles_per_row) * size + g;
				const uint8_t *from = pixels.get() + (y * cx + x) * 4;
				uint8_t *to = cube.rgba.data() + ((size_t(g) * size * size) + size_t(b) * size + r) * 4;
				// The cube is stored red first, so the outer two bytes swap for the BGR formats.
				to[0] = bgr ? from[2] : from[0];
				to[1] = from[1];
				to[2] = bgr ? from[0] : from[2];
			}
	return lut_read_result::read;
}

} // namespace

lut_read_result read_lut_file(const std::string &path, lut_cube &cube)
{
	return ends_with_cube(path) ? read_cube_text(path, cube) : read_cube_picture(path, cube);
}
