// Row converters: the vector UYVX paths against a scalar reference, and the word layouts back.
#include <gtest/gtest.h>

#include "libvuk/media-io/format-conversion.h"
#include "libvuk/media-io/video-frame.h"

#include <random>
#include <vector>

namespace {

// Checks the row converters in both directions. For packed to planar, random words are copied into
// AlignedRows, converted, and compared with reference_420 or directly with the bytes of the words,
// where U is byte 0, Y byte 1 and V byte 2. For planar or 4:2:2 to packed, small inputs written by
// hand are compared with words worked out in the test. In the two-plane case the u vector holds
// the U and V bytes in turn and v is not compared.
struct Planes {
	std::vector<uint8_t> y, u, v;
};

// Index 0 is the lowest byte of the word, so 0x44332211 gives 0x22 for index 1.
uint8_t byte_at(const uint32_t *row, uint32_t x, int index)
{
	return uint8_t(row[x] >> (index * 8));
}

// The straightforward reading of each converter, pixel by pixel.
Planes reference_420(const std::vector<uint32_t> &in, uint32_t w, uint32_t h, bool interleaved)
{
	// A 4 by 2 picture takes 8 luma bytes and 2 each for U and V, or 4 in one plane when
	// interleaved. Width and height must be even, because the chroma loop also reads column x + 1
	// and row y + 1.
	Planes out{std::vector<uint8_t>(w * h), std::vector<uint8_t>(interleaved ? w * h / 2 : w * h / 4),
		   std::vector<uint8_t>(w * h / 4)};
	for (uint32_t y = 0; y < h; y++)
		for (uint32_t x = 0; x < w; x++)
			out.y[y * w + x] = byte_at(&in[y * w], x, 1);
	for (uint32_t y = 0; y < h; y += 2) {
		for (uint32_t x = 0; x < w; x += 2) {
			const uint32_t *r0 = &in[y * w], *r1 = &in[(y + 1) * w];
			// The bytes are added as int, so the sum of up to 1020 does not wrap. The division
			// drops the remainder, so 1, 2, 2 and 2 average to 1, and the converters have to round
			// down in the same way.
			const int u = (byte_at(r0, x, 0) + byte_at(r0, x + 1, 0) + byte_at(r1, x, 0) +
				       byte_at(r1, x + 1, 0)) /
				      4;
			const int v = (byte_at(r0, x, 2) + byte_at(r0, x + 1, 2) + byte_at(r1, x, 2) +
				       byte_at(r1, x + 1, 2)) /
				      4;
			if (interleaved) {
				// x moves in steps of two, so U lands on the even and V on the odd bytes of a
				// chroma row that is w bytes long.
				out.u[y / 2 * w + x] = uint8_t(u);
				out.u[y / 2 * w + x + 1] = uint8_t(v);
			} else {
				out.u[y / 2 * (w / 2) + x / 2] = uint8_t(u);
				out.v[y / 2 * (w / 2) + x / 2] = uint8_t(v);
			}
		}
	}
	return out;
}

std::vector<uint32_t> random_pixels(uint32_t count, uint32_t seed)
{
	// The standard fixes the numbers this generator gives for a seed, so a failure shows up again
	// with the same pixels.
	std::mt19937 random(seed);
	std::vector<uint32_t> pixels(count);
	for (uint32_t &p : pixels)
		p = random();
	return pixels;
}

// Aligned copy of the packed rows: the converters load 16 bytes at a time.
struct AlignedRows {
	video_frame frame;
	AlignedRows(const std::vector<uint32_t> &pixels, uint32_t w, uint32_t h)
	{
		video_frame_init(&frame, VIDEO_FORMAT_BGRA, w, h);
		// The rows are copied without gaps, which is why the tests pass w * 4 as the line size and
		// not the frame's own.
		memcpy(frame.data[0], pixels.data(), pixels.size() * 4);
	}
	~AlignedRows() { video_frame_free(&frame); }
};

// Widths are multiples of 4 pixels, which is one 16-byte load, and heights are even for the chroma
// rows. The smallest size takes exactly one load per row.
const uint32_t sizes[][2] = {{4, 2}, {16, 8}, {64, 6}, {1920, 4}};

TEST(FormatConversion, CompressesUyvxToI420AsTheReference)
{
	for (const auto &size : sizes) {
		const uint32_t w = size[0], h = size[1];
		const std::vector<uint32_t> pixels = random_pixels(w * h, w + h);
		const Planes expected = reference_420(pixels, w, h, false);
		AlignedRows in(pixels, w, h);
		Planes out{std::vector<uint8_t>(w * h), std::vector<uint8_t>(w * h / 4),
			   std::vector<uint8_t>(w * h / 4)};
		uint8_t *planes[] = {out.y.data(), out.u.data(), out.v.data()};
		const uint32_t linesize[] = {w, w / 2, w / 2};
		compress_uyvx_to_i420(in.frame.data[0], w * 4, 0, h, planes, linesize);
		EXPECT_EQ(out.y, expected.y) << w;
		EXPECT_EQ(out.u, expected.u) << w;
		EXPECT_EQ(out.v, expected.v) << w;
	}
}

TEST(FormatConversion, CompressesUyvxToNv12AsTheReference)
{
	for (const auto &size : sizes) {
		const uint32_t w = size[0], h = size[1];
		const std::vector<uint32_t> pixels = random_pixels(w * h, w * h);
		const Planes expected = reference_420(pixels, w, h, true);
		AlignedRows in(pixels, w, h);
		Planes out{std::vector<uint8_t>(w * h), std::vector<uint8_t>(w * h / 2), {}};
		uint8_t *planes[] = {out.y.data(), out.u.data()};
		// Half as many chroma samples per row, but two bytes for each, make the second plane as
		// wide as the first.
		const uint32_t linesize[] = {w, w};
		compress_uyvx_to_nv12(in.frame.data[0], w * 4, 0, h, planes, linesize);
		EXPECT_EQ(out.y, expected.y) << w;
		EXPECT_EQ(out.u, expected.u) << w;
	}
}

TEST(FormatConversion, ConvertsUyvxToI444AsTheReference)
{
	const uint32_t w = 64, h = 4;
	const std::vector<uint32_t> pixels = random_pixels(w * h, 7);
	AlignedRows in(pixels, w, h);
	std::vector<uint8_t> y(w * h), u(w * h), v(w * h);
	uint8_t *planes[] = {y.data(), u.data(), v.data()};
	const uint32_t linesize[] = {w, w, w};
	convert_uyvx_to_i444(in.frame.data[0], w * 4, 0, h, planes, linesize);
	for (uint32_t i = 0; i < w * h; i++) {
		ASSERT_EQ(y[i], byte_at(pixels.data(), i, 1)) << i;
		ASSERT_EQ(u[i], byte_at(pixels.data(), i, 0)) << i;
		ASSERT_EQ(v[i], byte_at(pixels.data(), i, 2)) << i;
	}
}

TEST(FormatConversion, WritesOnlyTheGivenRowRange)
{
	const uint32_t w = 8, h = 6;
	AlignedRows in(random_pixels(w * h, 3), w, h);
	// 0xee marks bytes that were not written. The luma check needs rows 2 and 3 to produce no 0xee
	// of their own, which the fixed seed keeps the same in each run.
	std::vector<uint8_t> y(w * h, 0xee), u(w * h / 4, 0xee), v(w * h / 4, 0xee);
	uint8_t *planes[] = {y.data(), u.data(), v.data()};
	const uint32_t linesize[] = {w, w / 2, w / 2};
	compress_uyvx_to_i420(in.frame.data[0], w * 4, 2, 4, planes, linesize);
	for (uint32_t i = 0; i < w * h; i++)
		EXPECT_EQ(y[i] == 0xee, i < 2 * w || i >= 4 * w) << i;
	// Luma rows 2 and 3 share chroma row 1, which is bytes 4 to 7. Bytes 0 and 8 begin the chroma
	// rows before and after it and must stay untouched.
	EXPECT_EQ(u[0], 0xee);
	EXPECT_EQ(u[w / 2 * 2], 0xee);
}

TEST(FormatConversion, DecompressesPlanarAndTwoPlaneYuvToPackedWords)
{
	const uint8_t luma[] = {10, 11, 12, 13, 20, 21, 22, 23};
	const uint8_t u[] = {100, 101}, v[] = {200, 201}, uv[] = {100, 200, 101, 201};
	uint32_t out[8];

	const uint8_t *planar[] = {luma, u, v};
	const uint32_t planar_linesize[] = {4, 2, 2};
	decompress_420(planar, planar_linesize, 0, 2, reinterpret_cast<uint8_t *>(out), 16);
	// The planar converter puts Y in bits 16 to 23, U in 8 to 15 and V in the lowest byte. Both
	// rows use the same chroma pair, so pixels 10, 11, 20 and 21 all carry 100 and 200.
	const uint32_t expected_420[] = {10u << 16 | 100 << 8 | 200, 11u << 16 | 100 << 8 | 200,
					 12u << 16 | 101 << 8 | 201, 13u << 16 | 101 << 8 | 201,
					 20u << 16 | 100 << 8 | 200, 21u << 16 | 100 << 8 | 200,
					 22u << 16 | 101 << 8 | 201, 23u << 16 | 101 << 8 | 201};
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(out[i], expected_420[i]) << i;

	const uint8_t *two_plane[] = {luma, uv};
	const uint32_t two_plane_linesize[] = {4, 4};
	decompress_nv12(two_plane, two_plane_linesize, 0, 2, reinterpret_cast<uint8_t *>(out), 16);
	for (int i = 0; i < 8; i++) {
		// The two-plane converter orders the word differently: Y is lowest, then U, then V. The
		// column i % 4 picks the pair, the first for columns 0 and 1.
		const uint32_t chroma = i % 4 < 2 ? (100u << 8 | 200u << 16) : (101u << 8 | 201u << 16);
		EXPECT_EQ(out[i], luma[i] | chroma) << i;
	}
}

TEST(FormatConversion, DecompressesPacked422ByItsLumaOrder)
{
	// Bytes Y0 U Y1 V and U Y0 V Y1, two pixels a word.
	const uint32_t words[] = {0x44332211u, 0x88776655u};
	uint32_t out[4];
	decompress_422(reinterpret_cast<const uint8_t *>(words), 8, 0, 1, reinterpret_cast<uint8_t *>(out), 16, true);
	// The first pixel keeps the word and the second gets Y1 in the place of Y0: with luma first,
	// 0x33 replaces the lowest byte, 0x11.
	const uint32_t leading[] = {0x44332211u, 0x44332233u, 0x88776655u, 0x88776677u};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(out[i], leading[i]) << i;
	decompress_422(reinterpret_cast<const uint8_t *>(words), 8, 0, 1, reinterpret_cast<uint8_t *>(out), 16, false);
	// With luma second, Y1 is the top byte, so 0x44 replaces 0x22 in byte 1 and the chroma bytes
	// stay.
	const uint32_t trailing[] = {0x44332211u, 0x44334411u, 0x88776655u, 0x88778855u};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(out[i], trailing[i]) << i;
}

} // namespace
