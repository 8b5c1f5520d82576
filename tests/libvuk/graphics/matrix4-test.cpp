/*
 * Covers 4x4 products, translation, scale, rotation, determinant, inverse and transpose, plus
 * conversion from a 3x4 matrix and from a quaternion. Vectors are rows, so the left factor of a
 * product applies first and t holds the translation. Functions ending in _i put the new transform
 * before the matrix instead of after it. Several tests also pass the same matrix as input and
 * output, which must not change the result.
 */
#include "libvuk/graphics/axisang.h"
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/quat.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

namespace {

matrix4 identity()
{
	matrix4 m;
	matrix4_identity(&m);
	return m;
}

// An affine matrix with rows x, y, z and t. It has no symmetry, so swapped factors or mixed up
// rows and columns show in the results.
const matrix4 kSample = make_matrix({2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 7, 1});

} // namespace

TEST(Matrix4, MulWithTheDestinationAsEitherInputMatchesASeparateDestination)
{
	matrix4 other = make_matrix({1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 1, 1, 1, 1});
	matrix4 expected;
	matrix4_mul(&expected, &kSample, &other);

	matrix4 a = kSample;
	// The destination is also an input, so a product that wrote rows before it finished reading
	// them would differ from the separate result.
	matrix4_mul(&a, &a, &other);
	expect_matrix(a, expected, 0.0f);
	matrix4 b = other;
	matrix4_mul(&b, &kSample, &b);
	expect_matrix(b, expected, 0.0f);

	// row x of the product: (2, 0, 1, 0) * other
	expect_vec4(expected.x.ptr, 6.0f, 4.0f, 1.0f, 0.0f);
}

TEST(Matrix4, AppendedAndPrependedTranslationsDifferOnlyOffIdentity)
{
	vec3 v;
	vec3_set(&v, 1.0f, 2.0f, 3.0f);
	matrix4 i = identity(), after, before;
	matrix4_translate3v(&after, &i, &v);
	matrix4_translate3v_i(&before, &v, &i);
	expect_vec4(after.t.ptr, 1.0f, 2.0f, 3.0f, 1.0f, 0.0f);
	expect_matrix(after, before, 0.0f);

	// Appending adds v to t: (5 + 1, -2 + 2, 7 + 3) = (6, 0, 10). Prepending gives 1 * x + 2 * y +
	// 3 * z + t = (9, 7, 20) and leaves the x row alone.
	matrix4_translate3v(&after, &kSample, &v);
	matrix4_translate3v_i(&before, &v, &kSample);
	// m * T adds v scaled by each row's w; T * m moves the t row to (v, 1) * m.
	expect_vec4(after.t.ptr, 6.0f, 0.0f, 10.0f, 1.0f);
	expect_vec4(before.t.ptr, 9.0f, 7.0f, 20.0f, 1.0f);
	expect_vec4(before.x.ptr, 2.0f, 0.0f, 1.0f, 0.0f);
}

