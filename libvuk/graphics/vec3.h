/* Three-component float vector in a 16-byte lane set; w is always 0 so four-lane sums hold. */
#pragma once

#include "math-defs.h"

#include <xmmintrin.h>

/* Computes on all four lanes at once with SSE instructions, the fourth being padding. Arithmetic
   can disturb that lane, so its results are stored through vec3_set_m128, which clears it again.
   The dot product counts on this, and length, distance and normalisation count on the dot product.
   The inline operations read their inputs before storing, so dst may also be an input. Operations
   on planes, matrices and vec4 are only declared here, so forward declarations are enough. */
VUK_C_BEGIN

struct plane;
struct matrix3;
struct matrix4;
struct vec4;

/* The __m128 member makes the type 16-byte aligned, which heap storage for it must respect too.
   Code that writes w or ptr[3] directly must leave 0 there. */
struct vec3 {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
		__m128 m;
	};
};
typedef struct vec3 vec3;

/* Stores a lane set as a vec3, clearing w. */
static inline void vec3_set_m128(struct vec3 *dst, __m128 m)
{
	dst->m = m;
	dst->w = 0.0f;
}

static inline void vec3_zero(struct vec3 *dst)
{
	dst->m = _mm_setzero_ps();
}

static inline void vec3_set(struct vec3 *dst, float x, float y, float z)
{
	/* _mm_set_ps takes lanes from highest to lowest, so the reversed order puts x in lane 0. */
	dst->m = _mm_set_ps(0.0f, z, y, x);
}

static inline void vec3_copy(struct vec3 *dst, const struct vec3 *v)
{
	/* Copies w as it is, so the source must already hold 0 there. */
	dst->m = v->m;
}

static inline void vec3_add(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set_m128(dst, _mm_add_ps(v1->m, v2->m));
}

static inline void vec3_sub(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set_m128(dst, _mm_sub_ps(v1->m, v2->m));
}

static inline void vec3_mul(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set_m128(dst, _mm_mul_ps(v1->m, v2->m));
}

static inline void vec3_div(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	/* The w lane computes 0 / 0, which is NaN; without the clearing store it would spoil every
	   later dot product. */
	vec3_set_m128(dst, _mm_div_ps(v1->m, v2->m));
}

static inline void vec3_addf(struct vec3 *dst, const struct vec3 *v, float f)
{
	/* f is added to w as well: (1, 2, 3) plus 5 is briefly (6, 7, 8, 5) before w is cleared. */
	vec3_set_m128(dst, _mm_add_ps(v->m, _mm_set1_ps(f)));
}

static inline void vec3_subf(struct vec3 *dst, const struct vec3 *v, float f)
{
	vec3_set_m128(dst, _mm_sub_ps(v->m, _mm_set1_ps(f)));
}

static inline void vec3_mulf(struct vec3 *dst, const struct vec3 *v, float f)
{
	vec3_set_m128(dst, _mm_mul_ps(v->m, _mm_set1_ps(f)));
}

static inline void vec3_divf(struct vec3 *dst, const struct vec3 *v, float f)
{
	vec3_set_m128(dst, _mm_div_ps(v->m, _mm_set1_ps(f)));
}

static inline void vec3_neg(struct vec3 *dst, const struct vec3 *v)
{
	vec3_set_m128(dst, _mm_sub_ps(_mm_setzero_ps(), v->m));
}

/* Sum over all four lanes: valid because w is 0. */
static inline float vec3_dot(const struct vec3 *v1, const struct vec3 *v2)
{
	return math_lane_sum(_mm_mul_ps(v1->m, v2->m));
}

static inline void vec3_cross(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	/* _MM_SHUFFLE names source lanes from highest to lowest, so (3, 0, 2, 1) yields y, z, x with w
	   left in place. */
	__m128 a_yzx = _mm_shuffle_ps(v1->m, v1->m, _MM_SHUFFLE(3, 0, 2, 1));
	__m128 a_zxy = _mm_shuffle_ps(v1->m, v1->m, _MM_SHUFFLE(3, 1, 0, 2));
	__m128 b_yzx = _mm_shuffle_ps(v2->m, v2->m, _MM_SHUFFLE(3, 0, 2, 1));
	__m128 b_zxy = _mm_shuffle_ps(v2->m, v2->m, _MM_SHUFFLE(3, 1, 0, 2));
	/* The x lane is y1 * z2 - z1 * y2, and the others follow by rotation; (1, 0, 0) with (0, 1, 0)
	   gives (0, 0, 1). */
	vec3_set_m128(dst, _mm_sub_ps(_mm_mul_ps(a_yzx, b_zxy), _mm_mul_ps(a_zxy, b_yzx)));
}

static inline float vec3_len(const struct vec3 *v)
{
	float dot = vec3_dot(v, v);
	return dot > 0.0f ? sqrtf(dot) : 0.0f;
}

static inline float vec3_dist(const struct vec3 *v1, const struct vec3 *v2)
{
	struct vec3 diff;
	vec3_sub(&diff, v2, v1);
	return vec3_len(&diff);
}

/* A zero-length vector normalises to the zero vector. */
static inline void vec3_norm(struct vec3 *dst, const struct vec3 *v)
{
	float dot = vec3_dot(v, v);
	/* Unlike vec2_norm, dst is written either way. For (0, 3, 4) the sum is 25, the factor 0.2 and
	   the result (0, 0.6, 0.8). */
	if (dot > 0.0f)
		vec3_mulf(dst, v, 1.0f / sqrtf(dot));
	else
		vec3_zero(dst);
}

static inline void vec3_min(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set_m128(dst, _mm_min_ps(v1->m, v2->m));
}

static inline void vec3_minf(struct vec3 *dst, const struct vec3 *v, float f)
{
	/* A negative f would win against the 0 in w, so the clearing store matters here too. */
	vec3_set_m128(dst, _mm_min_ps(v->m, _mm_set1_ps(f)));
}

static inline void vec3_max(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2)
{
	vec3_set_m128(dst, _mm_max_ps(v1->m, v2->m));
}

static inline void vec3_maxf(struct vec3 *dst, const struct vec3 *v, float f)
{
	vec3_set_m128(dst, _mm_max_ps(v->m, _mm_set1_ps(f)));
}

EXPORT void vec3_from_vec4(struct vec3 *dst, const struct vec4 *v);
EXPORT float vec3_plane_dist(const struct vec3 *v, const struct plane *p);
/* The rows x, y, z of m applied without its translation. */
EXPORT void vec3_rotate(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m);
/* (x, y, z, 1) times m; no division by the fourth component. */
EXPORT void vec3_transform(struct vec3 *dst, const struct vec3 *v, const struct matrix4 *m);
/* (v - m.t) against the rows x, y, z of m. */
EXPORT void vec3_transform3x4(struct vec3 *dst, const struct vec3 *v, const struct matrix3 *m);
EXPORT void vec3_mirror(struct vec3 *dst, const struct vec3 *v, const struct plane *p);
/* Treats vec as the normal of a plane through the origin; it must have unit length for a true
   reflection. */
EXPORT void vec3_mirrorv(struct vec3 *dst, const struct vec3 *v, const struct vec3 *vec);
/* Components in 0..1 when positive_only is non-zero, else in -1..1. */
EXPORT void vec3_rand(struct vec3 *dst, int positive_only);

VUK_C_END
