/*
 * Checks plane construction, transforms and intersections against results worked out by hand.
 * Several tests use a horizontal plane, where dir is (0, 1, 0) and dist is the height, so the
 * signed distance of a point is its y minus dist. Output variables are preset or reused between
 * calls, which lets the checks see whether a call wrote to them.
 */
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/plane.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

namespace {

plane floor_at(float height)
{
	plane p;
	vec3_set(&p.dir, 0.0f, 1.0f, 0.0f);
	p.dist = height;
	return p;
}

vec3 plane_point(float x, float y, float z)
{
	vec3 v;
	vec3_set(&v, x, y, z);
	return v;
}

} // namespace

TEST(Plane, FromTriangleFollowsTheWinding)
{
	vec3 a = plane_point(0, 2, 0), b = plane_point(0, 2, 1), c = plane_point(1, 2, 0);
	plane p;
	// The edges b - a = (0, 0, 1) and c - a = (1, 0, 0) have the cross product (0, 1, 0); swapping
	// b and c would flip it.
	plane_from_tri(&p, &a, &b, &c);
	expect_vec4(p.dir.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(p.dist, 2.0f);

	vec3 d = plane_point(1, 1, 1);
	// Three equal points span no area, so the expected plane is all zero and not NaN.
	plane_from_tri(&p, &d, &d, &d);
	expect_vec4(p.dir.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
	EXPECT_EQ(p.dist, 0.0f);
}

TEST(Plane, TransformMovesTheDistanceByTheTranslation)
{
	matrix4 m;
	matrix4_identity(&m);
	vec4_set(&m.t, 0.0f, 0.0f, 0.0f, 1.0f);
	plane p = floor_at(2.0f), out;
	plane_transform(&out, &p, &m);
	expect_vec4(out.dir.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(out.dist, 2.0f);

	vec4_set(&m.t, 0.0f, 3.0f, 0.0f, 1.0f);
	plane_transform(&out, &p, &m);
	// The direction is transformed like a plane_point, so (0, 1, 0) + (0, 3, 0) normalises back to y.
	expect_vec4(out.dir.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	// The translation along the normal is subtracted: 2 - 3 = -1.
	EXPECT_FLOAT_EQ(out.dist, -1.0f);

	matrix3 m3;
	matrix3_identity(&m3);
	plane_transform3x4(&out, &p, &m3);
	expect_vec4(out.dir.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	EXPECT_FLOAT_EQ(out.dist, 2.0f);
}

TEST(Plane, RayIntersection)
{
	plane p = floor_at(1.0f);
	vec3 orig = plane_point(0, 5, 0), down = plane_point(0, -2, 0), sideways = plane_point(1, 0, 0);
	float t = -1.0f;
	// t counts lengths of the unnormalised direction: (1 - 5) / -2 = 2.
	EXPECT_TRUE(plane_intersection_ray(&p, &orig, &down, &t));
	EXPECT_FLOAT_EQ(t, 2.0f);
	// A parallel ray must replace the 2 left by the hit above with 0.
	EXPECT_FALSE(plane_intersection_ray(&p, &orig, &sideways, &t));
	EXPECT_EQ(t, 0.0f);
}

TEST(Plane, LineIntersectionCases)
{
	struct Case {
		vec3 start, end;
		bool hit;
		float t;
	};
	const Case cases[] = {
		{plane_point(0, 1, 0), plane_point(5, 1, 0), false, -1.0f}, // both ends on the plane
		{plane_point(0, 1, 0), plane_point(0, 4, 0), true, 0.0f},   // start on the plane
		{plane_point(0, 4, 0), plane_point(0, 1, 0), true, 1.0f},   // end on the plane
		{plane_point(0, 2, 0), plane_point(0, 4, 0), false, -1.0f}, // same side
		{plane_point(0, 0, 0), plane_point(0, 4, 0), true, 0.25f},  // crossing
	};
	plane p = floor_at(1.0f);
	for (const Case &c : cases) {
		// A hit lies in 0 to 1, so -1 shows that a miss leaves t alone. In the crossing case the
		// ends are at distances -1 and 3, giving 1 / 4.
		float t = -1.0f;
		EXPECT_EQ(plane_intersection_line(&p, &c.start, &c.end, &t), c.hit);
		EXPECT_FLOAT_EQ(t, c.t);
	}
}

TEST(Plane, InsideTestsNeedOnePointOffThePlane)
{
	plane p = floor_at(0.0f);
	vec3 a = plane_point(0, 0.05f, 0), b = plane_point(1, -0.05f, 0), c = plane_point(2, 0, 0),
	     far = plane_point(0, 0.1f, 0);
	// The distances 0.05, -0.05 and 0 are all under 0.1, while far, at exactly 0.1, already counts
	// as off the plane.
	EXPECT_FALSE(plane_tri_inside(&p, &a, &b, &c, 0.1f));
	EXPECT_TRUE(plane_tri_inside(&p, &a, &b, &far, 0.1f));
	EXPECT_FALSE(plane_line_inside(&p, &a, &b, 0.1f));
	EXPECT_TRUE(plane_line_inside(&p, &far, &b, 0.1f));
}
