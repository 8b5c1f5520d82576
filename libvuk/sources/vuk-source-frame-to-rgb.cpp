// Decoded 8-bit 4:2:0 frames turned into RGBA of alpha 255 on the CPU with the conversion effect's
// sampling: luma at the pixel, chroma filtered linearly at the sited position and rounded to a
// code, the codes clamped to the frame's range, the frame's matrix, and the result rounded to 8
// bits.
#include "vuk-source-frame-to-rgb.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Eight pixels at a time in the compiler's portable vectors: their codes in 16-bit lanes, their
// arithmetic in eight floats, one register where the processor has 256-bit vectors (the
// conversion is built for those and for the baseline, chosen at load) and two elsewhere. Every
// helper is inlined into each build. The floats' operations are the same in both builds, so both
// give the same bytes.
constexpr uint32_t lanes = 8;
typedef uint8_t byte_lanes __attribute__((vector_size(8)));
typedef int16_t code_lanes __attribute__((vector_size(16)));
typedef float float_lanes __attribute__((vector_size(32)));
typedef int32_t int_lanes __attribute__((vector_size(32)));
// The helpers taking and giving 256-bit vectors are inlined, so no call passes one. The compiler
// warns of their call convention at the end of the file, so the warning stays off from here on.
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::always_inline]] inline float_lanes splat(float value)
{
	return float_lanes{} + value;
}

// The matrix and range in code units, with the store's scale to 0..255 and rounding folded in,
// each value in every lane.
struct code_matrix {
	float_lanes rows[3][4];
	float_lanes low[3];
	float_lanes high[3];
};

[[gnu::always_inline]] inline code_matrix code_matrix_of(const vuk_source_frame *frame)
{
	code_matrix m;
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++)
			m.rows[row][column] = splat(frame->color_matrix[row * 4 + column]);
		m.rows[row][3] = splat(frame->color_matrix[row * 4 + 3] * 255.0f + 0.5f);
	}
	// A full-range frame is converted over the whole range, as the effect's defaults do.
	for (int i = 0; i < 3; i++) {
		m.low[i] = splat(frame->full_range ? 0.0f : frame->color_range_min[i] * 255.0f);
		m.high[i] = splat(frame->full_range ? 255.0f : frame->color_range_max[i] * 255.0f);
	}
	return m;
}

// Written so that the compiler finds the vector unit's minimum and maximum.
[[gnu::always_inline]] inline float_lanes clamp_lanes(float_lanes value, float_lanes low, float_lanes high)
{
	value = value > low ? value : low;
	return value < high ? value : high;
}

[[gnu::always_inline]] inline code_lanes load_codes(const uint8_t *codes)
{
	byte_lanes loaded;
	std::memcpy(&loaded, codes, sizeof(loaded));
	return __builtin_convertvector(loaded, code_lanes);
}

[[gnu::always_inline]] inline float_lanes floats_of(code_lanes codes)
{
	return __builtin_convertvector(__builtin_convertvector(codes, int_lanes), float_lanes);
}

// One chroma plane, read every `step` bytes, with its rows spread over the picture's columns as
// 8-bit codes: a column on a chroma sample takes it, one between two takes half of each, rounded
// as a texture unit's filter rounds. The three rows a picture row pair needs are kept.
class chroma_plane {
      public:
	chroma_plane(const uint8_t *plane, uint32_t linesize, uint32_t step, uint32_t width, uint32_t stride,
		     uint8_t *rows)
	    : plane(plane), linesize(linesize), step(step), width(width), stride(stride), rows(rows)
	{
	}

	[[gnu::always_inline]] inline const uint8_t *spread(uint32_t row)
	{
		uint8_t *out = rows + size_t(row % 3) * stride;
		if (held[row % 3] == int64_t(row))
			return out;
		held[row % 3] = row;
		const uint8_t *in = plane + size_t(row) * linesize;
		const uint32_t samples = width / 2;
		for (uint32_t i = 0; i + 1 < samples; i++) {
			out[i * 2] = in[i * step];
			out[i * 2 + 1] = uint8_t((in[i * step] + in[(i + 1) * step] + 1) >> 1);
		}
		out[width - 2] = out[width - 1] = in[(samples - 1) * step];
		return out;
	}

      private:
	const uint8_t *plane;
	uint32_t linesize;
	uint32_t step;
	uint32_t width;
	uint32_t stride;
	uint8_t *rows;
	int64_t held[3] = {-1, -1, -1};
};

