/*
 * Checks stepping towards a target, conversion between polar and Cartesian coordinates, and the
 * ranges of random floats. Scalar steps run from a table of cases; vector steps and conversions
 * use axis-aligned or easily computed points. A tolerance of zero marks results that must be
 * exact, such as landing on the target.
 */
#include "libvuk/graphics/math-extra.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(MathExtra, TorqueOnFloats)
{
	struct Case {
		float from, to, torque, min_adjust, t, expected;
	};
	// The step is distance * torque, raised to min_adjust if smaller, then multiplied by t. From 0
	// to 10 that is 5 at t = 1, while t = 3 would give 15 and is cut to 10. In the last row 0.1 is
	// raised to 0.5.
	const Case cases[] = {
		{0.0f, 10.0f, 0.5f, 1.0f, 1.0f, 5.0f},
		{0.0f, 10.0f, 0.5f, 1.0f, 3.0f, 10.0f},     // limited at the target
		{9.99995f, 10.0f, 0.5f, 1.0f, 1.0f, 10.0f}, // close enough: at once
		{10.0f, 0.0f, 0.5f, 1.0f, 1.0f, 5.0f},      // downwards
		{10.0f, 0.0f, 0.5f, 1.0f, 3.0f, 0.0f},
		{0.0f, 1.0f, 0.1f, 0.5f, 1.0f, 0.5f}, // the minimum step wins
	};
	for (const Case &c : cases)
		EXPECT_FLOAT_EQ(calc_torquef(c.from, c.to, c.torque, c.min_adjust, c.t), c.expected)
			<< c.from << " -> " << c.to << " t " << c.t;
}

TEST(MathExtra, TorqueOnVectorsApproachesWithoutOvershoot)
{
	vec3 from, to, dst;
	vec3_set(&from, 0.0f, 0.0f, 0.0f);
	vec3_set(&to, 0.0f, 10.0f, 0.0f);
	calc_torque(&dst, &from, &to, 0.5f, 1.0f, 1.0f);
	expect_vec4(dst.ptr, 0.0f, 5.0f, 0.0f, 0.0f);
	calc_torque(&dst, &to, &from, 0.5f, 1.0f, 1.0f);
	expect_vec4(dst.ptr, 0.0f, 5.0f, 0.0f, 0.0f);
	calc_torque(&dst, &from, &to, 0.5f, 1.0f, 3.0f);
	expect_vec4(dst.ptr, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f);
	// With no distance left there is no direction to move in, so the target itself must come back.
	calc_torque(&dst, &to, &to, 0.5f, 1.0f, 1.0f);
	expect_vec4(dst.ptr, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f);
}

TEST(MathExtra, PolarCoordinates)
{
	vec3 v, dst;
	vec3_set(&v, 0.0f, 0.0f, 4.0f);
	polar_to_cart(&dst, &v);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 4.0f, 0.0f);

	// The third polar component is the length, here sqrt(9 + 16 + 144) = 13, and converting back
	// must restore the point.
	vec3_set(&v, 3.0f, 4.0f, 12.0f);
	cart_to_polar(&dst, &v);
	vec3 back;
	polar_to_cart(&back, &dst);
	expect_vec4(back.ptr, 3.0f, 4.0f, 12.0f, 0.0f);
	EXPECT_FLOAT_EQ(dst.z, 13.0f);

	vec3_zero(&v);
	// Filled with ones first, so the zeros below show that the output was written for a zero
	// vector.
	vec3_set(&dst, 1.0f, 1.0f, 1.0f);
	cart_to_polar(&dst, &v);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

	vec3 n;
	vec3_set(&n, 0.0f, 1.0f, 0.0f);
	vec2 angles;
	// The y angle is the elevation, so straight up gives a quarter turn. The x angle turns from
	// the z axis towards x, as the conversion back shows.
	norm_to_polar(&angles, &n);
	EXPECT_NEAR(angles.x, 0.0f, kTolerance);
	EXPECT_NEAR(angles.y, (float)M_PI / 2.0f, kTolerance);
	vec2 p = {{{(float)M_PI / 2.0f, 0.0f}}};
	polar_to_norm(&dst, &p);
	expect_vec4(dst.ptr, 1.0f, 0.0f, 0.0f, 0.0f);
}

TEST(MathExtra, RandomFloatRanges)
{
	// A fixed seed repeats the same sequence on each run with the same C library.
	srand(7);
	bool saw_negative = false;
	for (int i = 0; i < 2000; i++) {
		float positive = rand_float(1);
		EXPECT_GE(positive, 0.0f);
		EXPECT_LE(positive, 1.0f);
		float any = rand_float(0);
		EXPECT_GE(any, -1.0f);
		EXPECT_LE(any, 1.0f);
		saw_negative = saw_negative || any < 0.0f;
	}
	// Without a negative sample, the signed range would pass even if it returned only positive
	// values.
	EXPECT_TRUE(saw_negative);
}
