// Exported operations of the rotation quaternion.
#include "quat.h"
#include "axisang.h"
#include "math-internal.hpp"
#include "matrix3.h"
#include "matrix4.h"

namespace {

// Reads the upper-left 3x3 block, which lies at the same place in matrix3 and matrix4.
void quat_from_rows(quat *dst, const float *rows[3])
{
	auto m = [rows](int r, int c) { return rows[r][c]; };
	float trace = m(0, 0) + m(1, 1) + m(2, 2);
	quat out;

	// For a rotation matrix the trace is 4w^2 - 1, so s is 2w and f is 1 / (4w). The identity has
	// trace 3, giving s 2 and w 1.
	if (trace > 0.0f) {
		float s = sqrtf(trace + 1.0f);
		float f = 0.5f / s;
		out.w = s * 0.5f;
		out.x = (m(1, 2) - m(2, 1)) * f;
		out.y = (m(2, 0) - m(0, 2)) * f;
		out.z = (m(0, 1) - m(1, 0)) * f;
	} else {
		// With w possibly near 0, dividing by it would be unreliable, so the largest diagonal
		// element picks the component to divide by. A half turn about z has diagonal (-1, -1, 1):
		// i is 2, s is 2, z is 1 and w is 0.
		int i = m(0, 0) <= m(1, 1) ? 1 : 0;
		if (m(2, 2) > m(i, i))
			i = 2;
		// j and k follow i cyclically, which keeps the sign of the difference used for w right.
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;
		float s = sqrtf(m(i, i) - m(j, j) - m(k, k) + 1.0f);
		float f = 0.5f / s;
		out.ptr[i] = s * 0.5f;
		out.ptr[j] = (m(j, i) + m(i, j)) * f;
		out.ptr[k] = (m(k, i) + m(i, k)) * f;
		out.w = (m(j, k) - m(k, j)) * f;
	}
	*dst = out;
}

// The angle is in radians, and the axis must have length 1 for the result to be a unit quaternion.
void axis_angle_quat(quat *dst, float x, float y, float z, float angle)
{
	float half_sin = sinf(angle * 0.5f);
	quat_set(dst, x * half_sin, y * half_sin, z * half_sin, cosf(angle * 0.5f));
}

} // namespace