[[gnu::always_inline]] inline int_lanes channel_code(const code_matrix &m, int row, float_lanes y, float_lanes cb,
						     float_lanes cr)
{
	const float_lanes value = y * m.rows[row][0] + cb * m.rows[row][1] + cr * m.rows[row][2] + m.rows[row][3];
	// Truncating a value clamped to 0.5..255.5 rounds the 0..255 result to the nearest code.
	return __builtin_convertvector(clamp_lanes(value, splat(0.5f), splat(255.5f)), int_lanes);
}

// Eight pixels of a row from their luma codes and both chroma rows (nearer and farther) at `x`,
// written as RGBA to `out`. A picture row takes three quarters of its nearer chroma row and a
// quarter of the other, rounded.
[[gnu::always_inline]] inline void convert_pixels(const code_matrix &m, const uint8_t *luma,
						  const uint8_t *const (&cb)[2], const uint8_t *const (&cr)[2],
						  uint32_t x, uint8_t *out)
{
	const code_lanes u = (load_codes(cb[0] + x) * 3 + load_codes(cb[1] + x) + 2) >> 2;
	const code_lanes v = (load_codes(cr[0] + x) * 3 + load_codes(cr[1] + x) + 2) >> 2;
	const float_lanes yf = clamp_lanes(floats_of(load_codes(luma)), m.low[0], m.high[0]);
	const float_lanes uf = clamp_lanes(floats_of(u), m.low[1], m.high[1]);
	const float_lanes vf = clamp_lanes(floats_of(v), m.low[2], m.high[2]);
	const int_lanes pixels = channel_code(m, 0, yf, uf, vf) | channel_code(m, 1, yf, uf, vf) << 8 |
				 channel_code(m, 2, yf, uf, vf) << 16 | int32_t(0xff000000u);
	std::memcpy(out, &pixels, sizeof(pixels));
}

} // namespace

bool frame_converts_on_the_cpu(const vuk_source_frame *frame)
{
	const bool sdr = frame->trc == VIDEO_TRC_DEFAULT || frame->trc == VIDEO_TRC_SRGB;
	const bool subsampled = frame->format == VIDEO_FORMAT_I420 || frame->format == VIDEO_FORMAT_NV12;
	return sdr && subsampled && frame->width && frame->height && frame->width % 2 == 0 && frame->height % 2 == 0;
}

[[gnu::target_clones("avx2", "default")]] void convert_frame_to_rgba(const vuk_source_frame *frame,
								     uint8_t *destination, uint32_t linesize,
								     std::vector<uint8_t> &scratch)
{
	const uint32_t width = frame->width;
	const uint32_t chroma_height = frame->height / 2;
	// Three spread rows of each chroma plane, and a whole vector's room for a row's last codes and
	// pixels.
	const uint32_t padded = (width + lanes - 1) / lanes * lanes;
	scratch.resize(size_t(padded) * 6 + lanes * 5);
	uint8_t *tail = scratch.data() + size_t(padded) * 6;
	const bool two_planes = frame->format == VIDEO_FORMAT_NV12;
	const uint32_t step = two_planes ? 2 : 1;
	chroma_plane cb_plane(frame->data[1], frame->linesize[1], step, width, padded, scratch.data());
	chroma_plane cr_plane(two_planes ? frame->data[1] + 1 : frame->data[2], frame->linesize[two_planes ? 1 : 2],
			      step, width, padded, scratch.data() + size_t(padded) * 3);
	const code_matrix m = code_matrix_of(frame);
	const uint32_t whole = width / lanes * lanes;

	for (uint32_t row = 0; row < frame->height; row++) {
		const uint32_t nearer = row / 2;
		const uint32_t farther = row % 2 ? std::min(nearer + 1, chroma_height - 1) : (nearer ? nearer - 1 : 0);
		const uint8_t *const cb[2] = {cb_plane.spread(nearer), cb_plane.spread(farther)};
		const uint8_t *const cr[2] = {cr_plane.spread(nearer), cr_plane.spread(farther)};
		const uint8_t *luma = frame->data[0] + size_t(row) * frame->linesize[0];
		uint8_t *out = destination + size_t(row) * linesize;
		for (uint32_t x = 0; x < whole; x += lanes)
			convert_pixels(m, luma + x, cb, cr, x, out + size_t(x) * 4);
		if (whole == width)
			continue;
		// The last pixels, from the row's luma copied into a whole vector's room, through a whole
		// vector's room of pixels; the chroma rows have that room already.
		std::memcpy(tail, luma + whole, width - whole);
		convert_pixels(m, tail, cb, cr, whole, tail + lanes);
		std::memcpy(out + size_t(whole) * 4, tail + lanes, size_t(width - whole) * 4);
	}
}
