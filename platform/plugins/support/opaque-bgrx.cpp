// The rewrite, written for the compiler's vectoriser: a block of a fixed count of pixels is done
// as a few vector operations even at -O2, which leaves loops of unknown length alone.
#include "opaque-bgrx.hpp"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t pixels_per_block = 8;

// Little-endian words: B is the low byte of BGRX, R the low byte of RGBA.
inline uint32_t rgba_of_bgrx(uint32_t bgrx)
{
	return (bgrx & 0x0000ff00u) | ((bgrx & 0xffu) << 16) | ((bgrx >> 16) & 0xffu) | 0xff000000u;
}

void copy_row(const uint8_t *source, uint8_t *destination, uint32_t width)
{
	uint32_t x = 0;
	for (; x + pixels_per_block <= width; x += pixels_per_block) {
		uint32_t block[pixels_per_block];
		std::memcpy(block, source + size_t(x) * 4, sizeof(block));
		for (uint32_t &pixel : block)
			pixel = rgba_of_bgrx(pixel);
		std::memcpy(destination + size_t(x) * 4, block, sizeof(block));
	}
	for (; x < width; x++) {
		uint32_t pixel;
		std::memcpy(&pixel, source + size_t(x) * 4, 4);
		pixel = rgba_of_bgrx(pixel);
		std::memcpy(destination + size_t(x) * 4, &pixel, 4);
	}
}

} // namespace

void copy_bgrx_as_rgba(const uint8_t *source, uint32_t source_linesize, uint8_t *destination,
		       uint32_t destination_linesize, uint32_t width, uint32_t height)
{
	for (uint32_t y = 0; y < height; y++)
		copy_row(source + size_t(y) * source_linesize, destination + size_t(y) * destination_linesize, width);
}
