// Exported operations of the 3x4 matrix.
#include "matrix3.h"
#include "axisang.h"
#include "math-internal.hpp"
#include "matrix4.h"
#include "plane.h"
#include "quat.h"

extern "C" {

// Builds the rows with quat_rows, which divides by the squared length, so q need not be a unit
// quaternion: (0, 0, 0, 2) still gives the identity. A zero quaternion gives the identity as well.
void matrix3_from_quat(struct matrix3 *dst, const struct quat *q)
{
	vuk_math::quat_rows(*q, dst->x, dst->y, dst->z);
	vec3_zero(&dst->t);
}

void matrix3_from_axisang(struct matrix3 *dst, const struct axisang *aa)
{
	quat q;
	quat_from_axisang(&q, aa);
	matrix3_from_quat(dst, &q);
}

void matrix3_from_matrix4(struct matrix3 *dst, const struct matrix4 *m)
{
	vec3_set_m128(&dst->x, m->x.m);
	vec3_set_m128(&dst->y, m->y.m);
	vec3_set_m128(&dst->z, m->z.m);
	vec3_set_m128(&dst->t, m->t.m);
}

void matrix3_mul(struct matrix3 *dst, const struct matrix3 *m1, const struct matrix3 *m2)
{
	// Both inputs are copied so that dst may be m1 or m2; otherwise writing dst->x would change a
	// row still to be read.
	const matrix3 a = *m1;
	const matrix3 b = *m2;
	vec3_rotate(&dst->x, &a.x, &b);
	vec3_rotate(&dst->y, &a.y, &b);
	vec3_rotate(&dst->z, &a.z, &b);
	// The origin is a point, so it also takes b's translation, while the three rows are only
	// turned.
	vec3_transform3x4(&dst->t, &a.t, &b);
}

// The rotation is multiplied on the right, so it acts after m and turns the origin too.
void matrix3_rotate(struct matrix3 *dst, const struct matrix3 *m, const struct quat *q)
{
	matrix3 rotation;
	matrix3_from_quat(&rotation, q);
	matrix3_mul(dst, m, &rotation);
}

void matrix3_rotate_aa(struct matrix3 *dst, const struct matrix3 *m, const struct axisang *aa)
{
	matrix3 rotation;
	matrix3_from_axisang(&rotation, aa);
	matrix3_mul(dst, m, &rotation);
}

void matrix3_scale(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v)
{
	// Copied because v may point at a row of dst, which the next lines overwrite.
	const vec3 scale = *v;
	vec3_mul(&dst->x, &m->x, &scale);
	vec3_mul(&dst->y, &m->y, &scale);
	vec3_mul(&dst->z, &m->z, &scale);
	vec3_mul(&dst->t, &m->t, &scale);
}

void matrix3_transpose(struct matrix3 *dst, const struct matrix3 *m)
{
	const matrix3 in = *m;
	vec3_set(&dst->x, in.x.x, in.y.x, in.z.x);
	vec3_set(&dst->y, in.x.y, in.y.y, in.z.y);
	vec3_set(&dst->z, in.x.z, in.y.z, in.z.z);
	// Each component is minus the old origin dotted with an old row. With identity rows, t (1, 2,
	// 3) becomes (-1, -2, -3).
	vec3_set(&dst->t, -vec3_dot(&in.t, &in.x), -vec3_dot(&in.t, &in.y), -vec3_dot(&in.t, &in.z));
}

bool matrix3_inv(struct matrix3 *dst, const struct matrix3 *m)
{
	// A singular matrix returns before dst is written, so it keeps its contents.
	matrix4 extended, inverse;
	matrix4_from_matrix3(&extended, m);
	if (!matrix4_inv(&inverse, &extended))
		return false;
	// The inverse's t row ends in w 1, which a matrix3 row must not hold.
	vec3_set_m128(&dst->x, inverse.x.m);
	vec3_set_m128(&dst->y, inverse.y.m);
	vec3_set_m128(&dst->z, inverse.z.m);
	vec3_set_m128(&dst->t, inverse.t.m);
	return true;
}

// The rows are directions and need only the plane's normal; the origin is a point and needs its
// distance as well.
void matrix3_mirror(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p)
{
	vec3_mirrorv(&dst->x, &m->x, &p->dir);
	vec3_mirrorv(&dst->y, &m->y, &p->dir);
	vec3_mirrorv(&dst->z, &m->z, &p->dir);
	vec3_mirror(&dst->t, &m->t, p);
}

void matrix3_mirrorv(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v)
{
	const vec3 dir = *v;
	vec3_mirrorv(&dst->x, &m->x, &dir);
	vec3_mirrorv(&dst->y, &m->y, &dir);
	vec3_mirrorv(&dst->z, &m->z, &dir);
	vec3_mirrorv(&dst->t, &m->t, &dir);
}
}
