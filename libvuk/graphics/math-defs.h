/* Constants and small helpers shared by every math type of the graphics layer. */
#pragma once

#include "../util/c99defs.h"

#include <math.h>
#include <xmmintrin.h>

VUK_C_BEGIN

#ifndef M_PI
#define M_PI 3.1415926535897932384626433832795
#endif

#define RAD(val) ((val)*0.0174532925199432957692369076848f)
#define DEG(val) ((val)*57.295779513082320876798154814105f)

/* Closeness to zero throughout the math code. */
#define EPSILON 0.0001f
/* Overshoot guard of calc_torque. */
#define LARGE_EPSILON 0.01f
/* Degenerate line length of the bounds line test. */
#define TINY_EPSILON 0.00001f
/* Open interval ends of the ray tests. */
#define M_INFINITE 3.4e38f

/* Sum of the four lanes of a lane set. */
static inline float math_lane_sum(__m128 m)
{
	__m128 swapped = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1));
	__m128 sums = _mm_add_ps(m, swapped);
	swapped = _mm_movehl_ps(swapped, sums);
	return _mm_cvtss_f32(_mm_add_ss(sums, swapped));
}

static inline bool close_float(float f1, float f2, float precision)
{
	return fabsf(f1 - f2) <= precision;
}

VUK_C_END
