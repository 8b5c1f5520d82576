/*
 * Pins the memory layout of the vector and matrix types and the arithmetic of vec3, including its
 * transforms by matrix3 and matrix4. Most results go through expect_vec4 on the ptr array, so the
 * fourth lane is compared along with x, y and z and has to come out as zero for a vec3.
 */
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/plane.h"
#include "libvuk/graphics/vec3.h"
#include "libvuk/graphics/vec4.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Vec3, OccupiesSixteenAlignedBytes)
{
	EXPECT_EQ(sizeof(vec3), 16u);
	EXPECT_EQ(alignof(vec3), 16u);
	EXPECT_EQ(sizeof(vec4), 16u);
	EXPECT_EQ(sizeof(matrix4), 64u);
	// The rows are 16-byte vec3s, so a matrix3 takes as much room as a matrix4.
	EXPECT_EQ(sizeof(matrix3), 64u);
}

TEST(Vec3, ScalarOperationsKeepWZero)
{
	vec3 v, dst;
	vec3_set(&v, 1.0f, -2.0f, 3.0f);
	vec3_addf(&dst, &v, 5.0f);
	expect_vec4(dst.ptr, 6.0f, 3.0f, 8.0f, 0.0f);
	vec3_divf(&dst, &v, 0.0f);
	// A division across all four lanes would leave 0/0 in w, a NaN, which compares unequal to
	// zero.
	EXPECT_EQ(dst.w, 0.0f);
	vec3_div(&dst, &v, &v);
	expect_vec4(dst.ptr, 1.0f, 1.0f, 1.0f, 0.0f);
	vec3_maxf(&dst, &v, 1.5f);
	expect_vec4(dst.ptr, 1.5f, 1.5f, 3.0f, 0.0f);
	// If w took part here, it would become min(0, -1) = -1.
	vec3_minf(&dst, &v, -1.0f);
	expect_vec4(dst.ptr, -1.0f, -2.0f, -1.0f, 0.0f);
}

TEST(Vec3, DotCrossLengthAndNormalise)
{
	vec3 a, b, dst;
	vec3_set(&a, 1.0f, 2.0f, 3.0f);
	vec3_set(&b, 4.0f, 5.0f, 6.0f);
	EXPECT_FLOAT_EQ(vec3_dot(&a, &b), 32.0f);
	vec3_cross(&dst, &a, &b);
	expect_vec4(dst.ptr, -3.0f, 6.0f, -3.0f, 0.0f);
	vec3_cross(&a, &a, &b); // destination aliasing an input
	expect_vec4(a.ptr, -3.0f, 6.0f, -3.0f, 0.0f);

	vec3_set(&a, 0.0f, 3.0f, 4.0f);
	EXPECT_FLOAT_EQ(vec3_len(&a), 5.0f);
	EXPECT_FLOAT_EQ(vec3_dist(&a, &b), sqrtf(16.0f + 4.0f + 4.0f));
	vec3_norm(&dst, &a);
	expect_vec4(dst.ptr, 0.0f, 0.6f, 0.8f, 0.0f);

	vec3 zero;
	vec3_zero(&zero);
	// Nines show that vec3_norm writes zeros for a zero vector, where vec2_norm leaves its
	// destination as it was.
	vec3_set(&dst, 9.0f, 9.0f, 9.0f);
	vec3_norm(&dst, &zero);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 0.0f, 0.0f);
	EXPECT_EQ(vec3_len(&zero), 0.0f);
}

TEST(Vec3, TransformAddsTheTranslationRow)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.t, 10.0f, 20.0f, 30.0f, 1.0f);
	vec3 v;
	vec3_set(&v, 1.0f, 2.0f, 3.0f);
	vec3_transform(&v, &v, &m);
	expect_vec4(v.ptr, 11.0f, 22.0f, 33.0f, 0.0f, 0.0f);
}

