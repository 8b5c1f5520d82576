// The mix's row conversions on the CPU give exactly the codes of their sums made one pixel at a
// time (whichever vector build the processor runs), at widths that end inside a vector and not.
#include "libvuk/video/vuk-mix-cpu-conversion.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

// BT.709 limited range, Cb, Y and Cr rows.
constexpr float bt709_matrix[16] = {-0.100644f, -0.338572f, 0.439216f, 0.501961f,  0.182586f,  0.614231f,
				    0.062007f,  0.062745f,  0.439216f, -0.398942f, -0.040274f, 0.501961f,
				    0.0f,       0.0f,       0.0f,      1.0f};

// Scalar reference for the row conversions. The clamp comes before the rounding, so a sum of 300
// becomes 255, then 255.5, and truncates to 255 instead of wrapping in the byte. Adding a half and
// truncating rounds halves up: 15.5 gives 16, 15.4 gives 15.
uint8_t reference_code(const mix_code_row &row, float red, float green, float blue)
{
	// The codes are compared for equality, so the order of these float additions matters: grouping
	// the terms differently can move a sum that lies near a half to the next code.
	float code = row.red * red + row.green * green + row.blue * blue + row.offset;
	code = code > 0.0f ? code : 0.0f;
	code = code < 255.0f ? code : 255.0f;
	return uint8_t(int32_t(code + 0.5f));
}

struct pixel_channels {
	float red, green, blue;
};

// Reads blue-first bytes and leaves out the fourth: pixel 1 takes red from byte 6, green from 5
// and blue from 4.
pixel_channels pixel_channels_at(const std::vector<uint8_t> &bgra, size_t x)
{
	return {float(bgra[x * 4 + 2]), float(bgra[x * 4 + 1]), float(bgra[x * 4])};
}

// Each call moves the shared generator on, so two rows drawn in turn differ. The fourth byte of
// each pixel is random too, so a conversion that let it into a sum would give other codes than the
// reference.
std::vector<uint8_t> random_row(uint32_t width, std::mt19937 &random)
{
	std::vector<uint8_t> row(size_t(width) * 4);
	for (uint8_t &byte : row)
		byte = uint8_t(random());
	return row;
}

class MixCpuConversion : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MixCpuConversion, RowsGiveTheCodesOfTheirPixelByPixelSums)
{
	// The width must be even and at least 2, since the 4:2:0 reference below reads column 1 for
	// its first sample and column 2x + 1 for the others.
	const uint32_t width = GetParam();
	const mix_code_matrix matrix = mix_code_matrix_from(bt709_matrix, GS_BGRA);
	// Seeding by the width gives each case the same bytes on every run, so a failing column can be
	// reproduced.
	std::mt19937 random(width);
	const std::vector<uint8_t> top = random_row(width, random), bottom = random_row(width, random);

	std::vector<uint8_t> luma(width);
	mix_convert_luma_row(top.data(), width, matrix.y, luma.data());
	for (uint32_t x = 0; x < width; x++) {
		const pixel_channels c = pixel_channels_at(top, x);
		ASSERT_EQ(luma[x], reference_code(matrix.y, c.red, c.green, c.blue)) << "luma at " << x;
	}

	std::vector<uint8_t> cb(width), cr(width);
	// At 4:4:4 each pixel has its own Cb and Cr, so one row is enough and the reference needs no
	// filter.
	mix_convert_chroma_row_444(top.data(), width, matrix, cb.data(), cr.data());
	for (uint32_t x = 0; x < width; x++) {
		const pixel_channels c = pixel_channels_at(top, x);
		ASSERT_EQ(cb[x], reference_code(matrix.cb, c.red, c.green, c.blue)) << "4:4:4 Cb at " << x;
		ASSERT_EQ(cr[x], reference_code(matrix.cr, c.red, c.green, c.blue)) << "4:4:4 Cr at " << x;
	}

