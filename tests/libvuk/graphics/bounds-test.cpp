/*
 * Checks operations on axis-aligned boxes, and their tests against rays, segments, planes and
 * other boxes, by comparing them with results that can be worked out by hand. Every test uses
 * kUnit, the box from (0, 0, 0) to (1, 2, 3); its three different side lengths make a swapped axis
 * show up as a wrong number. The small builders box and point keep the inputs on one line, and
 * each test writes its results into local variables, so no state passes between tests.
 */
#include "libvuk/graphics/axisang.h"
#include "libvuk/graphics/bounds.h"
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/plane.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

namespace {

bounds box(float x0, float y0, float z0, float x1, float y1, float z1)
{
	bounds b;
	vec3_set(&b.min, x0, y0, z0);
	vec3_set(&b.max, x1, y1, z1);
	return b;
}

vec3 point(float x, float y, float z)
{
	vec3 v;
	vec3_set(&v, x, y, z);
	return v;
}

const bounds kUnit = box(0, 0, 0, 1, 2, 3);

} // namespace

TEST(Bounds, CornersByIndex)
{
	struct Case {
		unsigned int index;
		float x, y, z;
	};
	// The index works as three bits that pick the maximum over the minimum: 4 for x, 2 for y, 1
	// for z. Index 5 is 4 + 1, giving (1, 0, 3).
	const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 3}, {2, 0, 2, 0}, {3, 0, 2, 3},
			      {4, 1, 0, 0}, {5, 1, 0, 3}, {6, 1, 2, 0}, {7, 1, 2, 3}};
	for (const Case &c : cases) {
		vec3 v;
		bounds_get_point(&v, &kUnit, c.index);
		expect_vec4(v.ptr, c.x, c.y, c.z, 0.0f, 0.0f);
	}
	// An index past 7 names no corner, and the output vector must keep its old value.
	vec3 untouched = point(9, 9, 9);
	bounds_get_point(&untouched, &kUnit, 8);
	expect_vec4(untouched.ptr, 9, 9, 9, 0, 0);
}

TEST(Bounds, MoveScaleMergeAndCenter)
{
	bounds b;
	vec3 v = point(1, -1, 2);
	bounds_move(&b, &kUnit, &v);
	expect_vec4(b.min.ptr, 1, -1, 2, 0, 0);
	// Both corners are multiplied component by component, so the negative y factor turns the
	// maximum 2 into -2, below the minimum 0.
	bounds_scale(&b, &kUnit, &v);
	expect_vec4(b.max.ptr, 1, -2, 6, 0, 0); // not re-ordered
	bounds other = box(-1, 1, 1, 0.5f, 5, 2);
	bounds_merge(&b, &kUnit, &other);
	expect_vec4(b.min.ptr, -1, 0, 0, 0, 0);
	expect_vec4(b.max.ptr, 1, 5, 3, 0, 0);
	vec3 far = point(4, -4, 1);
	bounds_merge_point(&b, &kUnit, &far);
	expect_vec4(b.min.ptr, 0, -4, 0, 0, 0);
	expect_vec4(b.max.ptr, 4, 2, 3, 0, 0);
	vec3 center;
	bounds_get_center(&center, &kUnit);
	expect_vec4(center.ptr, 0.5f, 1, 1.5f, 0, 0);
}

TEST(Bounds, TransformEnclosesTheRotatedCorners)
{
	axisang aa;
	axisang_set(&aa, 0.0f, 0.0f, 1.0f, (float)M_PI / 2.0f);
	matrix4 m;
	matrix4_from_axisang(&m, &aa);
	// The quarter turn about z maps (x, y) to (-y, x), so x spans -2 to 0 and y spans 0 to 1;
	// adding 10 to x gives 8 to 10.
	vec4_set(&m.t, 10.0f, 0.0f, 0.0f, 1.0f);
	bounds b;
	bounds_transform(&b, &kUnit, &m);
	expect_vec4(b.min.ptr, 8, 0, 0, 0);
	expect_vec4(b.max.ptr, 10, 1, 3, 0);

	matrix3 m3;
	matrix3_identity(&m3);
	vec3_set(&m3.t, 1, 1, 1);
	bounds_transform3x4(&b, &kUnit, &m3);
	expect_vec4(b.min.ptr, -1, -1, -1, 0);
	expect_vec4(b.max.ptr, 0, 1, 2, 0);
}

