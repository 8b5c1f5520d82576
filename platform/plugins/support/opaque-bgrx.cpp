// The rewrite, written for the compiler's vectoriser: a block of a fixed count of pixels is done
// as a few vector operations even at -O2, which leaves loops of unknown length alone.
#include "opaque-bgrx.hpp"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t pixels_per_block = 8;

// Little-endian words: B is the low byte of BGRX, R the low byte of RGBA.
template <bool red_first> inline uint32_t opaque_of_bgrx(uint32_t bgrx)
{
	if (red_first)
		return (bgrx & 0x0000ff00u) | ((bgrx & 0xffu) << 16) | ((bgrx >> 16) & 0xffu) | 0xff000000u;
	return bgrx | 0xff000000u;
}

template <bool red_first> void copy_row(const uint8_t *source, uint8_t *destination, uint32_t width)
{
	uint32_t x = 0;
	for (; x + pixels_per_block <= width; x += pixels_per_block) {
		uint32_t block[pixels_per_block];
		std::memcpy(block, source + size_t(x) * 4, sizeof(block));
		for (uint32_t &pixel : block)
			pixel = opaque_of_bgrx<red_first>(pixel);
		std::memcpy(destination + size_t(x) * 4, block, sizeof(block));
	}
	for (; x < width; x++) {
		uint32_t pixel;
		std::memcpy(&pixel, source + size_t(x) * 4, 4);
		pixel = opaque_of_bgrx<red_first>(pixel);
		std::memcpy(destination + size_t(x) * 4, &pixel, 4);
	}
}

} // namespace

void copy_bgrx_as_opaque(const uint8_t *source, uint32_t source_linesize, uint8_t *destination,
			 uint32_t destination_linesize, uint32_t width, uint32_t height, bool red_first)
{
	auto *copy = red_first ? copy_row<true> : copy_row<false>;
	for (uint32_t y = 0; y < height; y++)
		copy(source + size_t(y) * source_linesize, destination + size_t(y) * destination_linesize, width);
}
