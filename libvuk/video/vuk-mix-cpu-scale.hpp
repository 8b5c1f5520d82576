// The scale step of a mix on the CPU, for renderers that shade on the CPU: the taps and weights
// of the GPU's scale effects, summed in linear light down the columns, then along the rows.
#pragma once

#include "vuk-mix-scale.hpp"
#include "vuk-mix-srgb-tables.hpp"

#include <cstdint>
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

// Scales sRGB encoded BGRA pictures of one size to another, an output row at a time in rising
// order within a picture. One scaler serves one thread.
class mix_cpu_scaler {
      public:
	// `tables` outlives the scaler.
	EXPORT mix_cpu_scaler(const mix_srgb_tables &tables, mix_scale_filter filter, uint32_t from_width,
			      uint32_t from_height, uint32_t to_width, uint32_t to_height);

	// The picture the next rows come from; forgets the rows decoded from the one before.
	EXPORT void begin(const uint8_t *bgra, uint32_t linesize);
	// Output row `y` into `bgra` (to_width pixels, sRGB encoded, alpha opaque).
	EXPORT void scale_row(uint32_t y, uint8_t *bgra);

      private:
	const float *linear_row(uint32_t row);

	const mix_srgb_tables &tables;
	uint32_t from_width, to_width;
	mix_scale_axis columns, rows;
	const uint8_t *picture = nullptr;
	uint32_t linesize = 0;
	// Source rows in linear light (B, G, R and an unused float a pixel, the picture's order), in a
	// ring as deep as the rows' span.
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
