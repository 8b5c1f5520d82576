// The scale step of a mix on the CPU: per axis the taps the GPU's scale effects sample, in linear
// light through tables, columns first so that the long sums run along whole rows. The row steps are
// built for 256-bit vectors and for the baseline, chosen at load, with every helper inlined into
// each; both make the same float operations, so both give the same bytes.
#include "vuk-mix-cpu-scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

struct tap {
	int64_t index;
	double weight;
};

// Catmull-Rom weights (a = -0.5) of the four taps around a point at `x` past the second.
std::array<double, 4> bicubic_weights(double x)
{
	const double a = -0.5;
	const double d0 = 1.0 + x, d1 = x, d2 = 1.0 - x, d3 = 2.0 - x;
	return {((a * d0 - 5.0 * a) * d0 + 8.0 * a) * d0 - 4.0 * a, ((a + 2.0) * d1 - (a + 3.0)) * d1 * d1 + 1.0,
		((a + 2.0) * d2 - (a + 3.0)) * d2 * d2 + 1.0, ((a * d3 - 5.0 * a) * d3 + 8.0 * a) * d3 - 4.0 * a};
}

double lanczos_weight(double x)
{
	const double ax = std::fabs(x);
	if (ax < 0.00001)
		return 1.0;
	if (ax >= 3.0)
		return 0.0;
	const double px = M_PI * x;
	return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

void add_linear_fetch(std::vector<tap> &taps, double position, double share)
{
	const double first = std::floor(position);
	const double fraction = position - first;
	taps.push_back({int64_t(first), share * (1.0 - fraction)});
	taps.push_back({int64_t(first) + 1, share * fraction});
}

// The taps of one output pixel before clamping, as the effect's pixel shader places them:
// texture coordinate (o + 0.5) / to, texel position that times `from` less a half.
std::vector<tap> pixel_taps(mix_scale_filter filter, uint32_t from, uint32_t to, uint32_t out)
{
	const double scale = double(from) / double(to);
	const double position = (out + 0.5) * scale - 0.5;
	const double first = std::floor(position);
	const double fraction = position - first;
	std::vector<tap> taps;
	switch (filter) {
	case mix_scale_filter::bilinear:
		add_linear_fetch(taps, position, 1.0);
		break;
	case mix_scale_filter::bilinear_lowres: {
		// Four fetches a quarter pixel's footprint around the point: two on each axis.
		const double quarter = 0.25 * scale;
		add_linear_fetch(taps, position - quarter, 0.5);
		add_linear_fetch(taps, position + quarter, 0.5);
		break;
	}
	case mix_scale_filter::bicubic: {
		const std::array<double, 4> weights = bicubic_weights(fraction);
		for (int i = 0; i < 4; i++)
			taps.push_back({int64_t(first) - 1 + i, weights[i]});
		break;
	}
	case mix_scale_filter::lanczos: {
		// The 6x6 weights are normalised by their sum, which is the product of the axes' sums.
		double sum = 0.0;
		for (int i = -2; i <= 3; i++) {
			taps.push_back({int64_t(first) + i, lanczos_weight(i - fraction)});
			sum += taps.back().weight;
		}
		for (tap &t : taps)
			t.weight /= sum;
		break;
	}
	case mix_scale_filter::area: {
		// The texels under the pixel, each by the share of it the pixel covers, at most 16.
		const double low = out * scale;
		const double high = low + scale;
		double sum = 0.0;
		double texel = std::floor(low);
		for (int i = 0; i < 16 && texel < high; i++, texel += 1.0) {
			taps.push_back({int64_t(texel), std::min(texel + 1.0, high) - std::max(texel, low)});
			sum += taps.back().weight;
		}
		for (tap &t : taps)
			t.weight /= sum;
		break;
	}
	}
	return taps;
}

// A pixel's four linear values as one vector: the sums over taps stay in one register, where plain
// arrays are summed through memory a value at a time.
using linear_pixel = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline linear_pixel load_pixel(const float *values)
{
	linear_pixel pixel;
	std::memcpy(&pixel, values, sizeof(pixel));
	return pixel;
}

[[gnu::always_inline]] inline void store_pixel(float *values, linear_pixel pixel)
{
	std::memcpy(values, &pixel, sizeof(pixel));
}

// One row of pixels filtered along; with the tap count known (not 0) the sums unroll.
template <uint32_t fixed_taps>
[[gnu::always_inline]] inline void filter_row(const mix_scale_axis &axis, const float *__restrict row, uint32_t count,
					      float *__restrict out)
{
	const uint32_t taps = fixed_taps ? fixed_taps : axis.taps;
	const uint32_t *index = axis.index.data();
	const float *weight = axis.weight.data();
	for (uint32_t x = 0; x < count; x++, index += taps, weight += taps) {
		linear_pixel sum = load_pixel(row + size_t(index[0]) * 4) * weight[0];
		// Unrolled: -O2 leaves a loop of a known short count rolled.
#pragma GCC unroll 8
		for (uint32_t k = 1; k < taps; k++)
			sum += load_pixel(row + size_t(index[k]) * 4) * weight[k];
		store_pixel(out + size_t(x) * 4, sum);
	}
}

// The rows a row's taps read, summed down the columns in one pass over them all; with the tap count
// known the rows and their weights stay in registers.
template <uint32_t taps>
[[gnu::always_inline]] inline void sum_rows(const float *const *tap_rows, const float *tap_weights, uint32_t count,
					    float *__restrict out)
{
	const float *rows[taps];
	linear_pixel weights[taps];
	for (uint32_t k = 0; k < taps; k++) {
		rows[k] = tap_rows[k];
		weights[k] = linear_pixel{} + tap_weights[k];
	}
	for (size_t i = 0; i < size_t(count) * 4; i += 4) {
		linear_pixel sum = load_pixel(rows[0] + i) * weights[0];
#pragma GCC unroll 8
		for (uint32_t k = 1; k < taps; k++)
			sum += load_pixel(rows[k] + i) * weights[k];
		store_pixel(out + i, sum);
	}
}

// Any other count (area sums of large shrinks): row by row.
[[gnu::always_inline]] inline void sum_many_rows(const float *const *rows, const float *weights, uint32_t taps,
						 uint32_t count, float *out)
{
	const size_t values = size_t(count) * 4;
	std::fill_n(out, values, 0.0f);
	for (uint32_t k = 0; k < taps; k++)
		for (size_t i = 0; i < values; i += 4)
			store_pixel(out + i, load_pixel(out + i) + load_pixel(rows[k] + i) * weights[k]);
}

[[gnu::always_inline]] inline void filter_down_columns(const float *const *rows, const float *weight, uint32_t taps,
						       uint32_t count, float *out)
{
	switch (taps) {
	case 2:
		return sum_rows<2>(rows, weight, count, out);
	case 3:
		return sum_rows<3>(rows, weight, count, out);
	case 4:
		return sum_rows<4>(rows, weight, count, out);
	case 6:
		return sum_rows<6>(rows, weight, count, out);
	default:
		return sum_many_rows(rows, weight, taps, count, out);
	}
}

[[gnu::always_inline]] inline void filter_along_rows(const mix_scale_axis &axis, const float *row, uint32_t count,
						     float *out)
{
	switch (axis.taps) {
	case 2:
		return filter_row<2>(axis, row, count, out);
	case 3:
		return filter_row<3>(axis, row, count, out);
	case 4:
		return filter_row<4>(axis, row, count, out);
	case 6:
		return filter_row<6>(axis, row, count, out);
	default:
		// Area sums of large shrinks.
		return filter_row<0>(axis, row, count, out);
	}
}

} // namespace

