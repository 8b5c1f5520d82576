// The colour conversion of a mix on the CPU, in float: the sums the GPU's conversion passes make,
// stored as an 8-bit target stores them (saturated, to the nearest code).
#include "vuk-mix-cpu-conversion.hpp"

#include <algorithm>

namespace {

mix_code_row code_row(const float *row)
{
	// The GPU takes values over 255 and stores value times 255: the weights stay, the offset scales.
	return {row[0], row[1], row[2], row[3] * 255.0f};
}

inline uint8_t store(const mix_code_row &row, float red, float green, float blue)
{
	const float code = row.red * red + row.green * green + row.blue * blue + row.offset;
	return static_cast<uint8_t>(std::clamp(code, 0.0f, 255.0f) + 0.5f);
}

} // namespace

mix_code_matrix mix_code_matrix_from(const float color_matrix[16])
{
	return {code_row(color_matrix), code_row(color_matrix + 4), code_row(color_matrix + 8)};
}

void mix_convert_luma_row(const uint8_t *__restrict bgra, uint32_t width, const mix_code_row &row,
			  uint8_t *__restrict luma)
{
	const mix_code_row r = row;
	for (uint32_t x = 0; x < width; x++)
		luma[x] = store(r, bgra[x * 4 + 2], bgra[x * 4 + 1], bgra[x * 4]);
}

void mix_convert_chroma_row_420(const uint8_t *__restrict top, const uint8_t *__restrict bottom, uint32_t chroma_width,
				const mix_code_matrix &matrix, uint8_t *__restrict cb, uint8_t *__restrict cr,
				uint32_t step)
{
	const mix_code_row cb_row = matrix.cb, cr_row = matrix.cr;
	for (uint32_t x = 0; x < chroma_width; x++) {
		// Columns 2x - 1 (the edge's own at 0), 2x and 2x + 1 by a quarter, a half and a quarter,
		// both rows by half.
		const uint32_t left = x ? x * 2 - 1 : 0;
		const uint32_t middle = x * 2, right = x * 2 + 1;
		float sums[3];
		for (int channel = 0; channel < 3; channel++) {
			const int byte = 2 - channel;
			sums[channel] = (float(top[left * 4 + byte]) + float(bottom[left * 4 + byte]) +
					 2.0f * (float(top[middle * 4 + byte]) + float(bottom[middle * 4 + byte])) +
					 float(top[right * 4 + byte]) + float(bottom[right * 4 + byte])) *
					0.125f;
		}
		cb[x * step] = store(cb_row, sums[0], sums[1], sums[2]);
		cr[x * step] = store(cr_row, sums[0], sums[1], sums[2]);
	}
}

void mix_convert_chroma_row_444(const uint8_t *__restrict bgra, uint32_t width, const mix_code_matrix &matrix,
				uint8_t *__restrict cb, uint8_t *__restrict cr)
{
	mix_convert_luma_row(bgra, width, matrix.cb, cb);
	mix_convert_luma_row(bgra, width, matrix.cr, cr);
}
