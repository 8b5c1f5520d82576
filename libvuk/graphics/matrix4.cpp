// Exported operations of the 4x4 matrix.
#include "matrix4.h"
#include "axisang.h"
#include "math-internal.hpp"
#include "matrix3.h"
#include "quat.h"

namespace {

// Treats x, y, z, t as an array of four rows, so their order in matrix4 must stay as it is.
inline float element(const matrix4 &m, int row, int col)
{
	return (&m.x)[row].ptr[col];
}

// Determinant of the 3x3 minor of m without the given row and column.
float minor_determinant(const matrix4 &m, int skip_row, int skip_col)
{
	// Packs the nine remaining elements; ar and ac advance only past kept rows and columns.
	// Without row 0 and column 1, a[0] holds elements 0, 2 and 3 of row 1.
	float a[3][3];
	for (int r = 0, ar = 0; r < 4; r++) {
		if (r == skip_row)
			continue;
		for (int c = 0, ac = 0; c < 4; c++) {
			if (c == skip_col)
				continue;
			a[ar][ac++] = element(m, r, c);
		}
		ar++;
	}
	return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
	       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// The rows come with w lanes 0, so setting t to (0, 0, 0, 1) is enough to complete a 4x4 rotation.
void rotation_matrix(matrix4 &out, const quat &q)
{
	vec3 x, y, z;
	vuk_math::quat_rows(q, x, y, z);
	out.x.m = x.m;
	out.y.m = y.m;
	out.z.m = z.m;
	vec4_set(&out.t, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Computes rotation * m. The rotation's last row is (0, 0, 0, 1), so m's t passes through
// unchanged and three row products suffice.
void rotate_in_front(matrix4 *dst, const quat &q, const matrix4 *m)
{
	vec3 x, y, z;
	vuk_math::quat_rows(q, x, y, z);
	matrix4 in = *m;
	dst->x.m = vuk_math::row_times(x.m, in);
	dst->y.m = vuk_math::row_times(y.m, in);
	dst->z.m = vuk_math::row_times(z.m, in);
	dst->t.m = in.t.m;
}

// Computes translation * m. Only the last row of the translation differs from the identity, so
// only t changes: row (1, 2, 3, 1) gives x + 2y + 3z + t.
void translate_in_front(matrix4 *dst, __m128 row, const matrix4 *m)
{
	matrix4 in = *m;
	dst->x.m = in.x.m;
	dst->y.m = in.y.m;
	dst->z.m = in.z.m;
	dst->t.m = vuk_math::row_times(row, in);
}

} // namespace

extern "C" {

void matrix4_from_matrix3(struct matrix4 *dst, const struct matrix3 *m)
{
	dst->x.m = m->x.m;
	dst->y.m = m->y.m;
	dst->z.m = m->z.m;
	dst->t.m = m->t.m;
	// A matrix3 origin has w 0; without the 1 here, points would not pick up the translation.
	dst->t.w = 1.0f;
}

void matrix4_from_quat(struct matrix4 *dst, const struct quat *q)
{
	rotation_matrix(*dst, *q);
}

void matrix4_from_axisang(struct matrix4 *dst, const struct axisang *aa)
{
	quat q;
	quat_from_axisang(&q, aa);
	rotation_matrix(*dst, q);
}

void matrix4_mul(struct matrix4 *dst, const struct matrix4 *m1, const struct matrix4 *m2)
{
	// Copies allow dst to be either factor, as the functions below do when they pass the caller's
	// dst and m through.
	const matrix4 b = *m2;
	const matrix4 a = *m1;
	dst->x.m = vuk_math::row_times(a.x.m, b);
	dst->y.m = vuk_math::row_times(a.y.m, b);
	dst->z.m = vuk_math::row_times(a.z.m, b);
	dst->t.m = vuk_math::row_times(a.t.m, b);
}

// Expands along row x with alternating signs, each element times its minor. For the identity only
// column 0 contributes, giving 1.
float matrix4_determinant(const struct matrix4 *m)
{
	float det = 0.0f;
	float sign = 1.0f;
	for (int col = 0; col < 4; col++) {
		det += sign * m->x.ptr[col] * minor_determinant(*m, 0, col);
		sign = -sign;
	}
	return det;
}

// Each row gains v times its own w, so rows with w 0 stay as they are. A t of (5, 0, 0, 1) moved
// by (1, 2, 3) becomes (6, 2, 3, 1).
void matrix4_translate3v(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v)
{
	matrix4 translation;
	matrix4_identity(&translation);
	vec4_set(&translation.t, v->x, v->y, v->z, 1.0f);
	matrix4_mul(dst, m, &translation);
}

void matrix4_translate4v(struct matrix4 *dst, const struct matrix4 *m, const struct vec4 *v)
{
	matrix4 translation;
	matrix4_identity(&translation);
	// The w of v lands in the corner element, so a value other than 1 also scales the w column of
	// the result.
	translation.t.m = v->m;
	matrix4_mul(dst, m, &translation);
}

// Acts after m and therefore turns m's translation as well, whereas matrix4_rotate_i leaves t
// alone.
void matrix4_rotate(struct matrix4 *dst, const struct matrix4 *m, const struct quat *q)
{
	matrix4 rotation;
	rotation_matrix(rotation, *q);
	matrix4_mul(dst, m, &rotation);
}

void matrix4_rotate_aa(struct matrix4 *dst, const struct matrix4 *m, const struct axisang *aa)
{
	quat q;
	quat_from_axisang(&q, aa);
	matrix4_rotate(dst, m, &q);
}

// Multiplies columns, translation included: scaling x by 2 takes t (3, 0, 0, 1) to (6, 0, 0, 1).
// matrix4_scale_i multiplies rows and keeps t.
void matrix4_scale(struct matrix4 *dst, const struct matrix4 *m, const struct vec3 *v)
{
	matrix4 scale;
	matrix4_identity(&scale);
	scale.x.x = v->x;
	scale.y.y = v->y;
	scale.z.z = v->z;
	matrix4_mul(dst, m, &scale);
}

void matrix4_translate3v_i(struct matrix4 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	// _mm_set_ps takes the highest lane first, so x ends up in lane 0 and w is 1.
	translate_in_front(dst, _mm_set_ps(1.0f, v->z, v->y, v->x), m);
}

void matrix4_translate4v_i(struct matrix4 *dst, const struct vec4 *v, const struct matrix4 *m)
{
	translate_in_front(dst, v->m, m);
}

void matrix4_rotate_i(struct matrix4 *dst, const struct quat *q, const struct matrix4 *m)
{
	rotate_in_front(dst, *q, m);
}

void matrix4_rotate_aa_i(struct matrix4 *dst, const struct axisang *aa, const struct matrix4 *m)
{
	quat q;
	quat_from_axisang(&q, aa);
	rotate_in_front(dst, q, m);
}

void matrix4_scale_i(struct matrix4 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	// Read out before any write, since v may lie inside dst.
	float sx = v->x, sy = v->y, sz = v->z;
	matrix4 in = *m;
	vec4_mulf(&dst->x, &in.x, sx);
	vec4_mulf(&dst->y, &in.y, sy);
	vec4_mulf(&dst->z, &in.z, sz);
	dst->t.m = in.t.m;
}

bool matrix4_inv(struct matrix4 *dst, const struct matrix4 *m)
{
	const matrix4 in = *m;
	float det = matrix4_determinant(&in);
	// The limit is absolute, so small scales count as singular: a uniform scale of 0.05 has
	// determinant 0.000125 and is refused.
	if (fabs((double)det) < 0.0005)
		return false;

	matrix4 out;
	for (int i = 0; i < 4; i++) {
		// The cofactor of row i, column j is stored at row j, column i; this transposition is what
		// turns cofactors into the inverse.
		for (int j = 0; j < 4; j++) {
			float sign = ((i + j) & 1) ? -1.0f : 1.0f;
			(&out.x)[j].ptr[i] = sign * minor_determinant(in, i, j) / det;
		}
	}
	*dst = out;
	return true;
}

void matrix4_transpose(struct matrix4 *dst, const struct matrix4 *m)
{
	// All four rows are in registers before the first store, so dst may be m.
	__m128 r0 = m->x.m, r1 = m->y.m, r2 = m->z.m, r3 = m->t.m;
	_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
	dst->x.m = r0;
	dst->y.m = r1;
	dst->z.m = r2;
	dst->t.m = r3;
}
}
