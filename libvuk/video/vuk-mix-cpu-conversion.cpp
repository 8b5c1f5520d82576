// The colour conversion of a mix on the CPU, in float: the sums the GPU's conversion passes make,
// stored as an 8-bit target stores them (saturated, to the nearest code). The row conversions are
// built for 512-bit and 256-bit vectors and for the baseline, chosen at load or per row, with every
// helper inlined into each; all make the same float operations, so all give the same bytes.
#include "vuk-mix-cpu-conversion.hpp"

#include <cstring>
#include <vector>

namespace {

mix_code_row code_row(const float *row, bool red_first)
{
	// The GPU takes values over 255 and stores value times 255: the weights stay, the offset scales.
	return {red_first ? row[2] : row[0], row[1], red_first ? row[0] : row[2], row[3] * 255.0f};
}

// The pixel's channels as whole numbers from one load: the vectoriser takes a 32-bit lane per pixel
// where it leaves interleaved bytes alone.
[[gnu::always_inline]] inline uint32_t pixel_at(const uint8_t *bgra, uint32_t x)
{
	uint32_t pixel;
	std::memcpy(&pixel, bgra + size_t(x) * 4, sizeof(pixel));
	return pixel;
}

[[gnu::always_inline]] inline int32_t store(const mix_code_row &row, float red, float green, float blue)
{
	float code = row.red * red + row.green * green + row.blue * blue + row.offset;
	// Selects rather than std::clamp, which the vectoriser does not take.
	code = code > 0.0f ? code : 0.0f;
	code = code < 255.0f ? code : 255.0f;
	return static_cast<int32_t>(code + 0.5f);
}

// Codes of a row of pixels held as planes of channel values, side by side: packed into bytes a
// vector at a time, where codes a runtime step apart are stored one by one.
[[gnu::always_inline]] inline void store_row(const mix_code_row &row, const float *__restrict red,
					     const float *__restrict green, const float *__restrict blue,
					     uint32_t count, uint8_t *__restrict codes)
{
	for (uint32_t x = 0; x < count; x++)
		codes[x] = uint8_t(store(row, red[x], green[x], blue[x]));
}

thread_local std::vector<uint8_t> chroma_codes;

// Both chroma rows' codes, each `step` bytes apart. Cb and Cr interleaved in one plane are stored
// side by side first and then woven: the vectoriser takes both loops, not one of pairs.
[[gnu::always_inline]] inline void store_chroma_rows(const mix_code_matrix &matrix, const float *__restrict red,
						     const float *__restrict green, const float *__restrict blue,
						     uint32_t count, uint8_t *cb, uint8_t *cr, uint32_t step)
{
	if (step == 1) {
		store_row(matrix.cb, red, green, blue, count, cb);
		store_row(matrix.cr, red, green, blue, count, cr);
		return;
	}
	chroma_codes.resize(size_t(count) * 2);
	uint8_t *__restrict cb_codes = chroma_codes.data();
	uint8_t *__restrict cr_codes = cb_codes + count;
	store_row(matrix.cb, red, green, blue, count, cb_codes);
	store_row(matrix.cr, red, green, blue, count, cr_codes);
	if (step == 2 && cr == cb + 1) {
		uint8_t *__restrict pairs = cb;
		for (size_t x = 0; x < count; x++) {
			pairs[x * 2] = cb_codes[x];
			pairs[x * 2 + 1] = cr_codes[x];
		}
		return;
	}
	for (uint32_t x = 0; x < count; x++) {
		cb[size_t(x) * step] = cb_codes[x];
		cr[size_t(x) * step] = cr_codes[x];
	}
}

// Scratch planes of one row's channels, kept by each converting thread.
struct channel_planes {
	std::vector<float> values;
	float *red, *green, *blue;
	void reserve(uint32_t count)
	{
		values.resize(size_t(count) * 3);
		red = values.data();
		green = red + count;
		blue = green + count;
	}
};

thread_local channel_planes row_channels, odd_channels, chroma_channels;

// Four pixels as whole numbers, and their channels' values.
using code_lanes = uint32_t __attribute__((vector_size(16)));
using sum_lanes = int32_t __attribute__((vector_size(16)));
using value_lanes = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline code_lanes lanes_at(const uint8_t *bgra, uint32_t x)
{
	code_lanes pixels;
	std::memcpy(&pixels, bgra + size_t(x) * 4, sizeof(pixels));
	return pixels;
}

// The sums of two rows' pixels per channel into the planes from `x`, `count` of them.
[[gnu::always_inline]] inline void add_rows(code_lanes upper, code_lanes lower, channel_planes &planes, uint32_t x,
					    uint32_t count = 4)
{
	const code_lanes bytes = code_lanes{} + 0xff;
	// Sums below 511: as signed numbers, which every vector unit turns into floats.
	const auto values = [&](int shift) {
		return __builtin_convertvector(sum_lanes(((upper >> shift) & bytes) + ((lower >> shift) & bytes)),
					       value_lanes);
	};
	const value_lanes blue = values(0), green = values(8), red = values(16);
	std::memcpy(planes.blue + x, &blue, count * sizeof(float));
	std::memcpy(planes.green + x, &green, count * sizeof(float));
	std::memcpy(planes.red + x, &red, count * sizeof(float));
}

[[gnu::always_inline]] inline void split_channels(const uint8_t *__restrict bgra, uint32_t width,
						  channel_planes &planes)
{
	float *__restrict red = planes.red, *__restrict green = planes.green, *__restrict blue = planes.blue;
	for (uint32_t x = 0; x < width; x++) {
		const uint32_t pixel = pixel_at(bgra, x);
		blue[x] = float(int32_t(pixel & 0xff));
		green[x] = float(int32_t((pixel >> 8) & 0xff));
		red[x] = float(int32_t((pixel >> 16) & 0xff));
	}
}

// Sixteen pixels a step for processors with 512-bit vectors: the same float operations in the
// same order, so the same codes.
using wide_pixels = uint32_t __attribute__((vector_size(64)));
using wide_sums = int32_t __attribute__((vector_size(64)));
using wide_values = float __attribute__((vector_size(64)));
using wide_codes = uint8_t __attribute__((vector_size(16)));
using wide_code_pairs = uint16_t __attribute__((vector_size(32)));

bool has_wide_lanes()
{
	static const bool wide =
		(__builtin_cpu_init(), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"));
	return wide;
}

struct wide_channels {
	wide_values red, green, blue;
};

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline wide_channels wide_channels_at(const uint8_t *bgra,
											      uint32_t x)
{
	wide_pixels pixels;
	std::memcpy(&pixels, bgra + size_t(x) * 4, sizeof(pixels));
	const wide_pixels bytes = wide_pixels{} + 0xff;
	return {__builtin_convertvector(wide_sums((pixels >> 16) & bytes), wide_values),
		__builtin_convertvector(wide_sums((pixels >> 8) & bytes), wide_values),
		__builtin_convertvector(wide_sums(pixels & bytes), wide_values)};
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline wide_sums wide_store(const mix_code_row &row,
										    const wide_channels &channels)
{
	wide_values code = row.red * channels.red + row.green * channels.green + row.blue * channels.blue + row.offset;
	code = code > 0.0f ? code : 0.0f;
	code = code < 255.0f ? code : 255.0f;
	return __builtin_convertvector(code + 0.5f, wide_sums);
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void store_codes(uint8_t *codes, wide_sums values)
{
	const wide_codes bytes = __builtin_convertvector(values, wide_codes);
	std::memcpy(codes, &bytes, sizeof(bytes));
}

[[gnu::target("avx512f,avx512bw")]] void convert_luma_row_wide(const uint8_t *bgra, uint32_t width,
							       const mix_code_row &row, uint8_t *luma)
{
	uint32_t x = 0;
	for (; x + 16 <= width; x += 16)
		store_codes(luma + x, wide_store(row, wide_channels_at(bgra, x)));
	for (; x < width; x++) {
		const uint32_t pixel = pixel_at(bgra, x);
		luma[x] = uint8_t(
			store(row, float((pixel >> 16) & 0xff), float((pixel >> 8) & 0xff), float(pixel & 0xff)));
	}
}

// Both chroma codes of 16 pixels at `x`: into Cb and Cr planes, or interleaved into one.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void store_chroma_codes(const mix_code_matrix &matrix,
										       const wide_channels &channels,
										       uint32_t x, uint8_t *cb,
										       uint8_t *cr, bool interleaved)
{
	const wide_sums cb_codes = wide_store(matrix.cb, channels), cr_codes = wide_store(matrix.cr, channels);
	if (interleaved) {
		const wide_code_pairs pairs = __builtin_convertvector(cb_codes | (cr_codes << 8), wide_code_pairs);
		std::memcpy(cb + size_t(x) * 2, &pairs, sizeof(pairs));
		return;
	}
	store_codes(cb + x, cb_codes);
	store_codes(cr + x, cr_codes);
}

[[gnu::target("avx512f,avx512bw")]] void convert_chroma_row_444_wide(const uint8_t *bgra, uint32_t width,
								     const mix_code_matrix &matrix, uint8_t *cb,
								     uint8_t *cr)
{
	uint32_t x = 0;
	for (; x + 16 <= width; x += 16)
		store_chroma_codes(matrix, wide_channels_at(bgra, x), x, cb, cr, false);
	for (; x < width; x++) {
		const uint32_t pixel = pixel_at(bgra, x);
		const float red = float((pixel >> 16) & 0xff), green = float((pixel >> 8) & 0xff),
			    blue = float(pixel & 0xff);
		cb[x] = uint8_t(store(matrix.cb, red, green, blue));
		cr[x] = uint8_t(store(matrix.cr, red, green, blue));
	}
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline wide_sums both_rows(const wide_pixels (&pixels)[2],
										   int shift)
{
	const wide_pixels bytes = wide_pixels{} + 0xff;
	return wide_sums(((pixels[0] >> shift) & bytes) + ((pixels[1] >> shift) & bytes));
}

// One channel of 4:2:0 chroma from the pixels of two rows before, at and after each sample's
// column: whole numbers, so sums in integers are the float sums exactly.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline wide_values
filtered_channel(const wide_pixels (&before)[2], const wide_pixels (&at)[2], const wide_pixels (&after)[2], int shift)
{
	const wide_sums sum = both_rows(before, shift) + 2 * both_rows(at, shift) + both_rows(after, shift);
	return __builtin_convertvector(sum, wide_values) * 0.125f;
}

[[gnu::target("avx512f,avx512bw")]] void convert_chroma_row_420_wide(const uint8_t *top, const uint8_t *bottom,
								     uint32_t chroma_width,
								     const mix_code_matrix &matrix, uint8_t *cb,
								     uint8_t *cr, bool interleaved)
{
	const uint8_t *rows[2] = {top, bottom};
	// Column 2x - 1 of the first sample is its own column.
	wide_pixels before_first[2];
	for (int row = 0; row < 2; row++)
		before_first[row] = wide_pixels{} + pixel_at(rows[row], 0);
	uint32_t x = 0;
	for (; x + 16 <= chroma_width; x += 16) {
		wide_pixels before[2], at[2], after[2];
		for (int row = 0; row < 2; row++) {
			wide_pixels low, high;
			std::memcpy(&low, rows[row] + size_t(x) * 8, sizeof(low));
			std::memcpy(&high, rows[row] + size_t(x) * 8 + 64, sizeof(high));
			at[row] = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26,
							  28, 30);
			after[row] = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25,
							     27, 29, 31);
			before[row] = __builtin_shufflevector(before_first[row], after[row], 15, 16, 17, 18, 19, 20, 21,
							      22, 23, 24, 25, 26, 27, 28, 29, 30);
			before_first[row] = after[row];
		}
		const wide_channels channels = {filtered_channel(before, at, after, 16),
						filtered_channel(before, at, after, 8),
						filtered_channel(before, at, after, 0)};
		store_chroma_codes(matrix, channels, x, cb, cr, interleaved);
	}
	const uint32_t step = interleaved ? 2 : 1;
	for (; x < chroma_width; x++) {
		float values[3];
		for (int channel = 0; channel < 3; channel++) {
			const int shift = 16 - channel * 8;
			const auto sum = [&](uint32_t column) {
				return int32_t((pixel_at(top, column) >> shift) & 0xff) +
				       int32_t((pixel_at(bottom, column) >> shift) & 0xff);
			};
			values[channel] = float(sum(x ? x * 2 - 1 : 0) + 2 * sum(x * 2) + sum(x * 2 + 1)) * 0.125f;
		}
		cb[size_t(x) * step] = uint8_t(store(matrix.cb, values[0], values[1], values[2]));
		cr[size_t(x) * step] = uint8_t(store(matrix.cr, values[0], values[1], values[2]));
	}
}

} // namespace

mix_code_matrix mix_code_matrix_from(const float color_matrix[16], gs_color_format picture_format)
{
	const bool red_first = picture_format == GS_RGBA;
	return {code_row(color_matrix, red_first), code_row(color_matrix + 4, red_first),
		code_row(color_matrix + 8, red_first)};
}

[[gnu::target_clones("avx2", "default")]] void mix_convert_luma_row(const uint8_t *bgra, uint32_t width,
								    const mix_code_row &row, uint8_t *luma)
{
	if (has_wide_lanes())
		return convert_luma_row_wide(bgra, width, row, luma);
	channel_planes &planes = row_channels;
	planes.reserve(width);
	split_channels(bgra, width, planes);
	store_row(row, planes.red, planes.green, planes.blue, width, luma);
}

[[gnu::target_clones("avx2", "default")]] void
mix_convert_chroma_row_420(const uint8_t *__restrict top, const uint8_t *__restrict bottom, uint32_t chroma_width,
			   const mix_code_matrix &matrix, uint8_t *__restrict cb, uint8_t *__restrict cr, uint32_t step)
{
	if (has_wide_lanes() && (step == 1 || (step == 2 && cr == cb + 1)))
		return convert_chroma_row_420_wide(top, bottom, chroma_width, matrix, cb, cr, step == 2);
	// Both rows summed per pixel first, even and odd columns apart, so that the filter after reads
	// each in rising order.
	channel_planes &even = row_channels, &odd = odd_channels;
	even.reserve(chroma_width);
	odd.reserve(chroma_width);
	uint32_t column = 0;
	for (; column + 4 <= chroma_width; column += 4) {
		const code_lanes upper_low = lanes_at(top, column * 2), upper_high = lanes_at(top, column * 2 + 4);
		const code_lanes lower_low = lanes_at(bottom, column * 2),
				 lower_high = lanes_at(bottom, column * 2 + 4);
		add_rows(__builtin_shufflevector(upper_low, upper_high, 0, 2, 4, 6),
			 __builtin_shufflevector(lower_low, lower_high, 0, 2, 4, 6), even, column);
		add_rows(__builtin_shufflevector(upper_low, upper_high, 1, 3, 5, 7),
			 __builtin_shufflevector(lower_low, lower_high, 1, 3, 5, 7), odd, column);
	}
	for (; column < chroma_width; column++) {
		add_rows(code_lanes{} + pixel_at(top, column * 2), code_lanes{} + pixel_at(bottom, column * 2), even,
			 column, 1);
		add_rows(code_lanes{} + pixel_at(top, column * 2 + 1), code_lanes{} + pixel_at(bottom, column * 2 + 1),
			 odd, column, 1);
	}
	// Columns 2x - 1 (the edge's own at 0), 2x and 2x + 1 by a quarter, a half and a quarter, both
	// rows by half.
	channel_planes &chroma = chroma_channels;
	chroma.reserve(chroma_width);
	const float *evens[3] = {even.red, even.green, even.blue};
	const float *odds[3] = {odd.red, odd.green, odd.blue};
	float *to[3] = {chroma.red, chroma.green, chroma.blue};
	for (int c = 0; c < 3; c++) {
		const float *__restrict at = evens[c];
		const float *__restrict after = odds[c];
		float *__restrict target = to[c];
		target[0] = (at[0] * 3.0f + after[0]) * 0.125f;
		for (uint32_t x = 1; x < chroma_width; x++)
			target[x] = (after[x - 1] + 2.0f * at[x] + after[x]) * 0.125f;
	}
	store_chroma_rows(matrix, chroma.red, chroma.green, chroma.blue, chroma_width, cb, cr, step);
}

[[gnu::target_clones("avx2", "default")]] void
mix_convert_chroma_row_444(const uint8_t *bgra, uint32_t width, const mix_code_matrix &matrix, uint8_t *cb, uint8_t *cr)
{
	if (has_wide_lanes())
		return convert_chroma_row_444_wide(bgra, width, matrix, cb, cr);
	channel_planes &planes = row_channels;
	planes.reserve(width);
	split_channels(bgra, width, planes);
	store_chroma_rows(matrix, planes.red, planes.green, planes.blue, width, cb, cr, 1);
}
