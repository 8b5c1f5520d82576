// Lane-level helpers shared by the math sources.
#pragma once

#include "matrix4.h"
#include "quat.h"

#include <xmmintrin.h>

namespace vuk_math {

// Row vector times matrix: v.x * row x + v.y * row y + v.z * row z + v.w * row t.
inline __m128 row_times(__m128 v, const matrix4 &m)
{
	__m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), m.x.m);
	r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), m.y.m));
	r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), m.z.m));
	return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), m.t.m));
}

// The three rotation rows of a quaternion (w lanes 0), scaled by 2/|q|^2 so unnormalised input
// works.
inline void quat_rows(const quat &q, vec3 &x, vec3 &y, vec3 &z)
{
	float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
	float s = n > 0.0f ? 2.0f / n : 0.0f;
	float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
	float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
	float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;

	vec3_set(&x, 1.0f - s * (yy + zz), s * (xy + wz), s * (xz - wy));
	vec3_set(&y, s * (xy - wz), 1.0f - s * (xx + zz), s * (yz + wx));
	vec3_set(&z, s * (xz + wy), s * (yz - wx), 1.0f - s * (xx + yy));
}

// Pseudo-random value in 0..32767 from the C library's generator.
int rand_0_32767();

inline float rand_component(int positive_only)
{
	float f = (float)((double)rand_0_32767() / 32767.0);
	return positive_only ? f : f * 2.0f - 1.0f;
}

} // namespace vuk_math
