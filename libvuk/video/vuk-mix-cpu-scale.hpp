// The scale step of a mix on the CPU, for renderers that shade on the CPU: the taps and weights
// of the GPU's scale effects, summed in linear light down the columns, then along the rows.
#pragma once

#include "vuk-mix-scale.hpp"
#include "vuk-mix-srgb-tables.hpp"

#include <cstdint>
#include <optional>
#include <vector>

// The source pixels one output pixel of one axis sums, with their weights.
struct mix_scale_axis {
	// Taps a pixel; a pixel with fewer pads with zero weights on its first index.
	uint32_t taps = 0;
	// The rows (or columns) from the lowest to the highest any output pixel reads, at most.
	uint32_t span = 0;
	std::vector<uint32_t> index;
	std::vector<float> weight;
};

// The taps of `filter` from `from` pixels to `to` along one axis, the sample points where the GPU's
// effect puts them, clamped to the picture's edges.
EXPORT mix_scale_axis mix_scale_axis_taps(mix_scale_filter filter, uint32_t from, uint32_t to);

// The row steps of one instruction set (vuk-mix-cpu-scale.cpp).
struct mix_scale_row_steps;

// The widest instruction set a scaler may use, where the processor has it: each gives the same bytes.
enum class mix_scale_vectors {
	baseline,
	avx2,
	// AVX-512 with byte permutes (VBMI).
	avx512,
};

// The decode table's floats as four tables of their bytes, for processors that look up bytes 64
// at a time.
struct mix_scale_decode_bytes {
	uint8_t planes[4][256];
};

// The encode table in runs of 16 steps, for the same processors: the code at each run's start and
// the offsets within the run where it rises by one (16 where it does not).
struct mix_scale_code_runs {
	uint8_t start[256], first_rise[256], second_rise[256];
};

// The columns' taps in groups of 16 output pixels, for builds that keep each colour of a row in a
// plane of its own: each group's first column, whether all its taps lie within 32 columns from
// there, and per tap each pixel's column past the first and its weight (pixels past the row's end
// weigh nothing).
struct mix_scale_windows {
	static constexpr uint32_t pixels = 16, span = 32;
	std::vector<uint32_t> first;
	std::vector<uint8_t> narrow;
	std::vector<int32_t> offsets;
	std::vector<float> weights;
};

// Scales sRGB encoded BGRA pictures of one size to another, an output row at a time in rising
// order within a picture. One scaler serves one thread.
class mix_cpu_scaler {
      public:
	// `tables` outlives the scaler.
	EXPORT mix_cpu_scaler(const mix_srgb_tables &tables, mix_scale_filter filter, uint32_t from_width,
			      uint32_t from_height, uint32_t to_width, uint32_t to_height,
			      mix_scale_vectors widest = mix_scale_vectors::avx512);

	// The picture the next rows come from; forgets the rows decoded from the one before.
	EXPORT void begin(const uint8_t *bgra, uint32_t linesize);
	// Output row `y` into `bgra` (to_width pixels, sRGB encoded, alpha opaque).
	EXPORT void scale_row(uint32_t y, uint8_t *bgra);

      private:
	const float *linear_row(uint32_t row);

	const mix_srgb_tables &tables;
	const mix_scale_row_steps &steps;
	uint32_t from_width;
	// Floats of a decoded row, padded so that whole vectors run over it: B, G, R and a zero a
	// pixel, or three planes of B, G and R.
	size_t row_values;
	mix_scale_axis columns, rows;
	// The columns' weights for as many output pixels as a vector of the sums holds, each weight
	// four times: one vector a tap.
	std::vector<float> lane_weights;
	// Per vector of them, whether each pixel's four taps are four pixels in a row.
	std::vector<uint8_t> runs_of_four;
	mix_scale_windows windows;
	mix_scale_decode_bytes decode_bytes;
	std::optional<mix_scale_code_runs> code_runs;
	const uint8_t *picture = nullptr;
	uint32_t linesize = 0;
	// Source rows in linear light, in a ring as deep as the rows' span.
	std::vector<float> ring;
	std::vector<int64_t> ring_rows;
	// The decoded rows the output row's taps read.
	std::vector<const float *> tap_rows;
	// One output row summed down the columns, at the source's width; then along, at the output's,
	// and as steps of the encoding table.
	std::vector<float> column_sums;
	std::vector<float> across;
	std::vector<int32_t> encode_steps;
};
