// Exported operations of the three-component vector.
#include "vec3.h"
#include "math-internal.hpp"
#include "matrix3.h"
#include "plane.h"

#include <stdlib.h>

// Implements the vector operations that need plane, matrix or four-component types, and random
// vectors. Transforms reduce to dot products or the shared row-times-matrix helper. The mask here
// keeps 15 bits, so the range holds however large RAND_MAX is.
int vuk_math::rand_0_32767()
{
	return rand() & 0x7fff;
}

extern "C" {

void vec3_from_vec4(struct vec3 *dst, const struct vec4 *v)
{
	vec3_set_m128(dst, v->m);
}

float vec3_plane_dist(const struct vec3 *v, const struct plane *p)
{
	return vec3_dot(v, &p->dir) - p->dist;
}

void vec3_rotate(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m)
{
	vec3 in = *v;
	vec3_set(dst, vec3_dot(&in, &m->x), vec3_dot(&in, &m->y), vec3_dot(&in, &m->z));
}

void vec3_transform(struct vec3 *dst, const struct vec3 *v, const struct matrix4 *m)
{
	// _mm_set_ps takes the highest lane first, so the 1 lands in w.
	__m128 point = _mm_set_ps(1.0f, v->z, v->y, v->x);
	vec3_set_m128(dst, vuk_math::row_times(point, *m));
}

void vec3_transform3x4(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m)
{
	vec3 d;
	vec3_sub(&d, v, &m->t);
	vec3_set(dst, vec3_dot(&d, &m->x), vec3_dot(&d, &m->y), vec3_dot(&d, &m->z));
}

void vec3_mirror(struct vec3 *dst, const struct vec3 *v, const struct plane *p)
{
	vec3 offset;
	// Needs a unit-length dir. With dir (0, 1, 0) and dist 2, (0, 5, 0) is 3 away and lands at (0,
	// -1, 0).
	vec3_mulf(&offset, &p->dir, 2.0f * vec3_plane_dist(v, p));
	vec3_sub(dst, v, &offset);
}

void vec3_mirrorv(struct vec3 *dst, const struct vec3 *v, const struct vec3 *vec)
{
	vec3 offset;
	vec3_mulf(&offset, vec, 2.0f * vec3_dot(v, vec));
	vec3_sub(dst, v, &offset);
}

void vec3_rand(struct vec3 *dst, int positive_only)
{
	// Drawn in separate statements because the evaluation order of call arguments is unspecified.
	float x = vuk_math::rand_component(positive_only);
	float y = vuk_math::rand_component(positive_only);
	float z = vuk_math::rand_component(positive_only);
	vec3_set(dst, x, y, z);
}
}
