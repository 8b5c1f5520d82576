// Shared by the colour-conversion tests: the BT.601 and BT.709 forward matrices, code values,
// and one plane drawn through a conversion technique the way the mixes draw it.
#pragma once

#include "opengl-test-support.hpp"

#include "libvuk/graphics/effect.h"

#include <algorithm>
#include <cmath>

namespace opengl_test {

// The YCbCr to RGB matrix of the media layer for b bits, then inverted: rows Y, Cb, Cr of the
// forward matrix, each (r, g, b, offset) on normalised values.
struct Forward {
	double rows[3][4];
};

inline Forward forward_matrix(double kb, double kr, bool full, int bits)
{
	const double s = std::pow(2.0, bits - 8);
	const double m = 256.0 * s - 1.0;
	const double kg = 1.0 - kb - kr;
	double min_y = 16 * s, max_y = 235 * s, min_c = 16 * s, max_c = 240 * s;
	double black_y = 16 * s, black_c = 128 * s;
	if (full) {
		min_y = min_c = 0;
		max_y = max_c = m;
		black_y = 0;
	}
	const double ys = m / (max_y - min_y);
	const double cs = m / ((max_c - min_c) / 2.0);
	const double by = black_y / m, bc = black_c / m;
	// Inverting Y = ..., Cb = ..., Cr = ... directly: RGB -> normalised codes.
	Forward f;
	const double y_row[3] = {kr, kg, kb};
	for (int i = 0; i < 3; i++)
		f.rows[0][i] = y_row[i] / ys;
	f.rows[0][3] = by;
	// Cb = (B - Y) / (2 (1 - Kb)) in -0.5..0.5, scaled to code range.
	const double cb[3] = {-kr, -kg, 1.0 - kb};
	const double cr[3] = {1.0 - kr, -kg, -kb};
	for (int i = 0; i < 3; i++) {
		f.rows[1][i] = cb[i] / (1.0 - kb) / cs;
		f.rows[2][i] = cr[i] / (1.0 - kr) / cs;
	}
	f.rows[1][3] = bc;
	f.rows[2][3] = bc;
	return f;
}

inline double apply(const double row[4], const double rgb[3])
{
	return row[0] * rgb[0] + row[1] * rgb[1] + row[2] * rgb[2] + row[3];
}

inline void set_rows(gs_effect *effect, const Forward &f)
{
	const char *names[] = {"color_vec0", "color_vec1", "color_vec2"};
	for (int i = 0; i < 3; i++) {
		vec4 v;
		vec4_set(&v, (float)f.rows[i][0], (float)f.rows[i][1], (float)f.rows[i][2], (float)f.rows[i][3]);
		gs_effect_set_vec4(gs_effect_get_param_by_name(effect, names[i]), &v);
	}
}

// One plane the way the mixes draw it: a full-screen triangle of three vertices, no buffer.
// Values last only until the technique ends, so each plane sets its own.
inline void draw_plane(gs_effect *effect, const Forward *rows, const char *technique, gs_texture *source,
		       gs_texture *target, float width_i, float height_i)
{
	if (rows)
		set_rows(effect, *rows);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), source);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "width_i"), width_i);
	gs_effect_set_float(gs_effect_get_param_by_name(effect, "height_i"), height_i);
	begin_target(target);
	gs_enable_blending(false);
	gs_load_vertexbuffer(nullptr);
	gs_load_indexbuffer(nullptr);
	gs_technique *tech = gs_effect_get_technique(effect, technique);
	ASSERT_NE(tech, nullptr) << technique;
	const size_t passes = gs_technique_begin(tech);
	for (size_t i = 0; i < passes; i++) {
		if (gs_technique_begin_pass(tech, i)) {
			gs_draw(GS_TRIS, 0, 3);
			gs_technique_end_pass(tech);
		}
	}
	gs_technique_end(tech);
	gs_enable_blending(true);
	gs_set_render_target(nullptr, nullptr);
}

inline int code(double normalised, int bits)
{
	return (int)std::lround(std::clamp(normalised, 0.0, 1.0) * (std::pow(2.0, bits) - 1.0));
}

} // namespace opengl_test
