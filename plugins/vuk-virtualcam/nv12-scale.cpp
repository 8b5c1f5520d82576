// Byte-by-byte integer conversions: no tables, one pass over the output.
#include "nv12-scale.h"

#include <cstring>

namespace {

// Turns 24-bit pictures into NV12, and NV12 frames into NV12, I420 or YUY2, resized when the two
// sizes differ. nv12_scale takes one of three paths: a plain rearrangement when the sizes match, a
// packed path for YUY2 and a planar path for the rest. The scaling paths choose one source pixel
// by integer division and blend nothing. Buffer lengths are not checked, so the caller must
// compare its buffer with nv12_scale_output_size first.
int32_t even(int32_t size)
{
	// Clears the lowest bit: 641 becomes 640, and 1 becomes 0, which leaves a loop over that side
	// nothing to do.
	return size & ~1;
}

void copy_same_size(const scale_params &p, uint8_t *output, const uint8_t *source)
{
	const int32_t width = p.src_width;
	const int32_t height = p.src_height;
	const int64_t luma_size = static_cast<int64_t>(width) * height;
	const uint8_t *chroma = source + luma_size;
	// NV12 interleaves Cb and Cr in one plane and I420 keeps them apart. A 4 × 2 frame has 8 luma
	// bytes, then 2 Cb and 2 Cr, so cb starts at byte 8 and cr at byte 10.
	if (p.conversion == SCALE_TO_I420) {
		std::memcpy(output, source, static_cast<size_t>(luma_size));
		uint8_t *cb = output + luma_size;
		uint8_t *cr = cb + luma_size / 4;
		for (int64_t k = 0; k < luma_size / 4; k++) {
			cb[k] = chroma[2 * k];
			cr[k] = chroma[2 * k + 1];
		}
	} else if (p.conversion == SCALE_TO_YUY2) {
		// One chroma row serves two luma rows. With a height of 5, row 4 would need chroma row 2
		// when only rows 0 and 1 exist, so it is left out.
		for (int32_t row = 0; row < even(height); row++) {
			const uint8_t *luma_row = source + static_cast<int64_t>(row) * width;
			const uint8_t *chroma_row = chroma + static_cast<int64_t>(row / 2) * width;
			uint8_t *out = output + static_cast<int64_t>(row) * width * 2;
			for (int32_t pair = 0; pair < width / 2; pair++) {
				out[4 * pair] = luma_row[2 * pair];
				out[4 * pair + 1] = chroma_row[2 * pair];
				out[4 * pair + 2] = luma_row[2 * pair + 1];
				out[4 * pair + 3] = chroma_row[2 * pair + 1];
			}
		}
	} else {
		std::memcpy(output, source, static_cast<size_t>(luma_size * 3 / 2));
	}
}

void scale_planar(const scale_params &p, uint8_t *output, const uint8_t *source)
{
	const int32_t sw = p.src_width, sh = p.src_height, dw = p.dst_width, dh = p.dst_height;
	const int32_t sample_sw = even(sw), sample_sh = even(sh), out_w = even(dw), out_h = even(dh);
	int32_t row_sum = 0;
	// Adding sample_sh per row makes row_sum / dh equal to y * sample_sh / dh. From 480 rows to
	// 240, y = 3 gives 1440 / 240 = row 6. As y stays below dh, the result stays below sample_sh.
	for (int32_t y = 0; y < out_h; y++, row_sum += sample_sh) {
		const uint8_t *source_row = source + static_cast<int64_t>(row_sum / dh) * sw;
		uint8_t *out = output + static_cast<int64_t>(y) * dw;
		int32_t column_sum = 0;
		for (int32_t x = 0; x < out_w; x++, column_sum += sample_sw)
			out[x] = source_row[column_sum / dw];
	}
	const uint8_t *source_chroma = source + static_cast<int64_t>(sw) * sh;
	uint8_t *nv12_chroma = output + static_cast<int64_t>(dw) * dh;
	uint8_t *cb_plane = nv12_chroma;
	uint8_t *cr_plane = cb_plane + static_cast<int64_t>(dw) * dh / 4;
	for (int32_t cy = 0; cy < out_h / 2; cy++) {
		const uint8_t *source_row = source_chroma + static_cast<int64_t>(cy * sample_sh / dh) * sw;
		for (int32_t cx = 0; cx < out_w / 2; cx++) {
			// Doubling after the division keeps the offset on a Cb byte: from width 4 to 8, cx = 3
			// gives 12 / 8 = 1, so offset 2. Doubling first would give 3, a Cr.
			const uint8_t *pair = source_row + 2 * (cx * sample_sw / dw);
			if (p.conversion == SCALE_TO_I420) {
				const int64_t at = static_cast<int64_t>(cy) * (dw / 2) + cx;
				cb_plane[at] = pair[0];
				cr_plane[at] = pair[1];
			} else {
				uint8_t *out = nv12_chroma + static_cast<int64_t>(cy) * dw + 2 * cx;
				out[0] = pair[0];
				out[1] = pair[1];
			}
		}
	}
}

void scale_yuy2(const scale_params &p, uint8_t *output, const uint8_t *source)
{
	const int32_t sw = p.src_width, sh = p.src_height, dw = p.dst_width, dh = p.dst_height;
	const int32_t sample_sw = even(sw), sample_sh = even(sh), out_w = even(dw), out_h = even(dh);
	const uint8_t *source_chroma = source + static_cast<int64_t>(sw) * sh;
	int32_t chroma_byte = 0; // Cb first, then Cr, flipping after every pixel across row ends
	for (int32_t y = 0; y < out_h; y++) {
		const uint8_t *luma_row = source + static_cast<int64_t>(y * sample_sh / dh) * sw;
		// The divisor cannot be zero: this body runs only when out_h is at least 2.
		const int32_t chroma_row = (y / 2) * (sample_sh / 2) / (out_h / 2);
		const uint8_t *chroma = source_chroma + static_cast<int64_t>(chroma_row) * sw;
		uint8_t *out = output + static_cast<int64_t>(y) * dw * 2;
		// out_w is even, so chroma_byte is back at Cb whenever a row starts.
		for (int32_t x = 0; x < out_w; x++) {
			out[2 * x] = luma_row[x * sample_sw / dw];
			// x / 2 gives both pixels of a pair the same source chroma, one taking its Cb and the
			// other its Cr.
			out[2 * x + 1] = chroma[2 * ((x / 2) * (sample_sw / 2) / (out_w / 2)) + chroma_byte];
			chroma_byte ^= 1;
		}
	}
}

} // namespace

