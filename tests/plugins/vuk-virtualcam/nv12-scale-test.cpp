// The pixel routines against pixels worked out by hand.
#include <gtest/gtest.h>

#include <numeric>

#include "nv12-scale.h"

namespace {

// An NV12 frame whose luma bytes count up from 0 and whose chroma bytes count up from 200.
std::vector<uint8_t> counting_nv12(int width, int height)
{
	// For odd sizes the division truncates: 5 × 3 gives 45 / 2 = 22 bytes, 15 of luma and 7 of
	// chroma.
	std::vector<uint8_t> frame(static_cast<size_t>(width * height * 3 / 2));
	// The bytes wrap at 256, but the frames here are small enough (at most 7 × 5 luma bytes) for
	// luma to stay below 200, so an expected value tells which plane it came from.
	std::iota(frame.begin(), frame.begin() + width * height, uint8_t{0});
	std::iota(frame.begin() + width * height, frame.end(), uint8_t{200});
	return frame;
}

std::vector<uint8_t> scaled(int conversion, int sw, int sh, int dw, int dh, const std::vector<uint8_t> &source)
{
	const scale_params params{conversion, sw, sh, dw, dh};
	// The buffer has exactly the output size, and a byte the routine leaves unwritten shows up as
	// 0xEE in the comparison.
	std::vector<uint8_t> out(static_cast<size_t>(nv12_scale_output_size(params)), 0xEE);
	nv12_scale(params, out.data(), source.data());
	return out;
}

struct ColourCase {
	uint8_t b, g, r;
	uint8_t y, cb, cr;
};

TEST(Nv12Scale, ConvertsBgrToLimitedRangeBt601)
{
	// White, black, red and blue, in B, G, R order. Swapped channels would show in the last two
	// rows, where red has the high Cr and blue the high Cb.
	const ColourCase cases[] = {
		{255, 255, 255, 235, 128, 128},
		{0, 0, 0, 16, 128, 128},
		{0, 0, 255, 82, 90, 240},
		{255, 0, 0, 41, 240, 110},
	};
	for (const auto &c : cases) {
		// Four equal pixels, so averaging the block for chroma cannot change the colour. The row
		// distance of 6 is two pixels of 3 bytes without padding.
		const uint8_t block[2 * 3 * 2] = {c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r};
		const std::vector<uint8_t> nv12 = bgr_to_nv12(block, 6, 2, 2);
		const std::vector<uint8_t> expected = {c.y, c.y, c.y, c.y, c.cb, c.cr};
		EXPECT_EQ(nv12, expected) << "B G R " << int(c.b) << " " << int(c.g) << " " << int(c.r);
	}
}

TEST(Nv12Scale, AveragesABlocksChromaTruncating)
{
	const uint8_t yellow[3] = {0, 255, 255};  // Cb ((-38 × 255 - 74 × 255 + 128) >> 8) + 128 = 16
	const uint8_t lighter[3] = {1, 255, 255}; // Cb ((-28560 + 112 + 128) >> 8) + 128 = 17
	// Three pixels with Cb 16 and one with 17 add up to 65, and 65 / 4 is 16 once the remainder is
	// dropped. Rounding up, or taking the last pixel alone, would give 17. Byte 4 is the first one
	// after the four luma bytes.
	uint8_t picture[2 * 2 * 3];
	for (int i = 0; i < 3; i++)
		std::memcpy(picture + 3 * i, yellow, 3);
	std::memcpy(picture + 9, lighter, 3);
	const std::vector<uint8_t> nv12 = bgr_to_nv12(picture, 6, 2, 2);
	EXPECT_EQ(nv12[4], 16);
}

TEST(Nv12Scale, FollowsTheRowDistanceAndLeavesNoChromaForAnOddEdge)
{
	// 3 × 3 white with rows padded to 12 bytes: all nine luma bytes are written, one chroma pair.
	std::vector<uint8_t> picture(3 * 12, 255);
	const std::vector<uint8_t> nv12 = bgr_to_nv12(picture.data(), 12, 3, 3);
	// 9 × 3 / 2 truncates to 13, which leaves four bytes after the luma. The checks below cover
	// the first pair, from the one whole 2 × 2 block.
	ASSERT_EQ(nv12.size(), 13u);
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(nv12[static_cast<size_t>(i)], 235) << "luma " << i;
	EXPECT_EQ(nv12[9], 128);
	EXPECT_EQ(nv12[10], 128);
}

TEST(Nv12Scale, CopiesASameSizeNv12Frame)
{
	const std::vector<uint8_t> source = counting_nv12(6, 4);
	EXPECT_EQ(scaled(SCALE_TO_NV12, 6, 4, 6, 4, source), source);
}

TEST(Nv12Scale, SplitsTheChromaPairsIntoI420Planes)
{
	const std::vector<uint8_t> source = counting_nv12(4, 2); // chroma pairs (200, 201), (202, 203)
	// Eight luma bytes, then the Cb plane (200, 202), then the Cr plane (201, 203).
	const std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 200, 202, 201, 203};
	EXPECT_EQ(scaled(SCALE_TO_I420, 4, 2, 4, 2, source), expected);
}

