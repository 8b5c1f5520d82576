// The CPU scale's build for 512-bit vectors with byte permutes. A decoded row keeps each colour in a
// plane of its own, so that a vector holds one colour of 16 pixels: 16 output pixels' taps along a
// row mostly lie within 32 columns, two vectors, from which each tap's values are one permute; the
// encode's square roots and lookups take no lane for alpha. The sums are the other builds' float
// operations in their order, pixel by pixel, so the bytes are theirs.
#include "vuk-mix-cpu-scale-steps.hpp"

#include <array>
#include <immintrin.h>

// The 512-bit intrinsics start from registers they declare undefined, which GCC 12 takes for values
// used uninitialised once inlined.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

constexpr uint32_t lanes = mix_scale_windows::pixels;

// Floats of one plane: room past the last column for a window's two whole vectors.
size_t plane_values(uint32_t width)
{
	return (size_t(width) + mix_scale_windows::span + lanes - 1) & ~size_t(lanes - 1);
}

size_t planes_row_values(uint32_t width)
{
	return 3 * plane_values(width);
}

// Byte lookups in 256-entry tables held in four registers, 64 a step: two 128-entry halves, the
// index's top bit choosing between them.
struct byte_table {
	__m512i quarters[4];
};

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline byte_table
load_byte_table(const uint8_t *entries)
{
	byte_table table;
#pragma GCC unroll 4
	for (int i = 0; i < 4; i++)
		table.quarters[i] = _mm512_loadu_si512(entries + i * 64);
	return table;
}

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i look_up(const byte_table &table,
											  __m512i index, __mmask64 high)
{
	return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table.quarters[0], index, table.quarters[1]),
				      _mm512_permutex2var_epi8(table.quarters[2], index, table.quarters[3]));
}

// Where a byte permute takes each byte from, as its 64 indices.
using byte_order = std::array<uint8_t, 64>;

// The weave below works in 128-bit lanes and yields, from lane L's bytes 4c to 4c + 3, floats
// 4L to 4L + 3 of its vector c: so that vector c holds colour c of pixels 0 to 15, lane L's byte
// 4c + j is pixel 4L + j's colour c.
constexpr byte_order planes_of_pixels = [] {
	byte_order order{};
	for (uint32_t lane = 0; lane < 4; lane++)
		for (uint32_t colour = 0; colour < 4; colour++)
			for (uint32_t j = 0; j < 4; j++)
				order[lane * 16 + colour * 4 + j] = uint8_t((lane * 4 + j) * 4 + colour);
	return order;
}();

// 16 codes of each colour, one after the other, back into pixels; alpha is set after.
constexpr byte_order pixels_of_planes = [] {
	byte_order order{};
	for (uint32_t pixel = 0; pixel < 16; pixel++)
		for (uint32_t colour = 0; colour < 4; colour++)
			order[pixel * 4 + colour] = uint8_t(std::min(colour, 2u) * 16 + pixel);
	return order;
}();

// Decoded 16 pixels a step: each byte of the linear values looked up in its own table of the codes,
// then woven back into floats, a plane's 16 at a time.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void decode_row_planes(const uint8_t *source,
								      const mix_scale_decode_bytes &bytes,
								      const float *to_linear, uint32_t width,
								      float *linear)
{
	byte_table tables[4];
	// Unrolled, so that the tables and lookups stay in registers.
#pragma GCC unroll 4
	for (int i = 0; i < 4; i++)
		tables[i] = load_byte_table(bytes.planes[i]);
	const size_t stride = plane_values(width);
	const __m512i order = _mm512_loadu_si512(planes_of_pixels.data());
	uint32_t x = 0;
	for (; x + lanes <= width; x += lanes) {
		// The picture comes from memory, read once; asked for ahead, its waits overlap the work.
		_mm_prefetch((const char *)(source + size_t(x) * 4 + 4096), _MM_HINT_T0);
		const __m512i codes = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(source + size_t(x) * 4));
		const __mmask64 high = _mm512_movepi8_mask(codes);
		__m512i b[4];
#pragma GCC unroll 4
		for (int i = 0; i < 4; i++)
			b[i] = look_up(tables[i], codes, high);
		const __m512i low01 = _mm512_unpacklo_epi8(b[0], b[1]), high01 = _mm512_unpackhi_epi8(b[0], b[1]);
		const __m512i low23 = _mm512_unpacklo_epi8(b[2], b[3]);
		const __m512i high23 = _mm512_unpackhi_epi8(b[2], b[3]);
		_mm512_storeu_si512(linear + x, _mm512_unpacklo_epi16(low01, low23));
		_mm512_storeu_si512(linear + stride + x, _mm512_unpackhi_epi16(low01, low23));
		_mm512_storeu_si512(linear + 2 * stride + x, _mm512_unpacklo_epi16(high01, high23));
	}
	for (; x < width; x++)
		for (uint32_t colour = 0; colour < 3; colour++)
			linear[colour * stride + x] = to_linear[source[size_t(x) * 4 + colour]];
}

