// The scale step of a mix on the CPU: per axis the taps the GPU's scale effects sample, in linear
// light through tables, columns first so that the long sums run along whole rows. The row steps are
// built for 512-bit vectors with byte permutes (vuk-mix-cpu-scale-planes.cpp), for 256-bit vectors
// and for the baseline, chosen once per scaler, with every helper inlined into each; all make the
// same float operations in the same order (no fused multiply-adds), so all give the same bytes.
#include "vuk-mix-cpu-scale-steps.hpp"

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

template <class vector>
[[gnu::always_inline]] inline vector load_pixels(const float *row, const uint32_t *index, uint32_t taps);

template <> [[gnu::always_inline]] inline linear_pixel load_pixels(const float *row, const uint32_t *index, uint32_t)
{
	return mix_scale_load<linear_pixel>(row + size_t(index[0]) * 4);
}

template <>
[[gnu::always_inline]] inline linear_pair load_pixels(const float *row, const uint32_t *index, uint32_t taps)
{
	return __builtin_shufflevector(load_pixels<linear_pixel>(row, index, taps),
				       load_pixels<linear_pixel>(row, index + taps, taps), 0, 1, 2, 3, 4, 5, 6, 7);
}

// The four taps of each of a vector's output pixels where each reads four pixels in a row: one
// load a pixel's run, turned so that vector k holds every pixel's tap k.
template <class vector>
[[gnu::always_inline]] inline void load_runs(const float *row, const uint32_t *index, vector (&taps)[4]);

template <>
[[gnu::always_inline]] inline void load_runs(const float *row, const uint32_t *index, linear_pair (&taps)[4])
{
	const float *first = row + size_t(index[0]) * 4, *second = row + size_t(index[4]) * 4;
	const linear_pair first_low = mix_scale_load<linear_pair>(first),
			  first_high = mix_scale_load<linear_pair>(first + 8);
	const linear_pair second_low = mix_scale_load<linear_pair>(second),
			  second_high = mix_scale_load<linear_pair>(second + 8);
	taps[0] = __builtin_shufflevector(first_low, second_low, 0, 1, 2, 3, 8, 9, 10, 11);
	taps[1] = __builtin_shufflevector(first_low, second_low, 4, 5, 6, 7, 12, 13, 14, 15);
	taps[2] = __builtin_shufflevector(first_high, second_high, 0, 1, 2, 3, 8, 9, 10, 11);
	taps[3] = __builtin_shufflevector(first_high, second_high, 4, 5, 6, 7, 12, 13, 14, 15);
}

// One row filtered along, as many output pixels a step as `vector` holds, each tap's weights
// given per lane; with the tap count known (not 0) the sums unroll. Each pixel's sum is made in
// the order of its taps, as the last ones' a pixel at a time.
template <class vector, uint32_t fixed_taps>
[[gnu::always_inline]] inline void filter_row(const mix_scale_axis &axis, const float *__restrict lane_weights,
					      const uint8_t *__restrict runs_of_four, const float *__restrict row,
					      uint32_t count, float *__restrict out)
{
	constexpr uint32_t pixels = sizeof(vector) / sizeof(linear_pixel);
	const uint32_t taps = fixed_taps ? fixed_taps : axis.taps;
	const uint32_t *index = axis.index.data();
	const float *weights = lane_weights;
	uint32_t x = 0;
	if constexpr (pixels > 1)
		for (; x + pixels <= count; x += pixels, index += taps * pixels, weights += taps * pixels * 4) {
			if constexpr (fixed_taps == 4)
				if (runs_of_four[x / pixels]) {
					vector run_taps[4];
					load_runs(row, index, run_taps);
					vector sum = run_taps[0] * mix_scale_load<vector>(weights);
					for (uint32_t k = 1; k < 4; k++)
						sum += run_taps[k] * mix_scale_load<vector>(weights + k * pixels * 4);
					mix_scale_store(out + size_t(x) * 4, sum);
					continue;
				}
			vector sum = load_pixels<vector>(row, index, taps) * mix_scale_load<vector>(weights);
			// Unrolled: -O2 leaves a loop of a known short count rolled.
#pragma GCC unroll 8
			for (uint32_t k = 1; k < taps; k++)
				sum += load_pixels<vector>(row, index + k, taps) *
				       mix_scale_load<vector>(weights + k * pixels * 4);
			mix_scale_store(out + size_t(x) * 4, sum);
		}
	for (; x < count; x++, index += taps) {
		const float *weight = axis.weight.data() + size_t(x) * taps;
		linear_pixel sum = mix_scale_load<linear_pixel>(row + size_t(index[0]) * 4) * weight[0];
#pragma GCC unroll 8
		for (uint32_t k = 1; k < taps; k++)
			sum += mix_scale_load<linear_pixel>(row + size_t(index[k]) * 4) * weight[k];
		mix_scale_store(out + size_t(x) * 4, sum);
	}
}

