/*
 * Checks that vec4 arithmetic covers w as well as x, y and z, using two fixed inputs for a series
 * of operations.
 */
#include "libvuk/graphics/vec4.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

TEST(Vec4, OperationsUseAllFourLanes)
{
	vec4 a, b, dst;
	vec4_set(&a, 1.0f, 2.0f, 3.0f, 4.0f);
	vec4_set(&b, 2.0f, 2.0f, 2.0f, 2.0f);
	// 2 + 4 + 6 + 8; without w the sum would be 12.
	EXPECT_FLOAT_EQ(vec4_dot(&a, &b), 20.0f);
	vec4_mul(&dst, &a, &b);
	expect_vec4(dst.ptr, 2.0f, 4.0f, 6.0f, 8.0f, 0.0f);
	vec4_addf(&dst, &a, 1.0f);
	expect_vec4(dst.ptr, 2.0f, 3.0f, 4.0f, 5.0f, 0.0f);
	vec4_neg(&dst, &a);
	expect_vec4(dst.ptr, -1.0f, -2.0f, -3.0f, -4.0f, 0.0f);
	vec4_min(&dst, &a, &b);
	expect_vec4(dst.ptr, 1.0f, 2.0f, 2.0f, 2.0f, 0.0f);
	EXPECT_FLOAT_EQ(vec4_len(&b), 4.0f);
	EXPECT_FLOAT_EQ(vec4_dist(&a, &a), 0.0f);
}
