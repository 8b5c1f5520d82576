/*
 * Exercises 3x4 transforms, three axis rows plus a translation row t, mostly on one rotated and
 * shifted sample. Inverses are checked by moving a point there and back and by comparison with the
 * 4x4 code. The remaining tests use small numbers that can be followed by hand, and w is expected
 * to be zero in the rows checked.
 */
#include "libvuk/graphics/axisang.h"
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/plane.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

namespace {

// A turn of 0.7 radians about y plus a shift, with no scale. The transpose can undo it only
// because its axes are orthonormal.
matrix3 rigid_transform()
{
	axisang aa;
	axisang_set(&aa, 0.0f, 1.0f, 0.0f, 0.7f);
	matrix3 m;
	matrix3_from_axisang(&m, &aa);
	vec3_set(&m.t, 1.0f, -2.0f, 3.0f);
	return m;
}

} // namespace

TEST(Matrix3, TransposeUndoesARigidTransform)
{
	matrix3 m = rigid_transform(), inverse;
	matrix3_transpose(&inverse, &m);
	vec3 p, moved, back;
	vec3_set(&p, 4.0f, 5.0f, 6.0f);
	vec3_transform3x4(&moved, &p, &m);
	vec3_transform3x4(&back, &moved, &inverse);
	expect_vec4(back.ptr, 4.0f, 5.0f, 6.0f, 0.0f);
}

TEST(Matrix3, InverseMatchesTheFourByFourInverse)
{
	matrix3 m = rigid_transform(), inverse;
	ASSERT_TRUE(matrix3_inv(&inverse, &m));
	matrix4 m4, inv4;
	matrix4_from_matrix3(&m4, &m);
	ASSERT_TRUE(matrix4_inv(&inv4, &m4));
	// Only three columns are compared, because w in the t row is 1 in the 4x4 form and 0 here.
	for (int row = 0; row < 4; row++)
		for (int col = 0; col < 3; col++)
			EXPECT_NEAR((&inverse.x)[row].ptr[col], (&inv4.x)[row].ptr[col], kTolerance);
	EXPECT_EQ(inverse.t.w, 0.0f);
	EXPECT_EQ(inverse.x.w, 0.0f);

	matrix3 singular = m;
	// A zero row makes the determinant 0. The inverse must then return false and leave its
	// destination as it was.
	vec3_zero(&singular.z);
	matrix3 untouched = m;
	EXPECT_FALSE(matrix3_inv(&untouched, &singular));
	expect_vec4(untouched.t.ptr, 1.0f, -2.0f, 3.0f, 0.0f, 0.0f);
}

TEST(Matrix3, FromMatrix4ClearsEveryW)
{
	matrix4 m4 = make_matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
	matrix3 m;
	matrix3_from_matrix4(&m, &m4);
	expect_vec4(m.y.ptr, 5.0f, 6.0f, 7.0f, 0.0f, 0.0f);
	expect_vec4(m.t.ptr, 13.0f, 14.0f, 15.0f, 0.0f, 0.0f);
}

TEST(Matrix3, ScaleMultipliesAllFourRows)
{
	matrix3 m = rigid_transform();
	vec3 s;
	vec3_set(&s, 2.0f, 3.0f, 4.0f);
	matrix3_scale(&m, &m, &s);
	// The translation is scaled too: (1, -2, 3) * (2, 3, 4) = (2, -6, 12). The y axis is
	// unaffected by the rotation about y, so its length simply becomes 3.
	expect_vec4(m.t.ptr, 2.0f, -6.0f, 12.0f, 0.0f);
	EXPECT_NEAR(m.y.y, 3.0f, kTolerance);
}

TEST(Matrix3, MirrorTreatsRowsAsDirectionsAndTheOriginAsAPoint)
{
	matrix3 m;
	matrix3_identity(&m);
	vec3_set(&m.t, 0.0f, 3.0f, 0.0f);
	plane p;
	vec3_set(&p.dir, 0.0f, 1.0f, 0.0f);
	p.dist = 1.0f;
	matrix3 mirrored;
	// Reflecting height 3 in the plane y = 1 gives 2 * 1 - 3 = -1. The y axis is a direction, so
	// it flips without regard to the plane's distance.
	matrix3_mirror(&mirrored, &m, &p);
	expect_vec4(mirrored.y.ptr, 0.0f, -1.0f, 0.0f, 0.0f);
	expect_vec4(mirrored.t.ptr, 0.0f, -1.0f, 0.0f, 0.0f);
	// Given only a direction, the mirror plane passes through the origin and 3 becomes -3.
	matrix3_mirrorv(&mirrored, &m, &p.dir);
	expect_vec4(mirrored.t.ptr, 0.0f, -3.0f, 0.0f, 0.0f);
}
