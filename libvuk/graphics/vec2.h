/* Two-component float vector: positions, sizes and scales. */
#pragma once

#include "math-defs.h"

/* Does componentwise arithmetic, lengths and limits on two floats, mostly in inline functions.
   Most results pass through vec2_set, whose arguments are computed before dst is written, so dst
   may also be an input. Length and distance rest on the dot product. The functions declared at the
   end are exported instead of inlined. */
VUK_C_BEGIN

struct vec2 {
	/* The same two floats by name or by index: ptr[0] is x and ptr[1] is y. */
	union {
		struct {
			float x, y;
		};
		float ptr[2];
	};
};
typedef struct vec2 vec2;

static inline void vec2_zero(struct vec2 *dst)
{
	dst->x = 0.0f;
	dst->y = 0.0f;
}

static inline void vec2_set(struct vec2 *dst, float x, float y)
{
	dst->x = x;
	dst->y = y;
}

static inline void vec2_copy(struct vec2 *dst, const struct vec2 *v)
{
	dst->x = v->x;
	dst->y = v->y;
}

static inline void vec2_add(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x + v2->x, v1->y + v2->y);
}

static inline void vec2_sub(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x - v2->x, v1->y - v2->y);
}

static inline void vec2_mul(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	vec2_set(dst, v1->x * v2->x, v1->y * v2->y);
}

static inline void vec2_div(struct vec2 *dst, const struct vec2 *v1, const struct vec2 *v2)
{
	/* Zero divisors are not caught; they give infinity or NaN as float division does. */
	vec2_set(dst, v1->x / v2->x, v1->y / v2->y);
}

static inline void vec2_addf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x + f, v->y + f);
}

static inline void vec2_subf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x - f, v->y - f);
}

static inline void vec2_mulf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x * f, v->y * f);
}

static inline void vec2_divf(struct vec2 *dst, const struct vec2 *v, float f)
{
	vec2_set(dst, v->x / f, v->y / f);
}

static inline void vec2_neg(struct vec2 *dst, const struct vec2 *v)
{
	vec2_set(dst, -v->x, -v->y);
}

static inline float vec2_dot(const struct vec2 *v1, const struct vec2 *v2)
{
	return v1->x * v2->x + v1->y * v2->y;
}

static inline float vec2_len(const struct vec2 *v)
{
	float dot = vec2_dot(v, v);
	/* A zero or NaN sum gives 0 without reaching sqrtf. For (3, 4) the sum is 25 and the length 5. */
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float vec2_dist(const struct vec2 *v1, const struct vec2 *v2)
{
	struct vec2 diff;
	/* The order of subtraction does not matter once squared: (1, 1) and (4, 5) differ by (3, 4), a
	   distance of 5. */
	vec2_sub(&diff, v2, v1);
	return vec2_len(&diff);
}

static inline void vec2_minf(struct vec2 *dst, const struct vec2 *v, float val)
{
	/* Caps each component at val: (2, 7) with 5 gives (2, 5). A NaN component fails the comparison
	   and becomes val. */
	vec2_set(dst, v->x < val ? v->x : val, v->y < val ? v->y : val);
}

static inline void vec2_min(struct vec2 *dst, const struct vec2 *v, const struct vec2 *min_v)
{
	/* Chosen per axis, so the result can be neither input: (1, 8) and (4, 3) give (1, 3). */
	vec2_set(dst, v->x < min_v->x ? v->x : min_v->x, v->y < min_v->y ? v->y : min_v->y);
}

static inline void vec2_maxf(struct vec2 *dst, const struct vec2 *v, float val)
{
	/* Raises each component to at least val: (2, 7) with 5 gives (5, 7). */
	vec2_set(dst, v->x > val ? v->x : val, v->y > val ? v->y : val);
}

static inline void vec2_max(struct vec2 *dst, const struct vec2 *v, const struct vec2 *max_v)
{
	vec2_set(dst, v->x > max_v->x ? v->x : max_v->x, v->y > max_v->y ? v->y : max_v->y);
}

EXPORT void vec2_abs(struct vec2 *dst, const struct vec2 *v);
EXPORT void vec2_floor(struct vec2 *dst, const struct vec2 *v);
EXPORT void vec2_ceil(struct vec2 *dst, const struct vec2 *v);
EXPORT bool vec2_close(const struct vec2 *v1, const struct vec2 *v2, float epsilon);
/* Leaves dst as it was for a zero-length vector. */
EXPORT void vec2_norm(struct vec2 *dst, const struct vec2 *v);

VUK_C_END