mix_scale_axis mix_scale_axis_taps(mix_scale_filter filter, uint32_t from, uint32_t to)
{
	std::vector<std::vector<tap>> pixels(to);
	mix_scale_axis axis;
	for (uint32_t out = 0; out < to; out++) {
		// Clamped as the samplers clamp, and taps on one texel merged.
		std::vector<tap> merged;
		for (tap t : pixel_taps(filter, from, to, out)) {
			t.index = std::clamp<int64_t>(t.index, 0, int64_t(from) - 1);
			if (!merged.empty() && merged.back().index == t.index)
				merged.back().weight += t.weight;
			else
				merged.push_back(t);
		}
		const auto [lowest, highest] = std::minmax_element(
			merged.begin(), merged.end(), [](const tap &a, const tap &b) { return a.index < b.index; });
		axis.span = std::max(axis.span, uint32_t(highest->index - lowest->index + 1));
		axis.taps = std::max(axis.taps, uint32_t(merged.size()));
		pixels[out] = std::move(merged);
	}
	axis.index.assign(size_t(to) * axis.taps, 0);
	axis.weight.assign(size_t(to) * axis.taps, 0.0f);
	for (uint32_t out = 0; out < to; out++)
		for (uint32_t k = 0; k < axis.taps; k++) {
			const tap &t = k < pixels[out].size() ? pixels[out][k] : tap{pixels[out][0].index, 0.0};
			axis.index[size_t(out) * axis.taps + k] = uint32_t(t.index);
			axis.weight[size_t(out) * axis.taps + k] = float(t.weight);
		}
	return axis;
}