// A window's values of one tap for 16 output pixels: from its two vectors where the taps lie within
// them, gathered where they reach further.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512
tap_values(bool narrow, const __m512 (&window)[2], const float *first, __m512i offsets)
{
	return narrow ? _mm512_permutex2var_ps(window[0], offsets, window[1])
		      : _mm512_i32gather_ps(offsets, first, sizeof(float));
}

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512
tap_product(bool narrow, const __m512 (&window)[2], const float *first, const int32_t *offsets, const float *weights)
{
	return _mm512_mul_ps(tap_values(narrow, window, first, _mm512_loadu_si512(offsets)), _mm512_loadu_ps(weights));
}

// The three colours of 16 output pixels summed along the row, tap after tap; with the tap count
// known (not 0) the sums unroll and stay in registers.
template <uint32_t fixed_taps>
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline void
filter_group(const mix_scale_windows &windows, size_t group, uint32_t any_taps, const float *column_sums, size_t stride,
	     __m512 (&sums)[3])
{
	const uint32_t taps = fixed_taps ? fixed_taps : any_taps;
	const bool narrow = windows.narrow[group];
	const float *first = column_sums + windows.first[group];
	__m512 window[3][2];
	if (narrow)
#pragma GCC unroll 3
		for (uint32_t colour = 0; colour < 3; colour++)
			for (uint32_t half = 0; half < 2; half++)
				window[colour][half] = _mm512_loadu_ps(first + colour * stride + half * lanes);
	const int32_t *offsets = &windows.offsets[group * taps * lanes];
	const float *weights = &windows.weights[group * taps * lanes];
#pragma GCC unroll 3
	for (uint32_t colour = 0; colour < 3; colour++)
		sums[colour] = tap_product(narrow, window[colour], first + colour * stride, offsets, weights);
#pragma GCC unroll 8
	for (uint32_t k = 1; k < taps; k++)
#pragma GCC unroll 3
		for (uint32_t colour = 0; colour < 3; colour++)
			sums[colour] =
				_mm512_add_ps(sums[colour], tap_product(narrow, window[colour], first + colour * stride,
									offsets + k * lanes, weights + k * lanes));
}

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m128i steps_as_bytes(__m512i steps,
												 int shift, int mask)
{
	return _mm512_cvtepi32_epi8(_mm512_and_si512(_mm512_srli_epi32(steps, shift), _mm512_set1_epi32(mask)));
}

[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i joined(const __m128i (&parts)[3])
{
	const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(parts[0]), parts[1], 1);
	return _mm512_inserti32x4(low, parts[2], 2);
}

// 16 pixels encoded: each colour's steps of the encode table, then the code at their run of 16
// steps' start, plus one for each of the run's rises they are past.
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline __m512i
encode_group(const __m512 (&sums)[3], const mix_scale_row_job &job, const byte_table (&runs)[3], __m512i order)
{
	const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f),
		     scale = _mm512_set1_ps(float(mix_srgb_tables::root_steps)), half = _mm512_set1_ps(0.5f);
	__m512i steps[3];
