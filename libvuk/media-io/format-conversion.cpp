// Packed UYVX to planar YUV with 128-bit vectors, four pixels and two rows a step; and back.
#include "format-conversion.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {

// Converts packed 4-byte pixels to planar or interleaved-chroma YUV with SSE2, and planar, NV12 or
// packed 4:2:2 input back to 4-byte pixels with plain 32-bit words. For the 4:2:0 outputs
// compress_uyvx walks the image, load_step splits and averages two rows of four pixels, and a
// lambda stores the chroma in the layout wanted. Each call handles the rows from start_y up to
// end_y, at their places in the full image, so a frame can be converted in bands.
struct uyvx_rows {
	__m128i y; // bytes 0-3: row 0's luma, bytes 4-7: row 1's
	__m128i u; // 32-bit lanes 0 and 2: the two 2x2 averages of U
	__m128i v; // the same for V
};

// Lanes of the byte at one position of each pixel word.
inline __m128i byte_of(__m128i pixels, int shift)
{
	// A pixel word holds U in its lowest byte, then Y, V and an unused byte, so shifts of 0, 8 and
	// 16 select U, Y and V.
	return _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xff));
}

inline __m128i average_2x2(__m128i row0, __m128i row1)
{
	// Adds the rows first, then the 64-bit shift brings each odd lane onto its even neighbour, so
	// lanes 0 and 2 hold sums of four. The other two lanes are leftovers to be ignored. Shifting
	// by 2 rounds down: 10, 11, 12 and 14 sum to 47 and give 11.
	const __m128i columns = _mm_add_epi32(row0, row1);
	return _mm_srli_epi32(_mm_add_epi32(columns, _mm_srli_epi64(columns, 32)), 2);
}

inline uyvx_rows load_step(const uint8_t *row0, const uint8_t *row1)
{
	// The aligned load needs input rows that start on a 16-byte boundary; a step is exactly 16
	// bytes, so later loads stay aligned.
	const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(row0));
	const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(row1));
	// The values are at most 255, so neither pack saturates and the bytes pass through unchanged.
	const __m128i luma = _mm_packs_epi32(byte_of(a, 8), byte_of(b, 8));
	return {_mm_packus_epi16(luma, luma), average_2x2(byte_of(a, 0), byte_of(b, 0)),
		average_2x2(byte_of(a, 16), byte_of(b, 16))};
}

inline void store_luma(const uyvx_rows &step, uint8_t *row0, uint8_t *row1)
{
	const int first = _mm_cvtsi128_si32(step.y);
	const int second = _mm_cvtsi128_si32(_mm_srli_si128(step.y, 4));
	// memcpy, because the output rows need not be aligned.
	std::memcpy(row0, &first, 4);
	std::memcpy(row1, &second, 4);
}

inline uint8_t lane(__m128i value, int index)
{
	// Index 1 moves down by 8 bytes, which is 32-bit lane 2, where average_2x2 leaves its second
	// result.
	return uint8_t(_mm_cvtsi128_si32(index ? _mm_srli_si128(value, 8) : value));
}

uint32_t pixels_per_row(uint32_t in_linesize, uint32_t out_linesize)
{
	// No width is passed in, so the smaller row decides: 7744 input bytes are 1936 pixels, but an
	// output row of 1920 limits the work to 1920.
	return std::min(in_linesize / 4, out_linesize);
}

template <typename Chroma>
void compress_uyvx(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y, uint8_t *output[],
		   const uint32_t out_linesize[], Chroma write_chroma)
{
	const uint32_t width = pixels_per_row(in_linesize, out_linesize[0]);
	// Rows y and y + 1 are both read and written, so the range should start and end on even rows.
	// The inner loop likewise takes four pixels at a time, so rows need room for a width rounded
	// up to four.
	for (uint32_t y = start_y; y < end_y; y += 2) {
		const uint8_t *row0 = input + size_t(y) * in_linesize;
		const uint8_t *row1 = row0 + in_linesize;
		uint8_t *luma0 = output[0] + size_t(y) * out_linesize[0];
		uint8_t *luma1 = luma0 + out_linesize[0];
		// One chroma row serves two luma rows. The offset is used for U and V alike, so in I420
		// both planes must have the stride out_linesize[1].
		const size_t chroma_row = size_t(y / 2) * out_linesize[1];
		for (uint32_t x = 0; x < width; x += 4) {
			const uyvx_rows step = load_step(row0 + size_t(x) * 4, row1 + size_t(x) * 4);
			store_luma(step, luma0 + x, luma1 + x);
			write_chroma(step, chroma_row, x / 2);
		}
	}
}

} // namespace

