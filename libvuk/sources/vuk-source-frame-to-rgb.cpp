// Decoded 8-bit 4:2:0 frames turned into RGBA of alpha 255 on the CPU with the conversion effect's
// sampling: luma at the pixel, chroma filtered linearly at the sited position and rounded to a
// code, the codes clamped to the frame's range, the frame's matrix, and the result rounded to 8
// bits.
#include "vuk-source-frame-to-rgb.hpp"

// GCC's AVX-512 header starts some results from a deliberately undefined register, which its own
// uninitialised-use check then reports wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Every function defined between the two is built for the instruction sets named, with either
// compiler.
#define FRAME_TO_RGB_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define FRAME_TO_RGB_BEGIN_TARGET(sets)                                                                                \
	FRAME_TO_RGB_PRAGMA(clang attribute push(__attribute__((target(sets))), apply_to = function))
#define FRAME_TO_RGB_END_TARGET() FRAME_TO_RGB_PRAGMA(clang attribute pop)
#else
#define FRAME_TO_RGB_BEGIN_TARGET(sets) FRAME_TO_RGB_PRAGMA(GCC push_options) FRAME_TO_RGB_PRAGMA(GCC target(sets))
#define FRAME_TO_RGB_END_TARGET() FRAME_TO_RGB_PRAGMA(GCC pop_options)
#endif

namespace {

// A row is made in two passes: its codes as bytes (chroma spread over the columns and blended
// between rows, all clamped to the range), then its pixels in floats. The rows are compiled for
// AVX-512, AVX2 and the baseline, chosen at the first frame; the floats' operations are the same
// in all of them (and never fused into multiply-adds, see the file's build options), so all give
// the same bytes.

// The matrix and range in code units, with the store's scale to 0..255 and rounding folded into
// the offsets.
struct conversion_matrix {
	float rows[3][4];
	float low[3];
	float high[3];
	// The range as codes where clamping the codes is the same as clamping their floats, else the
	// whole of 0..255.
	uint8_t code_low[3];
	uint8_t code_high[3];
	// The three rows share the luma coefficient, red takes no Cb and blue no Cr, the range is whole
	// codes and no value leaves the 32-bit integers: what every standard matrix gives.
	bool standard;
};

// Clamping codes to a bound gives what clamping their floats gives when the bound is a whole code or
// clamps no code at all.
bool low_bound_is_a_code(float low)
{
	return low <= 0.0f || (low <= 255.0f && low == std::floor(low));
}

bool high_bound_is_a_code(float high)
{
	return high >= 255.0f || (high >= 0.0f && high == std::floor(high));
}

conversion_matrix conversion_matrix_of(const vuk_source_frame *frame)
{
	conversion_matrix m;
	const float *c = frame->color_matrix;
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++)
			m.rows[row][column] = c[row * 4 + column];
		m.rows[row][3] = c[row * 4 + 3] * 255.0f + 0.5f;
	}
	bool whole_codes = true;
	// A full-range frame is converted over the whole range, as the effect's defaults do.
	for (int i = 0; i < 3; i++) {
		m.low[i] = frame->full_range ? 0.0f : frame->color_range_min[i] * 255.0f;
		m.high[i] = frame->full_range ? 255.0f : frame->color_range_max[i] * 255.0f;
		whole_codes = whole_codes && low_bound_is_a_code(m.low[i]) && high_bound_is_a_code(m.high[i]);
	}
	// Coefficients and offsets this small keep every value far inside the 32-bit integers.
	bool moderate = true;
	for (int row = 0; row < 3; row++)
		for (int column = 0; column < 4; column++)
			moderate = moderate && std::fabs(m.rows[row][column]) <= (column < 3 ? 1024.0f : 1048576.0f);
	m.standard = whole_codes && moderate && c[0] == c[4] && c[0] == c[8] && c[1] == 0.0f && c[10] == 0.0f;
	for (int i = 0; i < 3; i++) {
		m.code_low[i] = m.standard ? uint8_t(std::clamp(m.low[i], 0.0f, 255.0f)) : 0;
		m.code_high[i] = m.standard ? uint8_t(std::clamp(m.high[i], 0.0f, 255.0f)) : 255;
	}
	return m;
}

// The caller's scratch as rows of `stride` bytes, each with room for a vector of 32 codes (and 64
// spread ones) past the picture: three spread rows of each chroma plane, the picture row's codes,
// one chroma row's samples and its bytes as read, and a vector of pixels.
struct scratch_rows {
	uint32_t stride;
	uint8_t *spread[2];
	uint8_t *luma;
	uint8_t *cb;
	uint8_t *cr;
	uint8_t *samples;
	uint8_t *staging;
	uint8_t *tail;
};

