// Decoded 8-bit 4:2:0 frames turned into BGRX on the CPU with the conversion effect's sampling:
// luma at the pixel, chroma filtered linearly at the sited position and rounded to a code, the codes
// clamped to the frame's range, the frame's matrix, and the result rounded to 8 bits.
#include "vuk-source-frame-to-rgb.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Four pixels at a time in the compiler's portable vectors, one SSE register of floats each.
constexpr uint32_t lanes = 4;
typedef float float_lanes __attribute__((vector_size(lanes * sizeof(float))));
typedef uint32_t word_lanes __attribute__((vector_size(lanes * sizeof(uint32_t))));
typedef uint8_t byte_lanes __attribute__((vector_size(lanes)));

// The matrix and range in code units, with the store's scale to 0..255 and rounding folded in.
struct code_matrix {
	float rows[3][4];
	float low[3];
	float high[3];
};

code_matrix code_matrix_of(const vuk_source_frame *frame)
{
	code_matrix m;
	for (int row = 0; row < 3; row++) {
		for (int column = 0; column < 3; column++)
			m.rows[row][column] = frame->color_matrix[row * 4 + column];
		m.rows[row][3] = frame->color_matrix[row * 4 + 3] * 255.0f + 0.5f;
	}
	// A full-range frame is converted over the whole range, as the effect's defaults do.
	for (int i = 0; i < 3; i++) {
		m.low[i] = frame->full_range ? 0.0f : frame->color_range_min[i] * 255.0f;
		m.high[i] = frame->full_range ? 255.0f : frame->color_range_max[i] * 255.0f;
	}
	return m;
}

float_lanes splat(float value)
{
	return float_lanes{} + value;
}

float_lanes clamp_lanes(float_lanes value, float low, float high)
{
	value = value < low ? splat(low) : value;
	return value > high ? splat(high) : value;
}

// One chroma plane's samples, read from `plane` every `step` bytes.
struct chroma_plane {
	const uint8_t *plane;
	uint32_t linesize;
	uint32_t step;

	uint8_t at(uint32_t row, uint32_t column) const { return plane[size_t(row) * linesize + column * step]; }
};

// One chroma row spread over the picture's columns: a column on a chroma sample takes it, one
// between two takes half of each.
void spread_row(const chroma_plane &plane, uint32_t row, uint32_t chroma_width, int *out)
{
	for (uint32_t i = 0; i < chroma_width; i++) {
		const int here = plane.at(row, i);
		out[i * 2] = here;
		out[i * 2 + 1] = (here + plane.at(row, std::min(i + 1, chroma_width - 1)) + 1) >> 1;
	}
}

// The chroma of picture row `row` at every pixel: a chroma row sits between two picture rows, so
// a picture row takes three quarters of its nearer chroma row and a quarter of the other. Texture
// units filter 8-bit texels in 8-bit steps, across then down, each rounded to the nearer code.
void chroma_row(const chroma_plane &plane, uint32_t row, uint32_t chroma_width, uint32_t chroma_height,
		std::vector<int> (&spread)[2], float *out)
{
	const uint32_t nearer = row / 2;
	const uint32_t farther = row % 2 ? std::min(nearer + 1, chroma_height - 1) : (nearer ? nearer - 1 : 0);
	spread_row(plane, nearer, chroma_width, spread[0].data());
	spread_row(plane, farther, chroma_width, spread[1].data());
	for (uint32_t x = 0; x < chroma_width * 2; x++)
		out[x] = float((spread[0][x] * 3 + spread[1][x] + 2) >> 2);
}

word_lanes channel_code(const code_matrix &m, int row, float_lanes y, float_lanes cb, float_lanes cr)
{
	const float_lanes value = y * m.rows[row][0] + cb * m.rows[row][1] + cr * m.rows[row][2] + m.rows[row][3];
	// Truncating a value clamped to 0.5..255.5 rounds the 0..255 result to the nearest code.
	return __builtin_convertvector(clamp_lanes(value, 0.5f, 255.5f), word_lanes);
}

} // namespace

bool frame_converts_on_the_cpu(const vuk_source_frame *frame)
{
	const bool sdr = frame->trc == VIDEO_TRC_DEFAULT || frame->trc == VIDEO_TRC_SRGB;
	const bool subsampled = frame->format == VIDEO_FORMAT_I420 || frame->format == VIDEO_FORMAT_NV12;
	return sdr && subsampled && frame->width && frame->height && frame->width % 2 == 0 && frame->height % 2 == 0;
}

void convert_frame_to_bgrx(const vuk_source_frame *frame, uint8_t *destination, uint32_t linesize)
{
	const uint32_t width = frame->width;
	const uint32_t chroma_width = width / 2;
	const uint32_t chroma_height = frame->height / 2;
	const bool two_planes = frame->format == VIDEO_FORMAT_NV12;
	const chroma_plane cb_plane = {frame->data[1], frame->linesize[1], two_planes ? 2u : 1u};
	const chroma_plane cr_plane = {two_planes ? frame->data[1] + 1 : frame->data[2],
				       frame->linesize[two_planes ? 1 : 2], two_planes ? 2u : 1u};
	const code_matrix m = code_matrix_of(frame);

	// Rows padded to whole vectors; the padding's pixels are computed and not stored.
	const uint32_t padded = (width + lanes - 1) / lanes * lanes;
	std::vector<int> spread[2] = {std::vector<int>(width), std::vector<int>(width)};
	std::vector<float> cb(padded), cr(padded);
	std::vector<uint8_t> luma(padded);
	std::vector<uint32_t> last(lanes);
	for (uint32_t row = 0; row < frame->height; row++) {
		chroma_row(cb_plane, row, chroma_width, chroma_height, spread, cb.data());
		chroma_row(cr_plane, row, chroma_width, chroma_height, spread, cr.data());
		std::memcpy(luma.data(), frame->data[0] + size_t(row) * frame->linesize[0], width);
		uint8_t *out = destination + size_t(row) * linesize;
		for (uint32_t x = 0; x < padded; x += lanes) {
			byte_lanes luma_codes;
			float_lanes cb_codes, cr_codes;
			std::memcpy(&luma_codes, luma.data() + x, sizeof(luma_codes));
			std::memcpy(&cb_codes, cb.data() + x, sizeof(cb_codes));
			std::memcpy(&cr_codes, cr.data() + x, sizeof(cr_codes));
			const float_lanes y =
				clamp_lanes(__builtin_convertvector(luma_codes, float_lanes), m.low[0], m.high[0]);
			const float_lanes u = clamp_lanes(cb_codes, m.low[1], m.high[1]);
			const float_lanes v = clamp_lanes(cr_codes, m.low[2], m.high[2]);
			const word_lanes pixels = channel_code(m, 2, y, u, v) | channel_code(m, 1, y, u, v) << 8 |
						  channel_code(m, 0, y, u, v) << 16 | 0xff000000u;
			const uint32_t stored = std::min(lanes, width - x);
			if (stored == lanes) {
				std::memcpy(out + size_t(x) * 4, &pixels, sizeof(pixels));
			} else {
				std::memcpy(last.data(), &pixels, sizeof(pixels));
				std::memcpy(out + size_t(x) * 4, last.data(), size_t(stored) * 4);
			}
		}
	}
}