// Converts every pixel at full resolution first, because each chroma sample is then averaged from
// four converted pixels. A size that is not positive returns an empty vector.
std::vector<uint8_t> bgr_to_nv12(const uint8_t *bgr, int32_t stride, int32_t width, int32_t height)
{
	if (width <= 0 || height <= 0)
		return {};
	const int64_t pixels = static_cast<int64_t>(width) * height;
	std::vector<uint8_t> ycbcr(static_cast<size_t>(pixels) * 3);
	for (int32_t y = 0; y < height; y++) {
		const uint8_t *row = bgr + static_cast<int64_t>(y) * stride;
		uint8_t *out = &ycbcr[static_cast<size_t>(static_cast<int64_t>(y) * width * 3)];
		for (int32_t x = 0; x < width; x++, row += 3, out += 3) {
			const int32_t b = row[0], g = row[1], r = row[2];
			// White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16. The chroma
			// weights below add up to zero, so greys land on 128.
			out[0] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
			out[1] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
			out[2] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
		}
	}
	std::vector<uint8_t> nv12(static_cast<size_t>(pixels * 3 / 2));
	for (int64_t i = 0; i < pixels; i++)
		nv12[static_cast<size_t>(i)] = ycbcr[static_cast<size_t>(i) * 3];
	uint8_t *chroma = nv12.data() + pixels;
	for (int32_t y = 0; y + 1 < height; y += 2) {
		for (int32_t x = 0; x + 1 < width; x += 2) {
			const size_t top = static_cast<size_t>((static_cast<int64_t>(y) * width + x) * 3);
			const size_t bottom = top + static_cast<size_t>(width) * 3;
			for (int component = 1; component <= 2; component++) {
				// The later shift divides by four and drops the remainder: 100 + 101 + 102 + 104 =
				// 407 gives 101.
				const int sum = ycbcr[top + component] + ycbcr[top + 3 + component] +
						ycbcr[bottom + component] + ycbcr[bottom + 3 + component];
				chroma[static_cast<int64_t>(y / 2) * width + x + component - 1] =
					static_cast<uint8_t>(sum >> 2);
			}
		}
	}
	return nv12;
}

void nv12_scale(const scale_params &params, uint8_t *output, const uint8_t *source)
{
	// A source under 2 × 2 has no chroma pair to sample.
	if (params.src_width < 2 || params.src_height < 2 || params.dst_width <= 0 || params.dst_height <= 0)
		return;
	if (params.src_width == params.dst_width && params.src_height == params.dst_height)
		copy_same_size(params, output, source);
	else if (params.conversion == SCALE_TO_YUY2)
		scale_yuy2(params, output, source);
	else
		scale_planar(params, output, source);
}

int64_t nv12_scale_output_size(const scale_params &params)
{
	if (params.dst_width <= 0 || params.dst_height <= 0)
		return 0;
	// Widened before multiplying so that large sizes do not overflow. 640 × 480 is 307200 pixels:
	// 460800 bytes for NV12 or I420, 614400 for YUY2.
	const int64_t pixels = static_cast<int64_t>(params.dst_width) * params.dst_height;
	return params.conversion == SCALE_TO_YUY2 ? pixels * 2 : pixels * 3 / 2;
}
