/* 3x4 matrix: rotation rows x, y, z and an origin t, all with w lanes 0. */
#pragma once

#include "vec3.h"

VUK_C_BEGIN

struct matrix4;
struct quat;
struct axisang;
struct plane;

struct matrix3 {
	struct vec3 x, y, z, t;
};
typedef struct matrix3 matrix3;

static inline void matrix3_copy(struct matrix3 *dst, const struct matrix3 *m)
{
	dst->x.m = m->x.m;
	dst->y.m = m->y.m;
	dst->z.m = m->z.m;
	dst->t.m = m->t.m;
}

static inline void matrix3_identity(struct matrix3 *dst)
{
	vec3_set(&dst->x, 1.0f, 0.0f, 0.0f);
	vec3_set(&dst->y, 0.0f, 1.0f, 0.0f);
	vec3_set(&dst->z, 0.0f, 0.0f, 1.0f);
	vec3_zero(&dst->t);
}

EXPORT void matrix3_from_quat(struct matrix3 *dst, const struct quat *q);
EXPORT void matrix3_from_axisang(struct matrix3 *dst, const struct axisang *aa);
EXPORT void matrix3_from_matrix4(struct matrix3 *dst, const struct matrix4 *m);

EXPORT void matrix3_mul(struct matrix3 *dst, const struct matrix3 *m1, const struct matrix3 *m2);
EXPORT void matrix3_rotate(struct matrix3 *dst, const struct matrix3 *m, const struct quat *q);
EXPORT void matrix3_rotate_aa(struct matrix3 *dst, const struct matrix3 *m, const struct axisang *aa);
EXPORT void matrix3_scale(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v);
/* Transposes the rotation and negates the origin into it: the inverse of a rigid transform. */
EXPORT void matrix3_transpose(struct matrix3 *dst, const struct matrix3 *m);
EXPORT bool matrix3_inv(struct matrix3 *dst, const struct matrix3 *m);

EXPORT void matrix3_mirror(struct matrix3 *dst, const struct matrix3 *m, const struct plane *p);
EXPORT void matrix3_mirrorv(struct matrix3 *dst, const struct matrix3 *m, const struct vec3 *v);

VUK_C_END
