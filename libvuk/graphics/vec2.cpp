// Exported operations of the two-component vector.
#include "vec2.h"

extern "C" {

void vec2_abs(struct vec2 *dst, const struct vec2 *v)
{
	vec2_set(dst, fabsf(v->x), fabsf(v->y));
}

void vec2_floor(struct vec2 *dst, const struct vec2 *v)
{
	vec2_set(dst, floorf(v->x), floorf(v->y));
}

void vec2_ceil(struct vec2 *dst, const struct vec2 *v)
{
	vec2_set(dst, ceilf(v->x), ceilf(v->y));
}

// Each axis is tested on its own, so epsilon bounds the difference per component and not the
// distance.
bool vec2_close(const struct vec2 *v1, const struct vec2 *v2, float epsilon)
{
	return close_float(v1->x, v2->x, epsilon) && close_float(v1->y, v2->y, epsilon);
}

void vec2_norm(struct vec2 *dst, const struct vec2 *v)
{
	float len = vec2_len(v);
	// Avoids dividing by zero; (3, 4) has length 5 and becomes (0.6, 0.8).
	if (len > 0.0f)
		vec2_mulf(dst, v, 1.0f / len);
}
}
