/* Axis-aligned bounding box. */
#pragma once

#include "vec3.h"

VUK_C_BEGIN

struct matrix3;
struct matrix4;
struct plane;

struct bounds {
	struct vec3 min, max;
};
typedef struct bounds bounds;

/* Side of a plane a box lies on, answered by bounds_plane_test. */
enum bounds_plane_side {
	BOUNDS_BEHIND_PLANE = -1,
	BOUNDS_ON_PLANE = 0,
	BOUNDS_IN_FRONT_OF_PLANE = 1,
};

static inline void bounds_zero(struct bounds *dst)
{
	vec3_zero(&dst->min);
	vec3_zero(&dst->max);
}

static inline void bounds_copy(struct bounds *dst, const struct bounds *b)
{
	vec3_copy(&dst->min, &b->min);
	vec3_copy(&dst->max, &b->max);
}

EXPORT void bounds_move(struct bounds *dst, const struct bounds *b, const struct vec3 *v);
EXPORT void bounds_scale(struct bounds *dst, const struct bounds *b, const struct vec3 *v);
EXPORT void bounds_merge(struct bounds *dst, const struct bounds *b1, const struct bounds *b2);
EXPORT void bounds_merge_point(struct bounds *dst, const struct bounds *b, const struct vec3 *v);
/* Corner i in 0..7; an index above 7 leaves dst as it was. */
EXPORT void bounds_get_point(struct vec3 *dst, const struct bounds *b, unsigned int i);
EXPORT void bounds_get_center(struct vec3 *dst, const struct bounds *b);
EXPORT void bounds_transform(struct bounds *dst, const struct bounds *b, const struct matrix4 *m);
EXPORT void bounds_transform3x4(struct bounds *dst, const struct bounds *b, const struct matrix3 *m);
/* True with orig + *t dir where the ray enters the box (where it leaves, when it starts inside). */
EXPORT bool bounds_intersection_ray(const struct bounds *b, const struct vec3 *orig, const struct vec3 *dir, float *t);
/* t is the fraction along the segment from start to end. */
EXPORT bool bounds_intersection_line(const struct bounds *b, const struct vec3 *v1, const struct vec3 *v2, float *t);
/* One of enum bounds_plane_side. */
EXPORT int bounds_plane_test(const struct bounds *b, const struct plane *p);
EXPORT bool bounds_under_plane(const struct bounds *b, const struct plane *p);
EXPORT bool bounds_intersects(const struct bounds *b, const struct bounds *test, float epsilon);
EXPORT bool bounds_intersects_obb(const struct bounds *b, const struct bounds *test, const struct matrix4 *m,
				  float epsilon);
EXPORT bool bounds_intersects_obb3x4(const struct bounds *b, const struct bounds *test, const struct matrix3 *m,
				     float epsilon);
EXPORT float bounds_min_dist(const struct bounds *b, const struct plane *p);

VUK_C_END
