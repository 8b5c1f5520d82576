// YCbCr-to-RGB matrices of BT.601, BT.709 and BT.2100 for 8- to 16-bit code values, both ranges.
#include "media-formats.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Computes YCbCr-to-RGB matrices from two luma weights per standard and serves copies of them. The
// first lookup fills the tables for all three standards, nine bit depths and both ranges; after
// that they are only read, so lookups need no lock. get_parameters picks the entry by colour
// space, depth and range and works out the matching range limits, and the two exported functions
// differ in where the bit depth comes from.
struct luma_coefficients {
	double kb;
	double kr;
};

constexpr luma_coefficients rec601 = {0.114, 0.299};
constexpr luma_coefficients rec709 = {0.0722, 0.2126};
constexpr luma_coefficients rec2100 = {0.0593, 0.2627};

constexpr uint32_t min_bits = 8;
constexpr uint32_t max_bits = 16;
constexpr size_t bit_depths = max_bits - min_bits + 1;

struct range_matrices {
	std::array<float, 16> partial;
	std::array<float, 16> full;
};

// Takes code values divided by the largest code and gives RGB from 0 to 1, row by row: R, G, B and
// an identity row. The fourth column removes the black level and the chroma midpoint.
std::array<float, 16> build_matrix(const luma_coefficients &c, uint32_t bits, bool full)
{
	// Scales the 8-bit levels to the depth: at 10 bits s is 4 and m is 1023, so partial luma runs
	// from 64 to 940 and the chroma midpoint is 512.
	const double s = double(1u << (bits - 8));
	const double m = 256.0 * s - 1.0;
	const double min_y = full ? 0.0 : 16.0 * s, min_c = full ? 0.0 : 16.0 * s;
	const double max_y = full ? m : 235.0 * s, max_c = full ? m : 240.0 * s;
	const double black_y = full ? 0.0 : 16.0 * s, black_c = 128.0 * s;

	const double kg = 1.0 - c.kr - c.kb;
	// For 8-bit partial range this is 255 / 219, about 1.164, which takes luma 235 to exactly 1
	// once 16 is removed.
	const double ys = m / (max_y - min_y);
	// Chroma swings to both sides of its midpoint, so half its span counts: 255 / 112, about
	// 2.277.
	const double us = m / ((max_c - min_c) / 2.0);
	const double vs = us;
	const double by = black_y / m, bu = black_c / m, bv = black_c / m;

	const double rows[16] = {
		ys,
		0.0,
		(1.0 - c.kr) * vs,
		-(ys * by + (1.0 - c.kr) * vs * bv),
		ys,
		-(1.0 - c.kb) * c.kb * us / kg,
		-(1.0 - c.kr) * c.kr * vs / kg,
		-(ys * by - (1.0 - c.kb) * c.kb * us * bu / kg - (1.0 - c.kr) * c.kr * vs * bv / kg),
		ys,
		(1.0 - c.kb) * us,
		0.0,
		-(ys * by + (1.0 - c.kb) * us * bu),
		0.0,
		0.0,
		0.0,
		1.0,
	};
	std::array<float, 16> out;
	for (size_t i = 0; i < 16; i++)
		out[i] = float(rows[i]);
	return out;
}

using colorspace_tables = std::array<range_matrices, bit_depths>;

colorspace_tables build_tables(const luma_coefficients &c)
{
	colorspace_tables tables;
	for (uint32_t bits = min_bits; bits <= max_bits; bits++)
		tables[bits - min_bits] = {build_matrix(c, bits, false), build_matrix(c, bits, true)};
	return tables;
}

// Built once on first use; a function-local static makes concurrent first calls safe.
const colorspace_tables *tables_for(video_colorspace space)
{
	static const colorspace_tables tables601 = build_tables(rec601);
	static const colorspace_tables tables709 = build_tables(rec709);
	static const colorspace_tables tables2100 = build_tables(rec2100);
	// Default and sRGB share the BT.709 tables. A value outside the cases yields null, and the
	// lookup then returns false with the outputs unwritten.
	switch (space) {
	case VIDEO_CS_DEFAULT:
	case VIDEO_CS_709:
	case VIDEO_CS_SRGB:
		return &tables709;
	case VIDEO_CS_601:
		return &tables601;
	case VIDEO_CS_2100_PQ:
	case VIDEO_CS_2100_HLG:
		return &tables2100;
	}
	return nullptr;
}

bool get_parameters(video_colorspace space, video_range_type range, uint32_t bits, float matrix[16], float range_min[3],
		    float range_max[3])
{
	const colorspace_tables *tables = tables_for(space);
	if (!tables)
		return false;
	// Keeps the table index within 0 to 8; a depth of 0 is handled as 8.
	bits = std::clamp(bits, min_bits, max_bits);
	// Anything but full, the default included, counts as partial.
	const bool full = range == VIDEO_RANGE_FULL;
	const range_matrices &entry = (*tables)[bits - min_bits];
	std::memcpy(matrix, full ? entry.full.data() : entry.partial.data(), sizeof(float) * 16);

	const float s = float(1u << (bits - 8));
	const float m = 256.0f * s - 1.0f;
	// Both limit arrays are optional, the matrix is not. For 8-bit partial range the minimum is 16
	// / 255, about 0.063, and the maxima are about 0.922 for luma and 0.941 for chroma.
	if (range_min) {
		const float low = full ? 0.0f : 16.0f * s / m;
		range_min[0] = range_min[1] = range_min[2] = low;
	}
	if (range_max) {
		range_max[0] = full ? 1.0f : 235.0f * s / m;
		range_max[1] = range_max[2] = full ? 1.0f : 240.0f * s / m;
	}
	return true;
}

} // namespace

extern "C" {

bool video_format_get_parameters(video_colorspace space, video_range_type range, float matrix[16], float range_min[3],
				 float range_max[3])
{
	// With no format to ask, the PQ and HLG spaces are taken as 10-bit.
	const uint32_t bits = space == VIDEO_CS_2100_PQ || space == VIDEO_CS_2100_HLG ? 10 : 8;
	return get_parameters(space, range, bits, matrix, range_min, range_max);
}

bool video_format_get_parameters_for_format(video_colorspace space, video_range_type range, video_format format,
					    float matrix[16], float range_min[3], float range_max[3])
{
	return get_parameters(space, range, get_video_format_bits(format), matrix, range_min, range_max);
}

} // extern "C"