mix_cpu_scaler::mix_cpu_scaler(const mix_srgb_tables &tables, mix_scale_filter filter, uint32_t from_width,
			       uint32_t from_height, uint32_t to_width, uint32_t to_height)
    : tables(tables), from_width(from_width), to_width(to_width),
      columns(mix_scale_axis_taps(filter, from_width, to_width)),
      rows(mix_scale_axis_taps(filter, from_height, to_height)), ring(size_t(rows.span) * from_width * 4),
      ring_rows(rows.span, -1), tap_rows(rows.taps), column_sums(size_t(from_width) * 4), across(size_t(to_width) * 4),
      encode_steps(size_t(to_width) * 4)
{
}

void mix_cpu_scaler::begin(const uint8_t *bgra, uint32_t picture_linesize)
{
	picture = bgra;
	linesize = picture_linesize;
	std::fill(ring_rows.begin(), ring_rows.end(), -1);
}

[[gnu::target_clones("avx2", "default")]] const float *mix_cpu_scaler::linear_row(uint32_t row)
{
	const size_t slot = row % rows.span;
	float *__restrict linear = ring.data() + slot * from_width * 4;
	if (ring_rows[slot] == row)
		return linear;
	ring_rows[slot] = row;
	const uint8_t *__restrict source = picture + size_t(row) * linesize;
	const float *__restrict to_linear = tables.to_linear.data();
	// Alpha is never read: a zero instead of a fourth lookup, and the pixel stored as one vector.
	const size_t values = size_t(from_width) * 4;
	for (size_t i = 0; i < values; i += 4)
		store_pixel(linear + i, linear_pixel{to_linear[source[i]], to_linear[source[i + 1]],
						     to_linear[source[i + 2]], 0.0f});
	return linear;
}

[[gnu::target_clones("avx2", "default")]] void mix_cpu_scaler::scale_row(uint32_t y, uint8_t *bgra)
{
	const uint32_t *row_index = &rows.index[size_t(y) * rows.taps];
	const float *row_weight = &rows.weight[size_t(y) * rows.taps];
	for (uint32_t k = 0; k < rows.taps; k++)
		tap_rows[k] = linear_row(row_index[k]);
	filter_down_columns(tap_rows.data(), row_weight, rows.taps, from_width, column_sums.data());
	filter_along_rows(columns, column_sums.data(), to_width, across.data());

	// Clamped and turned into table steps in one plain loop, looked up in the next.
	const size_t out_values = size_t(to_width) * 4;
	const float *__restrict filtered = across.data();
	int32_t *__restrict steps = encode_steps.data();
	for (size_t i = 0; i < out_values; i++)
		steps[i] = mix_srgb_root_step(filtered[i]);
	const uint8_t *__restrict to_code = tables.to_code_by_root.data();
	for (size_t i = 0; i < out_values; i += 4) {
		bgra[i] = to_code[steps[i]];
		bgra[i + 1] = to_code[steps[i + 1]];
		bgra[i + 2] = to_code[steps[i + 2]];
		bgra[i + 3] = 255;
	}
}