template <class vector>
[[gnu::always_inline]] inline void filter_along_rows(const mix_scale_axis &axis, const float *lane_weights,
						     const uint8_t *runs_of_four, const float *row, uint32_t count,
						     float *out)
{
	switch (axis.taps) {
	case 2:
		return filter_row<vector, 2>(axis, lane_weights, runs_of_four, row, count, out);
	case 3:
		return filter_row<vector, 3>(axis, lane_weights, runs_of_four, row, count, out);
	case 4:
		return filter_row<vector, 4>(axis, lane_weights, runs_of_four, row, count, out);
	case 6:
		return filter_row<vector, 6>(axis, lane_weights, runs_of_four, row, count, out);
	default:
		// Area sums of large shrinks.
		return filter_row<vector, 0>(axis, lane_weights, runs_of_four, row, count, out);
	}
}

// A row's pixels clamped and turned into table steps in one plain loop, which the vectoriser
// takes, looked up in the next.
[[gnu::always_inline]] inline void encode_pixels(const float *__restrict across, const uint8_t *__restrict to_code,
						 uint32_t width, int32_t *__restrict steps, uint8_t *__restrict bgra)
{
	for (size_t i = 0; i < size_t(width) * 4; i++)
		steps[i] = mix_srgb_root_step(across[i]);
	for (size_t i = 0; i < size_t(width) * 4; i += 4) {
		bgra[i] = to_code[steps[i]];
		bgra[i + 1] = to_code[steps[i + 1]];
		bgra[i + 2] = to_code[steps[i + 2]];
		bgra[i + 3] = 255;
	}
}

[[gnu::always_inline]] inline void decode_pixels(const uint8_t *__restrict source, const float *__restrict to_linear,
						 uint32_t width, float *__restrict linear)
{
	// Alpha is never read: a zero instead of a fourth lookup.
	for (size_t i = 0; i < size_t(width) * 4; i += 4)
		mix_scale_store(linear + i, linear_pixel{to_linear[source[i]], to_linear[source[i + 1]],
							 to_linear[source[i + 2]], 0.0f});
}

void decode_row_baseline(const uint8_t *source, const mix_scale_decode_bytes &, const float *to_linear, uint32_t width,
			 float *linear)
{
	decode_pixels(source, to_linear, width, linear);
}

// The same lookups, with the wider instructions' shorter ways to build a pixel's vector.
[[gnu::target("avx2")]] void decode_row_avx2(const uint8_t *source, const mix_scale_decode_bytes &,
					     const float *to_linear, uint32_t width, float *linear)
{
	decode_pixels(source, to_linear, width, linear);
}

template <class vector>
[[gnu::always_inline]] inline void filter_and_encode(const mix_scale_row_job &job, uint8_t *bgra)
{
	const mix_scale_axis &columns = *job.columns;
	const uint32_t width = uint32_t(columns.index.size() / columns.taps);
	mix_scale_filter_down_columns<vector>(job.tap_rows, job.tap_weights, job.taps, job.row_values, job.column_sums);
	filter_along_rows<vector>(columns, job.lane_weights, job.runs_of_four, job.column_sums, width, job.across);
	encode_pixels(job.across, job.to_code, width, job.encode_steps, bgra);
}