extern "C" {

void compress_uyvx_to_i420(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y,
			   uint8_t *output[], const uint32_t out_linesize[])
{
	compress_uyvx(input, in_linesize, start_y, end_y, output, out_linesize,
		      [&](const uyvx_rows &step, size_t row, uint32_t x) {
			      // Four pixels give two samples per plane: at pixel 8, x is 4 and bytes 4 and 5
			      // are written.
			      output[1][row + x] = lane(step.u, 0);
			      output[1][row + x + 1] = lane(step.u, 1);
			      output[2][row + x] = lane(step.v, 0);
			      output[2][row + x + 1] = lane(step.v, 1);
		      });
}

void compress_uyvx_to_nv12(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y,
			   uint8_t *output[], const uint32_t out_linesize[])
{
	compress_uyvx(input, in_linesize, start_y, end_y, output, out_linesize,
		      [&](const uyvx_rows &step, size_t row, uint32_t x) {
			      // U and V alternate, so the chroma position counts double: at pixel 8, x is 4
			      // and bytes 8 to 11 are written.
			      uint8_t *uv = output[1] + row + size_t(x) * 2;
			      uv[0] = lane(step.u, 0);
			      uv[1] = lane(step.v, 0);
			      uv[2] = lane(step.u, 1);
			      uv[3] = lane(step.v, 1);
		      });
}

void convert_uyvx_to_i444(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y,
			  uint8_t *output[], const uint32_t out_linesize[])
{
	const uint32_t width = pixels_per_row(in_linesize, out_linesize[0]);
	for (uint32_t y = start_y; y < end_y; y++) {
		const uint8_t *row = input + size_t(y) * in_linesize;
		// Chroma has full resolution here, so nothing is averaged, rows go singly and the three
		// planes share the luma stride.
		const size_t out_row = size_t(y) * out_linesize[0];
		for (uint32_t x = 0; x < width; x += 4) {
			const __m128i pixels = _mm_load_si128(reinterpret_cast<const __m128i *>(row + size_t(x) * 4));
			// Ordered Y, U, V to match output[0] to output[2].
			const __m128i planes[3] = {byte_of(pixels, 8), byte_of(pixels, 0), byte_of(pixels, 16)};
			for (int p = 0; p < 3; p++) {
				const __m128i words = _mm_packs_epi32(planes[p], planes[p]);
				const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
				std::memcpy(output[p] + out_row + x, &bytes, 4);
			}
		}
	}
}

void decompress_420(const uint8_t *const input[], const uint32_t in_linesize[], uint32_t start_y, uint32_t end_y,
		    uint8_t *output, uint32_t out_linesize)
{
	const uint32_t pairs = in_linesize[0] / 2;
	// The range is given in luma rows and halved to chroma rows, so an odd end drops its last row:
	// an end_y of 5 stops after row 3.
	for (uint32_t y = start_y / 2; y < end_y / 2; y++) {
		const uint8_t *luma0 = input[0] + size_t(y) * 2 * in_linesize[0];
		const uint8_t *luma1 = luma0 + in_linesize[0];
		const uint8_t *u = input[1] + size_t(y) * in_linesize[1];
		const uint8_t *v = input[2] + size_t(y) * in_linesize[2];
		auto *out0 = reinterpret_cast<uint32_t *>(output + size_t(y) * 2 * out_linesize);
		auto *out1 = reinterpret_cast<uint32_t *>(output + (size_t(y) * 2 + 1) * out_linesize);
		for (uint32_t x = 0; x < pairs; x++) {
			// Two by two pixels share this chroma. Luma goes above it, so Y 0x50, U 0x80 and V
			// 0x90 make 0x00508090.
			const uint32_t chroma = uint32_t(u[x]) << 8 | v[x];
			out0[x * 2] = uint32_t(luma0[x * 2]) << 16 | chroma;
			out0[x * 2 + 1] = uint32_t(luma0[x * 2 + 1]) << 16 | chroma;
			out1[x * 2] = uint32_t(luma1[x * 2]) << 16 | chroma;
			out1[x * 2 + 1] = uint32_t(luma1[x * 2 + 1]) << 16 | chroma;
		}
	}
}

void decompress_nv12(const uint8_t *const input[], const uint32_t in_linesize[], uint32_t start_y, uint32_t end_y,
		     uint8_t *output, uint32_t out_linesize)
{
	const uint32_t pairs = std::min(in_linesize[0], out_linesize) / 2;
	for (uint32_t y = start_y / 2; y < end_y / 2; y++) {
		const uint8_t *luma0 = input[0] + size_t(y) * 2 * in_linesize[0];
		const uint8_t *luma1 = luma0 + in_linesize[0];
		const uint8_t *uv = input[1] + size_t(y) * in_linesize[1];
		auto *out0 = reinterpret_cast<uint32_t *>(output + size_t(y) * 2 * out_linesize);
		auto *out1 = reinterpret_cast<uint32_t *>(output + (size_t(y) * 2 + 1) * out_linesize);
		for (uint32_t x = 0; x < pairs; x++) {
			// The byte order differs from decompress_420: luma is lowest, then U, then V, so the
			// same sample makes 0x00908050.
			const uint32_t chroma = uint32_t(uv[x * 2]) << 8 | uint32_t(uv[x * 2 + 1]) << 16;
			out0[x * 2] = luma0[x * 2] | chroma;
			out0[x * 2 + 1] = luma0[x * 2 + 1] | chroma;
			out1[x * 2] = luma1[x * 2] | chroma;
			out1[x * 2 + 1] = luma1[x * 2 + 1] | chroma;
		}
	}
}

void decompress_422(const uint8_t *input, uint32_t in_linesize, uint32_t start_y, uint32_t end_y, uint8_t *output,
		    uint32_t out_linesize, bool leading_lum)
{
	// A 4-byte word holds two pixels and becomes 8 bytes of output.
	const uint32_t words = std::min(in_linesize / 4, out_linesize / 8);
	for (uint32_t y = start_y; y < end_y; y++) {
		const auto *in = reinterpret_cast<const uint32_t *>(input + size_t(y) * in_linesize);
		auto *out = reinterpret_cast<uint32_t *>(output + size_t(y) * out_linesize);
		for (uint32_t x = 0; x < words; x++) {
			const uint32_t word = in[x];
			// The first pixel is the word as it stands; the second has the first luma replaced by
			// the second. With leading luma 0x90518050 gives 0x90518051; otherwise luma sits in
			// the odd bytes and 0x51905080 gives 0x51905180.
			out[x * 2] = word;
			out[x * 2 + 1] = leading_lum ? (word & 0xffffff00u) | ((word >> 16) & 0xffu)
						     : (word & 0xffff00ffu) | ((word >> 16) & 0xff00u);
		}
	}
}

} // extern "C"
