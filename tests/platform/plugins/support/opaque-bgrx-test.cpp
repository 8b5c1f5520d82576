// Opaque BGRX rows written as RGBA of alpha 255: every pixel of rows of any width, whole
// blocks and the pixels after them, with padded rows on either side left as they were beyond the
// picture.
#include "support/opaque-bgrx.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

struct OpaqueBgrxCase {
	uint32_t width, height, source_padding, destination_padding;
	uint8_t x_byte;
};

TEST(OpaqueBgrx, SwapsRedAndBlueAndMakesAlphaOpaque)
{
	const OpaqueBgrxCase cases[] = {
		{1, 1, 0, 0, 0x00},  {7, 2, 0, 0, 0xff},   {8, 3, 0, 0, 0x00},
		{9, 3, 4, 0, 0x5a},  {17, 4, 12, 8, 0x00}, {31, 2, 0, 4, 0x00},
		{32, 2, 0, 0, 0xff}, {77, 3, 8, 0, 0x00},  {1920, 2, 0, 0, 0x80},
	};
	for (const auto &c : cases) {
		const uint32_t source_linesize = c.width * 4 + c.source_padding;
		const uint32_t destination_linesize = c.width * 4 + c.destination_padding;
		std::vector<uint8_t> source(size_t(source_linesize) * c.height);
		for (size_t i = 0; i < source.size(); i++)
			source[i] = i % 4 == 3 ? c.x_byte : uint8_t(i * 7 + i / 4);
		constexpr uint8_t untouched = 0xcd;
		std::vector<uint8_t> destination(size_t(destination_linesize) * c.height, untouched);
		copy_bgrx_as_rgba(source.data(), source_linesize, destination.data(), destination_linesize, c.width,
				  c.height);

		int mismatches = 0;
		for (uint32_t y = 0; y < c.height; y++) {
			for (uint32_t x = 0; x < c.width; x++) {
				const uint8_t *bgrx = source.data() + size_t(y) * source_linesize + size_t(x) * 4;
				const uint8_t *out =
					destination.data() + size_t(y) * destination_linesize + size_t(x) * 4;
				const bool same =
					out[0] == bgrx[2] && out[1] == bgrx[1] && out[2] == bgrx[0] && out[3] == 255;
				if (!same && mismatches++ < 3)
					ADD_FAILURE() << "width " << c.width << ": pixel " << x << ", " << y;
			}
			for (uint32_t i = c.width * 4; i < destination_linesize; i++)
				EXPECT_EQ(destination[size_t(y) * destination_linesize + i], untouched)
					<< "width " << c.width << ": padding of row " << y;
		}
		EXPECT_EQ(mismatches, 0) << "width " << c.width;
	}
}

} // namespace
