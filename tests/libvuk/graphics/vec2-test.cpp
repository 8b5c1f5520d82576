/*
 * Checks normalising, closeness and per-component rounding of vec2 against results worked out by
 * hand.
 */
#include "libvuk/graphics/vec2.h"

#include <gtest/gtest.h>

TEST(Vec2, NormLeavesAZeroVectorsDestinationAlone)
{
	vec2 zero = {{{0.0f, 0.0f}}};
	// Values other than zero, so that an untouched destination differs from one set to zero.
	vec2 dst = {{{7.0f, 8.0f}}};
	vec2_norm(&dst, &zero);
	EXPECT_EQ(dst.x, 7.0f);
	EXPECT_EQ(dst.y, 8.0f);

	vec2 v = {{{3.0f, 4.0f}}};
	vec2_norm(&v, &v);
	EXPECT_FLOAT_EQ(v.x, 0.6f);
	EXPECT_FLOAT_EQ(v.y, 0.8f);
}

TEST(Vec2, CloseIncludesADifferenceEqualToEpsilon)
{
	// The differences are exactly 0.5 and 0.25, so x sits right on the first epsilon.
	vec2 a = {{{1.0f, 2.0f}}};
	vec2 b = {{{1.5f, 2.25f}}};
	EXPECT_TRUE(vec2_close(&a, &b, 0.5f));
	EXPECT_FALSE(vec2_close(&a, &b, 0.4f));
}

TEST(Vec2, AbsFloorAndCeilWorkPerComponent)
{
	vec2 v = {{{-1.5f, 2.25f}}}, dst;
	vec2_abs(&dst, &v);
	EXPECT_EQ(dst.x, 1.5f);
	EXPECT_EQ(dst.y, 2.25f);
	vec2_floor(&dst, &v);
	EXPECT_EQ(dst.x, -2.0f);
	EXPECT_EQ(dst.y, 2.0f);
	vec2_ceil(&dst, &v);
	EXPECT_EQ(dst.x, -1.0f);
	EXPECT_EQ(dst.y, 3.0f);
}
