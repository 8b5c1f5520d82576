/* Rotation quaternion: vector part x, y, z and scalar part w; identity (0, 0, 0, 1). */
#pragma once

#include "vec3.h"

/* Gives rotations one storage that scalar code reads by name or index and SSE code reads as a
   register. Axis-angle values and matrices are converted into it, products and interpolation
   combine the results, and quat_get_dir turns one back into a direction. The interpolating
   functions take the dot product as a cosine, so they need unit input. */
VUK_C_BEGIN

struct axisang;
struct matrix3;
struct matrix4;

struct quat {
	/* x is lane 0 and w lane 3, matching ptr[0] to ptr[3]; index-based code relies on this order. */
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};
typedef struct quat quat;

static inline void quat_identity(struct quat *q)
{
	q->m = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
}

static inline void quat_set(struct quat *dst, float x, float y, float z, float w)
{
	/* _mm_set_ps lists the highest lane first, hence the reversed arguments. */
	dst->m = _mm_set_ps(w, z, y, x);
}

static inline void quat_copy(struct quat *dst, const struct quat *q)
{
	dst->m = q->m;
}

static inline float quat_dot(const struct quat *q1, const struct quat *q2)
{
	return math_lane_sum(_mm_mul_ps(q1->m, q2->m));
}

EXPORT void quat_mul(struct quat *dst, const struct quat *q1, const struct quat *q2);
EXPORT void quat_from_axisang(struct quat *dst, const struct axisang *aa);
EXPORT void quat_from_matrix3(struct quat *dst, const struct matrix3 *m);
EXPORT void quat_from_matrix4(struct quat *dst, const struct matrix4 *m);
EXPORT void quat_get_dir(struct vec3 *dst, const struct quat *q);
EXPORT void quat_set_look_dir(struct quat *dst, const struct vec3 *dir);
EXPORT void quat_log(struct quat *dst, const struct quat *q);
EXPORT void quat_exp(struct quat *dst, const struct quat *q);
EXPORT void quat_interpolate(struct quat *dst, const struct quat *q1, const struct quat *q2, float t);
EXPORT void quat_get_tangent(struct quat *dst, const struct quat *prev, const struct quat *q, const struct quat *next);
EXPORT void quat_interpolate_cubic(struct quat *dst, const struct quat *q1, const struct quat *q2,
				   const struct quat *m1, const struct quat *m2, float t);

VUK_C_END
