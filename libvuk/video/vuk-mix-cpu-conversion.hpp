// The colour conversion of a mix on the CPU: sRGB encoded BGRA rows into 8-bit Y, Cb and Cr codes
// with the rows of the mix's colour matrix, sampled where the GPU's conversion passes sample.
#pragma once

#include "vuk-defs.h"
#include "graphics/graphics.h"

#include <cstdint>

// One matrix row for codes: code = r * red + g * green + b * blue + offset, from bytes to bytes.
struct mix_code_row {
	float red, green, blue, offset;
};

// The Cb, Y, Cr rows of a mix's colour matrix (16 floats, Cb row first) for 8-bit codes of pixels
// kept in `picture_format` (GS_BGRA or GS_RGBA). The rows read a pixel's first byte as blue, so for
// red-first pixels the red and blue weights trade places.
struct mix_code_matrix {
	mix_code_row cb, y, cr;
};
EXPORT mix_code_matrix mix_code_matrix_from(const float color_matrix[16], gs_color_format picture_format);

// A row of luma codes, one a pixel.
EXPORT void mix_convert_luma_row(const uint8_t *bgra, uint32_t width, const mix_code_row &row, uint8_t *luma);

// A row of 4:2:0 chroma from two picture rows: each sample sits on the left of its two columns,
// between its two rows, as the GPU's two linear fetches weigh them. Cb goes to `cb`, Cr to `cr`,
// each `step` bytes apart (2 for interleaved planes).
EXPORT void mix_convert_chroma_row_420(const uint8_t *top, const uint8_t *bottom, uint32_t chroma_width,
				       const mix_code_matrix &matrix, uint8_t *cb, uint8_t *cr, uint32_t step);

// A row of 4:4:4 chroma, one sample a pixel.
EXPORT void mix_convert_chroma_row_444(const uint8_t *bgra, uint32_t width, const mix_code_matrix &matrix, uint8_t *cb,
				       uint8_t *cr);