extern "C" {

void quat_mul(struct quat *dst, const struct quat *q1, const struct quat *q2)
{
	const quat a = *q1, b = *q2;
	vec3 av, bv, cross, out;
	vec3_set(&av, a.x, a.y, a.z);
	vec3_set(&bv, b.x, b.y, b.z);
	// The cross product must come before the two scalings, which overwrite av and bv.
	vec3_cross(&cross, &av, &bv);
	vec3_mulf(&av, &av, b.w);
	vec3_mulf(&bv, &bv, a.w);
	vec3_add(&out, &cross, &av);
	vec3_add(&out, &out, &bv);
	float w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
	quat_set(dst, out.x, out.y, out.z, w);
}

void quat_from_axisang(struct quat *dst, const struct axisang *aa)
{
	axis_angle_quat(dst, aa->x, aa->y, aa->z, aa->w);
}

void quat_from_matrix3(struct quat *dst, const struct matrix3 *m)
{
	const float *rows[3] = {m->x.ptr, m->y.ptr, m->z.ptr};
	quat_from_rows(dst, rows);
}

void quat_from_matrix4(struct quat *dst, const struct matrix4 *m)
{
	const float *rows[3] = {m->x.ptr, m->y.ptr, m->z.ptr};
	quat_from_rows(dst, rows);
}

// The z row is where the rotation takes (0, 0, 1); the identity returns exactly that.
void quat_get_dir(struct vec3 *dst, const struct quat *q)
{
	vec3 x, y, z;
	vuk_math::quat_rows(*q, x, y, z);
	vec3_copy(dst, &z);
}

// Turns the z axis onto the reversed direction, by a heading about y and a pitch about negative x.
// Looking along (0, 0, -1) therefore gives the identity.
void quat_set_look_dir(struct quat *dst, const struct vec3 *dir)
{
	vec3 n;
	vec3_norm(&n, dir);
	vec3_neg(&n, &n);

	/* A rotation is only skipped where its angle is undefined or zero; skipping it
	   elsewhere would leave most directions unrotated. */
	quat heading, pitch;
	bool has_heading = fabsf(n.x) > EPSILON || fabsf(n.z) > EPSILON;
	bool has_pitch = fabsf(n.y) > EPSILON;
	if (has_heading)
		axis_angle_quat(&heading, 0.0f, 1.0f, 0.0f, atan2f(n.x, n.z));
	if (has_pitch)
		axis_angle_quat(&pitch, -1.0f, 0.0f, 0.0f, asinf(n.y));

	// In this product the pitch acts first and the heading second; swapping them would tilt about
	// the wrong axis.
	if (has_heading && has_pitch)
		quat_mul(dst, &heading, &pitch);
	else if (has_heading)
		quat_copy(dst, &heading);
	else if (has_pitch)
		quat_copy(dst, &pitch);
	else
		quat_identity(dst);
}

// Expects a unit quaternion, whose vector part is the axis times the sine of the half angle, and
// rescales it to the axis times the half angle, with w 0.
void quat_log(struct quat *dst, const struct quat *q)
{
	const quat in = *q;
	float angle = acosf(in.w);
	float sine = sinf(angle);
	quat_set(dst, in.x, in.y, in.z, 0.0f);
	// Near the identity, angle / sine tends to 1, so the vector part is kept instead of dividing
	// by almost 0.
	if (fabsf(in.w) < 1.0f && fabsf(sine) >= EPSILON) {
		float f = angle / sine;
		dst->x *= f;
		dst->y *= f;
		dst->z *= f;
	}
}

// Reverses quat_log and ignores the w of q. For tiny angles sin(angle) / angle is taken as 1.
void quat_exp(struct quat *dst, const struct quat *q)
{
	const quat in = *q;
	float angle = sqrtf(in.x * in.x + in.y * in.y + in.z * in.z);
	float f = angle > EPSILON ? sinf(angle) / angle : 1.0f;
	quat_set(dst, in.x * f, in.y * f, in.z * f, cosf(angle));
}

void quat_interpolate(struct quat *dst, const struct quat *q1, const struct quat *q2, float t)
{
	const quat a = *q1, b = *q2;
	float angle = acosf(quat_dot(&a, &b));

	// Rounding can push the dot product of equal inputs above 1, where acosf gives NaN; the
	// comparison is then false and the linear blend below is used.
	if (angle >= EPSILON) {
		float sine = sinf(angle);
		__m128 fa = _mm_set1_ps(sinf((1.0f - t) * angle) / sine);
		__m128 fb = _mm_set1_ps(sinf(t * angle) / sine);
		dst->m = _mm_add_ps(_mm_mul_ps(a.m, fa), _mm_mul_ps(b.m, fb));
	} else {
		dst->m = _mm_add_ps(a.m, _mm_mul_ps(_mm_sub_ps(b.m, a.m), _mm_set1_ps(t)));
	}
}

// Averages the step into q and the step out of it, which comes to half of next - prev.
void quat_get_tangent(struct quat *dst, const struct quat *prev, const struct quat *q, const struct quat *next)
{
	__m128 to_q = _mm_sub_ps(q->m, prev->m);
	__m128 from_q = _mm_sub_ps(next->m, q->m);
	dst->m = _mm_mul_ps(_mm_add_ps(to_q, from_q), _mm_set1_ps(0.5f));
}

void quat_interpolate_cubic(struct quat *dst, const struct quat *q1, const struct quat *q2, const struct quat *m1,
			    const struct quat *m2, float t)
{
	quat a, b;
	quat_interpolate(&a, q1, q2, t);
	quat_interpolate(&b, m1, m2, t);
	// The weight is 0 at t 0 and 1, so the curve meets q1 and q2 there, and peaks at 0.5 midway,
	// where m1 and m2 pull hardest.
	quat_interpolate(dst, &a, &b, 2.0f * t * (1.0f - t));
}
}
