/* Plane of the points p with dot(p, dir) = dist. */
#pragma once

#include "vec3.h"

VUK_C_BEGIN

struct matrix3;
struct matrix4;

struct plane {
	struct vec3 dir;
	float dist;
};
typedef struct plane plane;

static inline void plane_copy(struct plane *dst, const struct plane *p)
{
	vec3_copy(&dst->dir, &p->dir);
	dst->dist = p->dist;
}

static inline void plane_set(struct plane *dst, const struct vec3 *dir, float dist)
{
	vec3_copy(&dst->dir, dir);
	dst->dist = dist;
}

EXPORT void plane_from_tri(struct plane *dst, const struct vec3 *v1, const struct vec3 *v2, const struct vec3 *v3);
EXPORT void plane_transform(struct plane *dst, const struct plane *p, const struct matrix4 *m);
EXPORT void plane_transform3x4(struct plane *dst, const struct plane *p, const struct matrix3 *m);
/* True with orig + *t dir on the plane; false (t 0) when the ray runs parallel to it. */
EXPORT bool plane_intersection_ray(const struct plane *p, const struct vec3 *orig, const struct vec3 *dir, float *t);
/* t is the fraction along the segment from start to end. */
EXPORT bool plane_intersection_line(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, float *t);
/* True when at least one point lies precision or more away from the plane. */
EXPORT bool plane_tri_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, const struct vec3 *v3,
			     float precision);
EXPORT bool plane_line_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, float precision);

VUK_C_END