TEST(Nv12Scale, InterleavesSameSizeYuy2WithTwoRowsSharingChroma)
{
	const std::vector<uint8_t> source = counting_nv12(4, 2);
	const std::vector<uint8_t> expected = {0, 200, 1, 201, 2, 202, 3, 203, 4, 200, 5, 201, 6, 202, 7, 203};
	EXPECT_EQ(scaled(SCALE_TO_YUY2, 4, 2, 4, 2, source), expected);
}

TEST(Nv12Scale, DownscalesByTakingEveryOtherRowAndColumn)
{
	const std::vector<uint8_t> source = counting_nv12(4, 4); // chroma rows (200..203), (204..207)
	// Rows 0 and 2 and columns 0 and 2 give luma 0, 2, 8, 10, and the single output pair is the
	// first source pair.
	const std::vector<uint8_t> nv12 = {0, 2, 8, 10, 200, 201};
	EXPECT_EQ(scaled(SCALE_TO_NV12, 4, 4, 2, 2, source), nv12);
	// With a single chroma pair, each I420 plane is one byte long, so the result equals the NV12
	// one.
	const std::vector<uint8_t> i420 = {0, 2, 8, 10, 200, 201};
	EXPECT_EQ(scaled(SCALE_TO_I420, 4, 4, 2, 2, source), i420);
	const std::vector<uint8_t> yuy2 = {0, 200, 2, 201, 8, 200, 10, 201};
	EXPECT_EQ(scaled(SCALE_TO_YUY2, 4, 4, 2, 2, source), yuy2);
}

TEST(Nv12Scale, UpscalesByRepeatingEachLumaByteInABlock)
{
	const std::vector<uint8_t> source = {10, 20, 30, 40, 128, 129};
	const std::vector<uint8_t> out = scaled(SCALE_TO_NV12, 2, 2, 4, 4, source);
	const std::vector<uint8_t> luma(out.begin(), out.begin() + 16);
	const std::vector<uint8_t> expected_luma = {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
	EXPECT_EQ(luma, expected_luma);
	const std::vector<uint8_t> chroma(out.begin() + 16, out.end());
	// The 2 × 2 output pairs come from the one source pair, and the pair is repeated as a whole:
	// 128, 128, 129, 129 would be wrong.
	EXPECT_EQ(chroma, std::vector<uint8_t>({128, 129, 128, 129, 128, 129, 128, 129}));
}

TEST(Nv12Scale, PicksYuy2ChromaByHalfSizes)
{
	// 6 × 2 to 4 × 2: luma columns x × 6 / 4 = 0, 1, 3, 4; chroma pairs (x / 2) × 3 / 2 = 0, 0, 1, 1,
	// alternating Cb, Cr from the first pixel on.
	const std::vector<uint8_t> source = counting_nv12(6, 2); // chroma 200..205
	const std::vector<uint8_t> expected = {0, 200, 1, 201, 3, 202, 4, 203, 6, 200, 7, 201, 9, 202, 10, 203};
	EXPECT_EQ(scaled(SCALE_TO_YUY2, 6, 2, 4, 2, source), expected);
}

TEST(Nv12Scale, StaysInsideBothFramesForOddSizes)
{
	// The 1 × 1 source is the extreme case: 1 × 3 / 2 is 1, so it has a luma byte and no chroma
	// byte at all.
	const int sizes[][4] = {{5, 3, 4, 2}, {4, 2, 5, 3}, {7, 5, 3, 3}, {3, 3, 3, 3}, {2, 2, 1, 1}, {1, 1, 4, 4}};
	for (const auto &size : sizes) {
		for (const int conversion : {SCALE_TO_NV12, SCALE_TO_I420, SCALE_TO_YUY2}) {
			// The sanitizer reports a byte read or written outside either exact-size frame.
			const std::vector<uint8_t> source = counting_nv12(size[0], size[1]);
			scaled(conversion, size[0], size[1], size[2], size[3], source);
		}
	}
}

TEST(Nv12Scale, GivesTheSizeOfEachOutputFormat)
{
	EXPECT_EQ(nv12_scale_output_size({SCALE_TO_NV12, 8, 8, 640, 360}), 640 * 360 * 3 / 2);
	EXPECT_EQ(nv12_scale_output_size({SCALE_TO_I420, 8, 8, 640, 360}), 640 * 360 * 3 / 2);
	EXPECT_EQ(nv12_scale_output_size({SCALE_TO_YUY2, 8, 8, 640, 360}), 640 * 360 * 2);
	// A zero dimension gives a size of 0, whatever the other one is.
	EXPECT_EQ(nv12_scale_output_size({SCALE_TO_YUY2, 8, 8, 0, 360}), 0);
}

} // namespace
