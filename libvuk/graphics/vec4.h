/* Four-component float vector in one 16-byte lane set; also the colour type (red, green, blue,
 * alpha). */
#pragma once

#include "math-defs.h"

#include <xmmintrin.h>

/* Computes on four floats at once with SSE instructions. The fourth lane is real data here, so
   results go straight into m with nothing cleared afterwards. Length and distance go through the
   dot product and so include w. The inline operations read their inputs before storing, so dst may
   also be an input. */
VUK_C_BEGIN

struct vec3;
struct matrix4;

/* ptr[0] to ptr[3] are x to w. The __m128 member requires 16-byte alignment, on the heap as well. */
struct vec4 {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};
typedef struct vec4 vec4;

static inline void vec4_zero(struct vec4 *dst)
{
	dst->m = _mm_setzero_ps();
}

static inline void vec4_set(struct vec4 *dst, float x, float y, float z, float w)
{
	/* Arguments run from the highest lane to the lowest, hence the reversed order. */
	dst->m = _mm_set_ps(w, z, y, x);
}

static inline void vec4_copy(struct vec4 *dst, const struct vec4 *v)
{
	dst->m = v->m;
}

static inline void vec4_add(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_add_ps(v1->m, v2->m);
}

static inline void vec4_sub(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_sub_ps(v1->m, v2->m);
}

static inline void vec4_mul(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_mul_ps(v1->m, v2->m);
}

static inline void vec4_div(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_div_ps(v1->m, v2->m);
}

static inline void vec4_addf(struct vec4 *dst, const struct vec4 *v, float f)
{
	/* f reaches w too, so adding to a colour also changes its alpha; the other scalar operations
	   do the same. */
	dst->m = _mm_add_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_subf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_sub_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_mulf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_mul_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_divf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_div_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_neg(struct vec4 *dst, const struct vec4 *v)
{
	dst->m = _mm_sub_ps(_mm_setzero_ps(), v->m);
}

static inline float vec4_dot(const struct vec4 *v1, const struct vec4 *v2)
{
	/* All four products count: (1, 2, 3, 1) with itself gives 1 + 4 + 9 + 1 = 15. */
	return math_lane_sum(_mm_mul_ps(v1->m, v2->m));
}

static inline float vec4_len(const struct vec4 *v)
{
	float dot = vec4_dot(v, v);
	/* A point stored with w = 1 has that 1 in its length: (0, 0, 0, 1) measures 1. */
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float vec4_dist(const struct vec4 *v1, const struct vec4 *v2)
{
	struct vec4 diff;
	/* Equal w values cancel here, so two points with w = 1 get their ordinary three-dimensional
	   distance. */
	vec4_sub(&diff, v2, v1);
	return vec4_len(&diff);
}

static inline void vec4_min(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_min_ps(v1->m, v2->m);
}

static inline void vec4_minf(struct vec4 *dst, const struct vec4 *v, float f)
{
	/* Caps each lane: (0.5, 1.5, 2, 1) with 1 gives (0.5, 1, 1, 1). _mm_min_ps returns its second
	   operand for NaN, so a NaN lane becomes f. */
	dst->m = _mm_min_ps(v->m, _mm_set1_ps(f));
}

static inline void vec4_max(struct vec4 *dst, const struct vec4 *v1, const struct vec4 *v2)
{
	dst->m = _mm_max_ps(v1->m, v2->m);
}

static inline void vec4_maxf(struct vec4 *dst, const struct vec4 *v, float f)
{
	dst->m = _mm_max_ps(v->m, _mm_set1_ps(f));
}

EXPORT void vec4_from_vec3(struct vec4 *dst, const struct vec3 *v);
/* v times m with all four components; the input's own w takes part. */
EXPORT void vec4_transform(struct vec4 *dst, const struct vec4 *v, const struct matrix4 *m);

VUK_C_END