scratch_rows scratch_rows_for(uint32_t width, std::vector<uint8_t> &scratch)
{
	const uint32_t stride = (width + 63) / 64 * 64 + 64;
	scratch.resize(size_t(stride) * 11 + 64);
	uint8_t *row = scratch.data();
	const auto next = [&] { return std::exchange(row, row + stride); };
	scratch_rows rows;
	rows.stride = stride;
	rows.spread[0] = row;
	rows.spread[1] = row + size_t(stride) * 3;
	row += size_t(stride) * 6;
	rows.luma = next();
	rows.cb = next();
	rows.cr = next();
	rows.samples = next();
	rows.staging = next();
	rows.tail = row;
	return rows;
}

// Pixels go out past the caches where the row's alignment allows: a picture is far larger than
// they are and is next read by the upload's copy, and a cached store first reads its line in.
template <uintptr_t bytes> bool aligned_to(const uint8_t *out)
{
	return (reinterpret_cast<uintptr_t>(out) & (bytes - 1)) == 0;
}

// Sixteen codes at a time, in SSE2's 128-bit registers.
struct sse2_bytes {
	using codes = __m128i;
	static constexpr uint32_t width = 16;

	static codes load(const uint8_t *in) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in)); }
	static void store(uint8_t *out, codes value) { _mm_storeu_si128(reinterpret_cast<__m128i *>(out), value); }
	static codes splat(uint8_t value) { return _mm_set1_epi8(char(value)); }
	static codes clamp(codes value, codes low, codes high) { return _mm_min_epu8(_mm_max_epu8(value, low), high); }
	static codes mean_rounded_up(codes a, codes b) { return _mm_avg_epu8(a, b); }
	static codes mean_rounded_down(codes a, codes b)
	{
		return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
	}
	// Samples with the codes between them, in column order.
	static void interleave(codes samples, codes between, uint8_t *out)
	{
		store(out, _mm_unpacklo_epi8(samples, between));
		store(out + width, _mm_unpackhi_epi8(samples, between));
	}
	// Every other byte of two vectors, from the first.
	static codes even_bytes(const uint8_t *in)
	{
		const __m128i low_bytes = _mm_set1_epi16(0xff);
		return _mm_packus_epi16(_mm_and_si128(load(in), low_bytes), _mm_and_si128(load(in + width), low_bytes));
	}
};

// Four pixels at a time in SSE2's 128-bit registers.
struct sse2_pixels {
	using floats = __m128;
	static constexpr uint32_t lanes = 4;

	static floats splat(float value) { return _mm_set1_ps(value); }
	static floats min(floats a, floats b) { return _mm_min_ps(a, b); }
	static floats max(floats a, floats b) { return _mm_max_ps(a, b); }
	static floats floats_of(const uint8_t *codes)
	{
		int32_t four;
		std::memcpy(&four, codes, sizeof(four));
		const __m128i zero = _mm_setzero_si128();
		const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
		return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
	}
	// The channels' values as codes: truncated, then saturated, which for values inside the 32-bit
	// integers is what clamping them to 0.5..255.5 and truncating gives.
	static void store_rgba(uint8_t *out, floats r, floats g, floats b)
	{
		const __m128i red_green = _mm_packs_epi32(_mm_cvttps_epi32(r), _mm_cvttps_epi32(g));
		const __m128i blue_alpha = _mm_packs_epi32(_mm_cvttps_epi32(b), _mm_set1_epi32(255));
		const __m128i red_blue = _mm_unpacklo_epi16(red_green, blue_alpha);
		const __m128i green_alpha = _mm_unpackhi_epi16(red_green, blue_alpha);
		const __m128i pixels = _mm_packus_epi16(_mm_unpacklo_epi16(red_blue, green_alpha),
							_mm_unpackhi_epi16(red_blue, green_alpha));
		if (aligned_to<16>(out))
			_mm_stream_si128(reinterpret_cast<__m128i *>(out), pixels);
		else
			_mm_storeu_si128(reinterpret_cast<__m128i *>(out), pixels);
	}
};

namespace baseline_rows {
using byte_ops = sse2_bytes;
using pixel_ops = sse2_pixels;
#include "vuk-source-frame-to-rgb.inc"
} // namespace baseline_rows

FRAME_TO_RGB_BEGIN_TARGET("avx2")

// 32 codes at a time in AVX2's 256-bit registers, whose byte operations work in 128-bit halves.
struct avx2_bytes {
	using codes = __m256i;
	static constexpr uint32_t width = 32;

	static codes load(const uint8_t *in) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)); }
	static void store(uint8_t *out, codes value) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), value); }
	static codes splat(uint8_t value) { return _mm256_set1_epi8(char(value)); }
	static codes clamp(codes value, codes low, codes high)
	{
		return _mm256_min_epu8(_mm256_max_epu8(value, low), high);
	}
	static codes mean_rounded_up(codes a, codes b) { return _mm256_avg_epu8(a, b); }
	static codes mean_rounded_down(codes a, codes b)
	{
		return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
				       _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
	}
	static void interleave(codes samples, codes between, uint8_t *out)
	{
		const __m256i low = _mm256_unpacklo_epi8(samples, between);
		const __m256i high = _mm256_unpackhi_epi8(samples, between);
		store(out, _mm256_permute2x128_si256(low, high, 0x20));
		store(out + width, _mm256_permute2x128_si256(low, high, 0x31));
	}
	static codes even_bytes(const uint8_t *in)
	{
		const __m256i low_bytes = _mm256_set1_epi16(0xff);
		const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(load(in), low_bytes),
							   _mm256_and_si256(load(in + width), low_bytes));
		return _mm256_permute4x64_epi64(packed, 0xd8);
	}
};