TEST(Matrix4, ScaleAndRotateCompose)
{
	vec3 s;
	vec3_set(&s, 2.0f, 3.0f, 4.0f);
	matrix4 m, mi;
	// Scaling afterwards multiplies columns, so t changes to (10, -6, 28). Scaling first
	// multiplies the x, y and z rows instead, so y triples and t stays.
	matrix4_scale(&m, &kSample, &s);
	expect_vec4(m.t.ptr, 10.0f, -6.0f, 28.0f, 1.0f);
	matrix4_scale_i(&mi, &s, &kSample);
	expect_vec4(mi.y.ptr, 3.0f, 9.0f, 0.0f, 0.0f);
	expect_vec4(mi.t.ptr, 5.0f, -2.0f, 7.0f, 1.0f);

	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	matrix4 i = identity(), r, ri;
	matrix4_rotate_aa(&r, &i, &aa);
	matrix4_rotate_aa_i(&ri, &aa, &i);
	expect_matrix(r, ri);
	// a quarter turn about z takes the x axis to y for row vectors
	expect_vec4(r.x.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	expect_vec4(r.y.ptr, -1.0f, 0.0f, 0.0f, 0.0f);

	matrix4 moved;
	matrix4_translate3f(&moved, &i, 5.0f, 0.0f, 0.0f);
	// The shift comes first and is then rotated with everything else, which carries (5, 0, 0) to
	// (0, 5, 0).
	matrix4_rotate_aa(&moved, &moved, &aa);
	expect_vec4(moved.t.ptr, 0.0f, 5.0f, 0.0f, 1.0f);
}

TEST(Matrix4, DeterminantByLaplaceExpansion)
{
	// Along the first row: 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 25.
	EXPECT_FLOAT_EQ(matrix4_determinant(&kSample), 25.0f);
	matrix4 i = identity();
	EXPECT_FLOAT_EQ(matrix4_determinant(&i), 1.0f);
	// The second row is twice the first, so the determinant must vanish.
	matrix4 singular = make_matrix({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1});
	EXPECT_FLOAT_EQ(matrix4_determinant(&singular), 0.0f);
}

TEST(Matrix4, InverseTimesTheMatrixIsTheIdentity)
{
	// An affine matrix, a quarter turn with a shift, a full matrix whose w column is in use, and
	// one with a determinant of just 0.001.
	const matrix4 cases[] = {
		kSample,
		make_matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}),
		make_matrix({4, 7, 2, 3, 0, 5, 0, 1, 1, 0, 3, 2, 2, 2, 1, 6}),
		make_matrix({0.001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
	};
	for (const matrix4 &m : cases) {
		matrix4 inverse, product;
		ASSERT_TRUE(matrix4_inv(&inverse, &m));
		matrix4_mul(&product, &m, &inverse);
		expect_matrix(product, identity(), 1e-3f);
		matrix4 in_place = m;
		// Inverting in place must match the separate result exactly, not merely within tolerance.
		ASSERT_TRUE(matrix4_inv(&in_place, &in_place));
		expect_matrix(in_place, inverse, 0.0f);
	}
}

TEST(Matrix4, InverseRefusesDeterminantsBelowTheLimit)
{
	struct Case {
		float scale;
		bool invertible;
	};
	// The other diagonal entries are 1, so the scale is the determinant. The pairs sit on both
	// sides of the limit, and the negative ones show that its magnitude decides.
	const Case cases[] = {{0.0004f, false}, {0.0006f, true}, {0.0f, false}, {-0.0004f, false}, {-0.0006f, true}};
	for (const Case &c : cases) {
		matrix4 m = identity();
		m.x.x = c.scale;
		// Starts with known contents, so a refused inversion can be seen to leave the destination
		// untouched.
		matrix4 dst = kSample;
		EXPECT_EQ(matrix4_inv(&dst, &m), c.invertible) << c.scale;
		if (!c.invertible)
			expect_matrix(dst, kSample, 0.0f);
		else
			EXPECT_NEAR(dst.x.x, 1.0f / c.scale, 1.0f);
	}
}

TEST(Matrix4, TransposeSwapsRowsAndColumns)
{
	matrix4 m = make_matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), t;
	matrix4_transpose(&t, &m);
	expect_vec4(t.x.ptr, 1.0f, 5.0f, 9.0f, 13.0f, 0.0f);
	expect_vec4(t.t.ptr, 4.0f, 8.0f, 12.0f, 16.0f, 0.0f);
	// Transposing in place has to swap pairs without overwriting a value that is still needed.
	matrix4_transpose(&m, &m);
	expect_matrix(m, t, 0.0f);
}

TEST(Matrix4, FromMatrix3SetsTheTranslationW)
{
	matrix3 m3;
	matrix3_identity(&m3);
	vec3_set(&m3.t, 1.0f, 2.0f, 3.0f);
	matrix4 m;
	matrix4_from_matrix3(&m, &m3);
	// The 3x4 form keeps w at 0 in t, but a 4x4 translation row needs 1 there to act on points.
	expect_vec4(m.t.ptr, 1.0f, 2.0f, 3.0f, 1.0f, 0.0f);
	expect_vec4(m.x.ptr, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Matrix4, RotationOfAnUnnormalisedQuaternionIsStillARotation)
{
	quat q;
	quat_set(&q, 0.0f, 0.0f, 2.0f, 2.0f); // a quarter turn about z, scaled
	matrix4 m;
	matrix4_from_quat(&m, &q);
	expect_vec4(m.x.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	expect_vec4(m.t.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
	// A zero quaternion has no direction to normalise, so the result must be exactly the identity
	// and not NaN.
	quat_set(&q, 0.0f, 0.0f, 0.0f, 0.0f);
	matrix4_from_quat(&m, &q);
	expect_matrix(m, identity(), 0.0f);
}