// The sums, built for each instruction set with every helper inlined.
[[gnu::target("avx2")]] void filter_and_encode_avx2(const mix_scale_row_job &job, uint8_t *bgra)
{
	filter_and_encode<linear_pair>(job, bgra);
}

void filter_and_encode_baseline(const mix_scale_row_job &job, uint8_t *bgra)
{
	filter_and_encode<linear_pixel>(job, bgra);
}

// A pixel's B, G, R and a zero, to a multiple of four pixels.
size_t interleaved_row_values(uint32_t width)
{
	return size_t((width + 3) & ~3u) * 4;
}

constexpr mix_scale_row_steps avx2_steps = {false, 2, interleaved_row_values, decode_row_avx2, filter_and_encode_avx2};
constexpr mix_scale_row_steps baseline_steps = {false, 1, interleaved_row_values, decode_row_baseline,
						filter_and_encode_baseline};

const mix_scale_row_steps &row_steps(mix_scale_vectors widest)
{
	if (widest >= mix_scale_vectors::avx512 && __builtin_cpu_supports("avx512f") &&
	    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
		return mix_scale_planes_vbmi_steps;
	if (widest >= mix_scale_vectors::avx2 && __builtin_cpu_supports("avx2"))
		return avx2_steps;
	return baseline_steps;
}

// Each tap's weight for output pixels `pixels` by `pixels`, four times each: one vector a tap.
std::vector<float> lane_weights_of(const mix_scale_axis &axis, uint32_t count, uint32_t pixels)
{
	std::vector<float> weights;
	if (pixels < 2)
		return weights;
	for (uint32_t x = 0; x + pixels <= count; x += pixels)
		for (uint32_t k = 0; k < axis.taps; k++)
			for (uint32_t pixel = x; pixel < x + pixels; pixel++)
				weights.insert(weights.end(), 4, axis.weight[size_t(pixel) * axis.taps + k]);
	return weights;
}

std::vector<uint8_t> runs_of_four_of(const mix_scale_axis &axis, uint32_t count, uint32_t pixels)
{
	std::vector<uint8_t> runs;
	if (pixels < 2 || axis.taps != 4)
		return runs;
	for (uint32_t x = 0; x + pixels <= count; x += pixels) {
		bool in_rows = true;
		for (uint32_t pixel = x; pixel < x + pixels; pixel++)
			for (uint32_t k = 1; k < 4; k++)
				in_rows = in_rows &&
					  axis.index[size_t(pixel) * 4 + k] == axis.index[size_t(pixel) * 4] + k;
		runs.push_back(in_rows);
	}
	return runs;
}

mix_scale_windows windows_of(const mix_scale_axis &axis, uint32_t count, bool planes)
{
	mix_scale_windows windows;
	if (!planes)
		return windows;
	constexpr uint32_t pixels = mix_scale_windows::pixels;
	for (uint32_t x = 0; x < count; x += pixels) {
		const uint32_t end = std::min(x + pixels, count);
		const auto [lowest, highest] = std::minmax_element(axis.index.begin() + size_t(x) * axis.taps,
								   axis.index.begin() + size_t(end) * axis.taps);
		windows.first.push_back(*lowest);
		windows.narrow.push_back(*highest - *lowest < mix_scale_windows::span);
		for (uint32_t k = 0; k < axis.taps; k++)
			for (uint32_t pixel = x; pixel < x + pixels; pixel++) {
				const bool inside = pixel < count;
				const size_t tap = size_t(pixel) * axis.taps + k;
				windows.offsets.push_back(inside ? int32_t(axis.index[tap] - *lowest) : 0);
				windows.weights.push_back(inside ? axis.weight[tap] : 0.0f);
			}
	}
	return windows;
}

mix_scale_decode_bytes decode_bytes_of(const std::array<float, 256> &to_linear)
{
	mix_scale_decode_bytes bytes;
	for (int code = 0; code < 256; code++) {
		uint32_t bits;
		std::memcpy(&bits, &to_linear[code], sizeof(bits));
		for (int plane = 0; plane < 4; plane++)
			bytes.planes[plane][code] = uint8_t(bits >> (plane * 8));
	}
	return bytes;
}

// The runs of the encode table, or nothing where a run rises by more than one or more than twice
// (a curve no renderer draws).
std::optional<mix_scale_code_runs> code_runs_of(const std::array<uint8_t, mix_srgb_tables::root_steps + 1> &to_code)
{
	static_assert(mix_srgb_tables::root_steps + 1 == 256 * 16);
	mix_scale_code_runs runs;
	for (uint32_t run = 0; run < 256; run++) {
		const uint8_t *codes = &to_code[run * 16];
		uint8_t *rises[] = {&runs.first_rise[run], &runs.second_rise[run]};
		*rises[0] = *rises[1] = 16;
		runs.start[run] = codes[0];
		int rise_count = 0;
		for (int offset = 1; offset < 16; offset++) {
			if (codes[offset] == codes[offset - 1])
				continue;
			if (codes[offset] != codes[offset - 1] + 1 || rise_count == 2)
				return std::nullopt;
			*rises[rise_count++] = uint8_t(offset);
		}
	}
	return runs;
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
			       uint32_t from_height, uint32_t to_width, uint32_t to_height, mix_scale_vectors widest)
    : tables(tables), steps(row_steps(widest)), from_width(from_width), row_values(steps.row_values(from_width)),
      columns(mix_scale_axis_taps(filter, from_width, to_width)),
      rows(mix_scale_axis_taps(filter, from_height, to_height)),
      lane_weights(lane_weights_of(columns, to_width, steps.lane_pixels)),
      runs_of_four(runs_of_four_of(columns, to_width, steps.lane_pixels)),
      windows(windows_of(columns, to_width, steps.planes)), decode_bytes(decode_bytes_of(tables.to_linear)),
      code_runs(code_runs_of(tables.to_code_by_root)), ring(size_t(rows.span) * row_values), ring_rows(rows.span, -1),
      tap_rows(rows.taps), column_sums(row_values), across(steps.planes ? 0 : size_t(to_width) * 4),
      encode_steps(steps.planes ? 0 : size_t(to_width) * 4)
{
}

void mix_cpu_scaler::begin(const uint8_t *bgra, uint32_t picture_linesize)
{
	picture = bgra;
	linesize = picture_linesize;
	std::fill(ring_rows.begin(), ring_rows.end(), -1);
}

const float *mix_cpu_scaler::linear_row(uint32_t row)
{
	const size_t slot = row % rows.span;
	float *linear = ring.data() + slot * row_values;
	if (ring_rows[slot] == row)
		return linear;
	ring_rows[slot] = row;
	// The padding pixels past the width stay zero from the ring's start.
	steps.decode_row(picture + size_t(row) * linesize, decode_bytes, tables.to_linear.data(), from_width, linear);
	return linear;
}

void mix_cpu_scaler::scale_row(uint32_t y, uint8_t *bgra)
{
	const uint32_t *row_index = &rows.index[size_t(y) * rows.taps];
	for (uint32_t k = 0; k < rows.taps; k++)
		tap_rows[k] = linear_row(row_index[k]);
	const mix_scale_row_job job = {tap_rows.data(),
				       &rows.weight[size_t(y) * rows.taps],
				       rows.taps,
				       row_values,
				       &columns,
				       lane_weights.data(),
				       runs_of_four.data(),
				       &windows,
				       column_sums.data(),
				       across.data(),
				       encode_steps.data(),
				       tables.to_code_by_root.data(),
				       code_runs ? &*code_runs : nullptr};
	steps.filter_and_encode(job, bgra);
}