// Eight pixels at a time in AVX2's 256-bit registers.
struct avx2_pixels {
	using floats = __m256;
	static constexpr uint32_t lanes = 8;

	static floats splat(float value) { return _mm256_set1_ps(value); }
	static floats min(floats a, floats b) { return _mm256_min_ps(a, b); }
	static floats max(floats a, floats b) { return _mm256_max_ps(a, b); }
	static floats floats_of(const uint8_t *codes)
	{
		return _mm256_cvtepi32_ps(
			_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(codes))));
	}
	// As the baseline's, with each 128-bit half's four pixels put in order by one byte shuffle.
	static void store_rgba(uint8_t *out, floats r, floats g, floats b)
	{
		const __m256i red_green = _mm256_packs_epi32(_mm256_cvttps_epi32(r), _mm256_cvttps_epi32(g));
		const __m256i blue_alpha = _mm256_packs_epi32(_mm256_cvttps_epi32(b), _mm256_set1_epi32(255));
		const __m256i channels = _mm256_packus_epi16(red_green, blue_alpha);
		const __m256i pixels =
			_mm256_shuffle_epi8(channels, _mm256_broadcastsi128_si256(_mm_setr_epi8(
							      0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)));
		if (aligned_to<32>(out))
			_mm256_stream_si256(reinterpret_cast<__m256i *>(out), pixels);
		else
			_mm256_storeu_si256(reinterpret_cast<__m256i *>(out), pixels);
	}
};

namespace avx2_rows {
using byte_ops = avx2_bytes;
using pixel_ops = avx2_pixels;
#include "vuk-source-frame-to-rgb.inc"
} // namespace avx2_rows

FRAME_TO_RGB_END_TARGET()

FRAME_TO_RGB_BEGIN_TARGET("avx512f,avx512bw")

// Sixteen pixels at a time in AVX-512's registers. Their codes are prepared with AVX2's byte
// operations, a small part of the work.
struct avx512_pixels {
	using floats = __m512;
	static constexpr uint32_t lanes = 16;

	static floats splat(float value) { return _mm512_set1_ps(value); }
	static floats min(floats a, floats b) { return _mm512_min_ps(a, b); }
	static floats max(floats a, floats b) { return _mm512_max_ps(a, b); }
	static floats floats_of(const uint8_t *codes)
	{
		return _mm512_cvtepi32_ps(
			_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(codes))));
	}
	static void store_rgba(uint8_t *out, floats r, floats g, floats b)
	{
		const __m512i red_green = _mm512_packs_epi32(_mm512_cvttps_epi32(r), _mm512_cvttps_epi32(g));
		const __m512i blue_alpha = _mm512_packs_epi32(_mm512_cvttps_epi32(b), _mm512_set1_epi32(255));
		const __m512i channels = _mm512_packus_epi16(red_green, blue_alpha);
		const __m512i pixels = _mm512_shuffle_epi8(
			channels,
			_mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)));
		if (aligned_to<64>(out))
			_mm512_stream_si512(reinterpret_cast<__m512i *>(out), pixels);
		else
			_mm512_storeu_si512(out, pixels);
	}
};

namespace avx512_rows {
using byte_ops = avx2_bytes;
using pixel_ops = avx512_pixels;
#include "vuk-source-frame-to-rgb.inc"
} // namespace avx512_rows

FRAME_TO_RGB_END_TARGET()

using frame_converter = void (*)(const vuk_source_frame *, const conversion_matrix &, uint8_t *, uint32_t,
				 const scratch_rows &);

frame_converter converter_for_this_processor()
{
	if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
		return avx512_rows::convert_frame;
	if (__builtin_cpu_supports("avx2"))
		return avx2_rows::convert_frame;
	return baseline_rows::convert_frame;
}

} // namespace

bool frame_converts_on_the_cpu(const vuk_source_frame *frame)
{
	const bool sdr = frame->trc == VIDEO_TRC_DEFAULT || frame->trc == VIDEO_TRC_SRGB;
	const bool subsampled = frame->format == VIDEO_FORMAT_I420 || frame->format == VIDEO_FORMAT_NV12;
	return sdr && subsampled && frame->width && frame->height && frame->width % 2 == 0 && frame->height % 2 == 0;
}

void convert_frame_to_rgba(const vuk_source_frame *frame, uint8_t *destination, uint32_t linesize,
			   std::vector<uint8_t> &scratch)
{
	static const frame_converter convert = converter_for_this_processor();
	convert(frame, conversion_matrix_of(frame), destination, linesize, scratch_rows_for(frame->width, scratch));
	// The streamed stores are ordered before whatever hands the picture to another thread.
	_mm_sfence();
}