#pragma GCC unroll 3
	for (uint32_t colour = 0; colour < 3; colour++) {
		// As mix_srgb_root_step: max and min keep their second operand where the first is not a
		// number.
		const __m512 value = _mm512_min_ps(_mm512_max_ps(sums[colour], zero), one);
		steps[colour] = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_sqrt_ps(value), scale), half));
	}
	const __m512i opaque = _mm512_set1_epi32(int32_t(0xff000000u));
	if (!job.code_runs) {
		alignas(64) int32_t step_values[3][lanes];
		alignas(64) uint8_t codes[64] = {};
		for (uint32_t colour = 0; colour < 3; colour++) {
			_mm512_store_si512(step_values[colour], steps[colour]);
			for (uint32_t pixel = 0; pixel < lanes; pixel++)
				codes[colour * lanes + pixel] = job.to_code[step_values[colour][pixel]];
		}
		return _mm512_or_si512(_mm512_permutexvar_epi8(order, _mm512_load_si512(codes)), opaque);
	}
	__m128i run_parts[3], offset_parts[3];
#pragma GCC unroll 3
	for (uint32_t colour = 0; colour < 3; colour++) {
		run_parts[colour] = steps_as_bytes(steps[colour], 4, 0xff);
		offset_parts[colour] = steps_as_bytes(steps[colour], 0, 15);
	}
	const __m512i run = joined(run_parts), offset = joined(offset_parts);
	const __mmask64 high = _mm512_movepi8_mask(run);
	const __m512i ones = _mm512_set1_epi8(1);
	__m512i code = look_up(runs[0], run, high);
	code = _mm512_mask_add_epi8(code, _mm512_cmpge_epu8_mask(offset, look_up(runs[1], run, high)), code, ones);
	code = _mm512_mask_add_epi8(code, _mm512_cmpge_epu8_mask(offset, look_up(runs[2], run, high)), code, ones);
	return _mm512_or_si512(_mm512_permutexvar_epi8(order, code), opaque);
}

template <uint32_t fixed_taps>
[[gnu::target("avx512f,avx512bw,avx512vbmi"), gnu::always_inline]] inline void
filter_and_encode_groups(const mix_scale_row_job &job, const byte_table (&runs)[3], uint8_t *bgra)
{
	const mix_scale_axis &columns = *job.columns;
	const uint32_t width = uint32_t(columns.index.size() / columns.taps);
	const size_t stride = job.row_values / 3;
	const __m512i order = _mm512_loadu_si512(pixels_of_planes.data());
	for (uint32_t x = 0; x < width; x += lanes) {
		__m512 sums[3];
		filter_group<fixed_taps>(*job.windows, x / lanes, columns.taps, job.column_sums, stride, sums);
		const __m512i pixels = encode_group(sums, job, runs, order);
		const uint32_t count = std::min(lanes, width - x);
		_mm512_mask_storeu_epi32(bgra + size_t(x) * 4, __mmask16((1u << count) - 1), pixels);
	}
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void filter_and_encode_planes(const mix_scale_row_job &job,
									     uint8_t *bgra)
{
	mix_scale_filter_down_columns<linear_quad>(job.tap_rows, job.tap_weights, job.taps, job.row_values,
						   job.column_sums);
	byte_table runs[3];
	if (job.code_runs) {
		runs[0] = load_byte_table(job.code_runs->start);
		runs[1] = load_byte_table(job.code_runs->first_rise);
		runs[2] = load_byte_table(job.code_runs->second_rise);
	}
	switch (job.columns->taps) {
	case 2:
		return filter_and_encode_groups<2>(job, runs, bgra);
	case 3:
		return filter_and_encode_groups<3>(job, runs, bgra);
	case 4:
		return filter_and_encode_groups<4>(job, runs, bgra);
	case 6:
		return filter_and_encode_groups<6>(job, runs, bgra);
	default:
		// Area sums of large shrinks.
		return filter_and_encode_groups<0>(job, runs, bgra);
	}
}

} // namespace

const mix_scale_row_steps mix_scale_planes_vbmi_steps = {true, 0, planes_row_values, decode_row_planes,
							 filter_and_encode_planes};
