// Exported operations of the four-component vector.
#include "vec4.h"
#include "math-internal.hpp"

extern "C" {

void vec4_from_vec3(struct vec4 *dst, const struct vec3 *v)
{
	// With w at 1, the matrix's fourth row counts in full when vec4_transform follows.
	vec4_set(dst, v->x, v->y, v->z, 1.0f);
}

void vec4_transform(struct vec4 *dst, const struct vec4 *v, const struct matrix4 *m)
{
	dst->m = vuk_math::row_times(v->m, *m);
}
}