TEST(Vec3, TransformIsARowVectorTimesTheMatrix)
{
	matrix4 m = make_matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
	vec4 v, dst;
	vec4_set(&v, 1.0f, 0.5f, -1.0f, 2.0f);
	vec4_transform(&dst, &v, &m);
	// column sums: x = 1 + 2.5 - 9 + 26
	expect_vec4(dst.ptr, 20.5f, 23.0f, 25.5f, 28.0f);

	vec3 p, pd;
	vec3_set(&p, 1.0f, 0.5f, -1.0f);
	// The point counts as having w = 1, so the fourth row is added once: x = 1 + 2.5 - 9 + 13 =
	// 7.5.
	vec3_transform(&pd, &p, &m);
	expect_vec4(pd.ptr, 1 + 2.5f - 9 + 13, 2 + 3 - 10 + 14, 3 + 3.5f - 11 + 15, 0.0f);
}

TEST(Vec3, Transform3x4SubtractsTheOriginFirst)
{
	matrix3 m;
	matrix3_identity(&m);
	vec3_set(&m.x, 0.0f, 1.0f, 0.0f);
	vec3_set(&m.y, -1.0f, 0.0f, 0.0f);
	vec3_set(&m.t, 1.0f, 1.0f, 1.0f);
	vec3 v, dst;
	vec3_set(&v, 2.0f, 3.0f, 4.0f);
	// v - t is (1, 2, 3), and its dot products with the rows x, y and z give 2, -1 and 3.
	// vec3_rotate below skips the subtraction.
	vec3_transform3x4(&dst, &v, &m);
	expect_vec4(dst.ptr, 2.0f, -1.0f, 3.0f, 0.0f);
	vec3_rotate(&dst, &v, &m);
	expect_vec4(dst.ptr, 3.0f, -2.0f, 4.0f, 0.0f);
}

TEST(Vec3, FourAndThreeComponentConversionsSetW)
{
	vec4 v4;
	vec3 v3;
	vec3_set(&v3, 1.0f, 2.0f, 3.0f);
	vec4_from_vec3(&v4, &v3);
	EXPECT_EQ(v4.w, 1.0f);
	vec4_set(&v4, 1.0f, 2.0f, 3.0f, 4.0f);
	vec3_from_vec4(&v3, &v4);
	expect_vec4(v3.ptr, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f);
}

TEST(Vec3, MirrorsAcrossAPlaneAndADirection)
{
	plane p;
	vec3_set(&p.dir, 0.0f, 1.0f, 0.0f);
	p.dist = 1.0f;
	vec3 v, dst;
	vec3_set(&v, 2.0f, 3.0f, 4.0f);
	// The distance is 3 * 1 - 1 = 2. Mirroring moves the point back by twice that, 3 - 4 = -1,
	// while vec3_mirrorv ignores the plane's distance and gives 3 - 6 = -3.
	EXPECT_FLOAT_EQ(vec3_plane_dist(&v, &p), 2.0f);
	vec3_mirror(&dst, &v, &p);
	expect_vec4(dst.ptr, 2.0f, -1.0f, 4.0f, 0.0f);
	vec3_mirrorv(&dst, &v, &p.dir);
	expect_vec4(dst.ptr, 2.0f, -3.0f, 4.0f, 0.0f);
}

TEST(Vec3, RandomComponentsStayInTheirRanges)
{
	srand(12345);
	bool saw_negative = false;
	for (int i = 0; i < 2000; i++) {
		vec3 v;
		vec3_rand(&v, 1);
		for (int c = 0; c < 3; c++) {
			EXPECT_GE(v.ptr[c], 0.0f);
			EXPECT_LE(v.ptr[c], 1.0f);
		}
		EXPECT_EQ(v.w, 0.0f);
		vec3_rand(&v, 0);
		for (int c = 0; c < 3; c++) {
			EXPECT_GE(v.ptr[c], -1.0f);
			EXPECT_LE(v.ptr[c], 1.0f);
			saw_negative = saw_negative || v.ptr[c] < 0.0f;
		}
	}
	// Without this, a generator that ignored the second argument and stayed within 0 to 1 would
	// pass as well.
	EXPECT_TRUE(saw_negative);
}
