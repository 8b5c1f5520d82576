// What the CPU scale's builds for each instruction set share: one output row's job, the table of a
// build's row steps, and the sums down the columns, which every build makes the same way.
#pragma once

#include "vuk-mix-cpu-scale.hpp"

#include <algorithm>
#include <cstring>

// What one output row's sums read and write.
struct mix_scale_row_job {
	const float *const *tap_rows;
	const float *tap_weights;
	uint32_t taps;
	size_t row_values;
	const mix_scale_axis *columns;
	// Builds that keep a pixel's colours together: the columns' weights per vector of output
	// pixels, and per step of the sums along a row whether its pixels' four taps are each four
	// pixels in a row.
	const float *lane_weights;
	const uint8_t *runs_of_four;
	// Builds that keep each colour in a plane of its own.
	const mix_scale_windows *windows;
	float *column_sums, *across;
	int32_t *encode_steps;
	const uint8_t *to_code;
	// Null where the encode table's runs rise otherwise than by one, at most twice.
	const mix_scale_code_runs *code_runs;
};

struct mix_scale_row_steps {
	// Whether a decoded row holds each colour in a plane of its own, or a pixel's colours together.
	bool planes;
	// Output pixels a vector of the sums along a row holds, where a pixel's colours stay together.
	uint32_t lane_pixels;
	// Floats of a decoded row `width` pixels wide.
	size_t (*row_values)(uint32_t width);
	void (*decode_row)(const uint8_t *source, const mix_scale_decode_bytes &bytes, const float *to_linear,
			   uint32_t width, float *linear);
	void (*filter_and_encode)(const mix_scale_row_job &job, uint8_t *bgra);
};

// The 512-bit build with byte permutes (vuk-mix-cpu-scale-planes.cpp).
extern const mix_scale_row_steps mix_scale_planes_vbmi_steps;

// One pixel's four linear values, two and four pixels' side by side (or 4, 8 and 16 values of one
// plane): the sums over taps stay in registers, where plain arrays are summed through memory a
// value at a time.
using linear_pixel = float __attribute__((vector_size(16)));
using linear_pair = float __attribute__((vector_size(32)));
using linear_quad = float __attribute__((vector_size(64)));
// Wide vectors pass by value only between helpers inlined into their callers, where no calling
// convention applies.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class vector> [[gnu::always_inline]] inline vector mix_scale_load(const float *values)
{
	vector lanes;
	std::memcpy(&lanes, values, sizeof(lanes));
	return lanes;
}

template <class vector> [[gnu::always_inline]] inline void mix_scale_store(float *values, const vector &lanes)
{
	std::memcpy(values, &lanes, sizeof(lanes));
}

// The rows a row's taps read, summed down the columns in one pass over them all, a vector a step
// (`values` is a multiple of its size); with the tap count known the rows and their weights stay
// in registers.
template <class vector, uint32_t taps>
[[gnu::always_inline]] inline void mix_scale_sum_rows(const float *const *tap_rows, const float *tap_weights,
						      size_t values, float *__restrict out)
{
	constexpr size_t lanes = sizeof(vector) / sizeof(float);
	const float *rows[taps];
	vector weights[taps];
	for (uint32_t k = 0; k < taps; k++) {
		rows[k] = tap_rows[k];
		weights[k] = vector{} + tap_weights[k];
	}
	for (size_t i = 0; i < values; i += lanes) {
		vector sum = mix_scale_load<vector>(rows[0] + i) * weights[0];
#pragma GCC unroll 8
		for (uint32_t k = 1; k < taps; k++)
			sum += mix_scale_load<vector>(rows[k] + i) * weights[k];
		mix_scale_store(out + i, sum);
	}
}

// Any other count (area sums of large shrinks): row by row.
template <class vector>
[[gnu::always_inline]] inline void mix_scale_sum_many_rows(const float *const *rows, const float *weights,
							   uint32_t taps, size_t values, float *out)
{
	constexpr size_t lanes = sizeof(vector) / sizeof(float);
	std::fill_n(out, values, 0.0f);
	for (uint32_t k = 0; k < taps; k++) {
		const vector weight = vector{} + weights[k];
		for (size_t i = 0; i < values; i += lanes)
			mix_scale_store(out + i,
					mix_scale_load<vector>(out + i) + mix_scale_load<vector>(rows[k] + i) * weight);
	}
}

template <class vector>
[[gnu::always_inline]] inline void mix_scale_filter_down_columns(const float *const *rows, const float *weight,
								 uint32_t taps, size_t values, float *out)
{
	switch (taps) {
	case 2:
		return mix_scale_sum_rows<vector, 2>(rows, weight, values, out);
	case 3:
		return mix_scale_sum_rows<vector, 3>(rows, weight, values, out);
	case 4:
		return mix_scale_sum_rows<vector, 4>(rows, weight, values, out);
	case 6:
		return mix_scale_sum_rows<vector, 6>(rows, weight, values, out);
	default:
		return mix_scale_sum_many_rows<vector>(rows, weight, taps, values, out);
	}
}