TEST(Bounds, RayTests)
{
	struct Case {
		vec3 orig, dir;
		bool hit;
		float t;
	};
	const Case cases[] = {
		{point(-2, 1, 1), point(1, 0, 0), true, 2.0f},   // enters through x = 0
		{point(0.5f, 1, 1), point(1, 0, 0), true, 0.5f}, // from inside: the exit distance
		{point(-2, 5, 1), point(1, 0, 0), false, -1.0f}, // parallel to the y slab, outside it
		{point(2, 1, 1), point(1, 0, 0), false, -1.0f},  // box behind the origin
		{point(-1, -1, 1), point(1, 1, 0), true, 1.0f},  // diagonal through the corner edge
	};
	for (const Case &c : cases) {
		// The preset -1 is also the expected value of the misses, which proves that a miss leaves
		// t alone. On a hit t counts multiples of dir: the diagonal has length sqrt(2), yet its t
		// is 1.
		float t = -1.0f;
		EXPECT_EQ(bounds_intersection_ray(&kUnit, &c.orig, &c.dir, &t), c.hit);
		EXPECT_NEAR(t, c.t, kTolerance);
	}
}

TEST(Bounds, LineTestGivesTheFractionAlongTheSegment)
{
	vec3 start = point(-2, 1, 1), end = point(2, 1, 1), same = start;
	float t = -1.0f;
	EXPECT_TRUE(bounds_intersection_line(&kUnit, &start, &end, &t));
	// The segment is 4 long and meets x = 0 after 2, hence 2 / 4.
	EXPECT_NEAR(t, 0.5f, kTolerance);
	t = -1.0f;
	EXPECT_FALSE(bounds_intersection_line(&kUnit, &start, &same, &t));
	EXPECT_EQ(t, -1.0f);
	vec3 tiny = point(-2 + 0.000005f, 1, 1);
	EXPECT_FALSE(bounds_intersection_line(&kUnit, &start, &tiny, &t));
}

TEST(Bounds, PlaneTests)
{
	// The box spans y from 0 to 2, so the plane y = 1 cuts it, y = -1 leaves it wholly in front
	// and y = 3 wholly behind.
	plane p;
	vec3_set(&p.dir, 0.0f, 1.0f, 0.0f);
	p.dist = 1.0f;
	EXPECT_TRUE(bounds_under_plane(&kUnit, &p));
	EXPECT_EQ(bounds_plane_test(&kUnit, &p), BOUNDS_ON_PLANE);
	p.dist = -1.0f;
	EXPECT_FALSE(bounds_under_plane(&kUnit, &p));
	EXPECT_EQ(bounds_plane_test(&kUnit, &p), BOUNDS_IN_FRONT_OF_PLANE);
	p.dist = 3.0f;
	EXPECT_EQ(bounds_plane_test(&kUnit, &p), BOUNDS_BEHIND_PLANE);

	vec3_set(&p.dir, 0.0f, -1.0f, 0.0f);
	p.dist = -2.0f; // y >= 2 side is behind: the corner y = 2 lies on it
	// At y = 2 the dot product is -2, equal to dist, so merely touching the plane counts as under
	// it.
	EXPECT_TRUE(bounds_under_plane(&kUnit, &p));

	vec3_set(&p.dir, 0.0f, 1.0f, 0.0f);
	p.dist = 0.0f;
	EXPECT_FLOAT_EQ(bounds_min_dist(&kUnit, &p), 0.0f);
}

TEST(Bounds, IntersectsWithinEpsilon)
{
	// The gaps along x are 0.05 and 0.5, so only the first closes with an epsilon of 0.1.
	bounds touching = box(1.05f, 0, 0, 2, 1, 1), apart = box(1.5f, 0, 0, 2, 1, 1);
	EXPECT_TRUE(bounds_intersects(&kUnit, &touching, 0.1f));
	EXPECT_FALSE(bounds_intersects(&kUnit, &touching, 0.01f));
	EXPECT_FALSE(bounds_intersects(&kUnit, &apart, 0.1f));
	EXPECT_FALSE(bounds_intersects(&apart, &kUnit, 0.1f));
}

TEST(Bounds, OrientedBoxTests)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.t, 5.0f, 0.0f, 0.0f, 1.0f);
	// Moved by 5, kUnit covers x from 5 to 6: the near box overlaps it, the far one starts at 7.
	bounds near_box = box(4, 0, 0, 5.5f, 1, 1), far_box = box(7, 0, 0, 8, 1, 1);
	EXPECT_TRUE(bounds_intersects_obb(&kUnit, &near_box, &m, 0.0f));
	EXPECT_FALSE(bounds_intersects_obb(&kUnit, &far_box, &m, 0.0f));

	// A zeroed x row leaves the matrix without an inverse, so even the box that just passed is
	// reported as not intersecting.
	matrix4 singular = m;
	vec4_zero(&singular.x);
	EXPECT_FALSE(bounds_intersects_obb(&kUnit, &near_box, &singular, 0.0f));

	matrix3 m3;
	matrix3_identity(&m3);
	vec3_set(&m3.t, -5.0f, 0.0f, 0.0f); // transform3x4 subtracts t: boxes move by +5
	EXPECT_TRUE(bounds_intersects_obb3x4(&kUnit, &near_box, &m3, 0.0f));
	EXPECT_FALSE(bounds_intersects_obb3x4(&kUnit, &far_box, &m3, 0.0f));
}