	// Both rows summed, then columns 2x - 1, 2x and 2x + 1 by a quarter, a half and a quarter.
	const uint32_t chroma_width = width / 2;
	// Sums of two rows reach 510 and the column weights add up to 4, so the factor of 0.125 below
	// divides by both at once. These are small whole numbers scaled by a power of two, so the
	// filtered channels are exact in float and rounding enters first in reference_code.
	std::vector<pixel_channels> sums(width);
	for (uint32_t x = 0; x < width; x++) {
		const pixel_channels a = pixel_channels_at(top, x), b = pixel_channels_at(bottom, x);
		sums[x] = {a.red + b.red, a.green + b.green, a.blue + b.blue};
	}
	std::vector<uint8_t> interleaved(size_t(chroma_width) * 2), planar_cb(chroma_width), planar_cr(chroma_width);
	// The last argument is the distance between output codes: 2 with Cr starting one byte after Cb
	// fills a single interleaved plane, 1 fills two separate planes. Both layouts must hold the
	// same codes.
	mix_convert_chroma_row_420(top.data(), bottom.data(), chroma_width, matrix, interleaved.data(),
				   interleaved.data() + 1, 2);
	mix_convert_chroma_row_420(top.data(), bottom.data(), chroma_width, matrix, planar_cb.data(), planar_cr.data(),
				   1);
	for (uint32_t x = 0; x < chroma_width; x++) {
		const auto filtered = [&](float pixel_channels::*channel) {
			// Column -1 does not exist, and x * 2 - 1 would wrap in unsigned arithmetic. Column 0
			// stands in for it, so its weight grows from 2 to 3: sums of 100 and 200 give (300 +
			// 200) * 0.125 = 62.5.
			if (x == 0)
				return (sums[0].*channel * 3.0f + sums[1].*channel) * 0.125f;
			return (sums[x * 2 - 1].*channel + 2.0f * (sums[x * 2].*channel) + sums[x * 2 + 1].*channel) *
			       0.125f;
		};
		const float red = filtered(&pixel_channels::red), green = filtered(&pixel_channels::green),
			    blue = filtered(&pixel_channels::blue);
		const uint8_t expected_cb = reference_code(matrix.cb, red, green, blue);
		const uint8_t expected_cr = reference_code(matrix.cr, red, green, blue);
		ASSERT_EQ(interleaved[x * 2], expected_cb) << "interleaved Cb at " << x;
		ASSERT_EQ(interleaved[x * 2 + 1], expected_cr) << "interleaved Cr at " << x;
		ASSERT_EQ(planar_cb[x], expected_cb) << "planar Cb at " << x;
		ASSERT_EQ(planar_cr[x], expected_cr) << "planar Cr at " << x;
	}
}

// 18 and 34 pixels end two past a multiple of 16, and their chroma rows are 9 and 17 samples long.
// A width of 2 leaves one chroma sample, which takes the left-edge case alone.
INSTANTIATE_TEST_SUITE_P(Widths, MixCpuConversion, ::testing::Values(2u, 18u, 34u, 1280u, 1920u));

// Red-first pixels through the matrix made for them give the codes of the same pixels blue first.
TEST(MixCpuConversionOrder, RedFirstPixelsGiveTheCodesOfTheSamePixelsBlueFirst)
{
	const uint32_t width = 1920;
	std::mt19937 random(7);
	const std::vector<uint8_t> top = random_row(width, random), bottom = random_row(width, random);
	// Takes the row by value, so the blue-first original stays intact for the comparison. Green
	// and the fourth byte keep their places.
	const auto red_first = [](std::vector<uint8_t> row) {
		for (size_t i = 0; i < row.size(); i += 4)
			std::swap(row[i], row[i + 2]);
		return row;
	};
	const std::vector<uint8_t> top_rgba = red_first(top), bottom_rgba = red_first(bottom);
	const mix_code_matrix bgra_matrix = mix_code_matrix_from(bt709_matrix, GS_BGRA);
	// The row functions are given no pixel format, so the byte order reaches them through the
	// matrix alone. A matrix made for the other order would weight red as blue.
	const mix_code_matrix rgba_matrix = mix_code_matrix_from(bt709_matrix, GS_RGBA);

	std::vector<uint8_t> luma(width), luma_rgba(width);
	mix_convert_luma_row(top.data(), width, bgra_matrix.y, luma.data());
	mix_convert_luma_row(top_rgba.data(), width, rgba_matrix.y, luma_rgba.data());
	EXPECT_EQ(luma_rgba, luma);

	std::vector<uint8_t> chroma(width), chroma_rgba(width);
	mix_convert_chroma_row_420(top.data(), bottom.data(), width / 2, bgra_matrix, chroma.data(), chroma.data() + 1,
				   2);
	mix_convert_chroma_row_420(top_rgba.data(), bottom_rgba.data(), width / 2, rgba_matrix, chroma_rgba.data(),
				   chroma_rgba.data() + 1, 2);
	EXPECT_EQ(chroma_rgba, chroma);
}

} // namespace
