/*
 * Checks quaternion construction, products, matrix conversion, interpolation, log and exp, and
 * look directions. Inputs are mainly built from an axis and an angle, so expected values follow
 * from the half-angle form: the vector part is axis times sin(angle / 2) and w is cos(angle / 2).
 * Rotations about one shared axis keep the arithmetic simple, since their angles just add or
 * interpolate.
 */
#include "libvuk/graphics/axisang.h"
#include "libvuk/graphics/matrix3.h"
#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/quat.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

namespace {

// Passes the axis on as given, so a caller that wants a unit quaternion has to supply a unit axis.
quat about(float x, float y, float z, float angle)
{
	axisang aa;
	axisang_set(&aa, x, y, z, angle);
	quat q;
	quat_from_axisang(&q, &aa);
	return q;
}

} // namespace

TEST(Quat, FromAxisAngleUsesTheHalfAngle)
{
	quat q = about(0.0f, 1.0f, 0.0f, (float)M_PI);
	expect_vec4(q.ptr, 0.0f, 1.0f, 0.0f, 0.0f);
	q = about(2.0f, 0.0f, 0.0f, (float)M_PI / 2.0f); // the axis is not normalised
	expect_vec4(q.ptr, 2.0f * sinf((float)M_PI / 4.0f), 0.0f, 0.0f, cosf((float)M_PI / 4.0f));
}

TEST(Quat, MulComposesRotations)
{
	quat a = about(0.0f, 0.0f, 1.0f, 0.3f), b = about(0.0f, 0.0f, 1.0f, 0.5f), product;
	quat_mul(&product, &a, &b);
	quat expected = about(0.0f, 0.0f, 1.0f, 0.8f);
	expect_vec4(product.ptr, expected.x, expected.y, expected.z, expected.w);

	quat x = about(1.0f, 0.0f, 0.0f, 1.0f), y = about(0.0f, 1.0f, 0.0f, 1.0f);
	quat_mul(&product, &x, &y);
	// Hamilton product: vector part cross(x.v, y.v) + y.w x.v + x.w y.v
	float s = sinf(0.5f), c = cosf(0.5f);
	expect_vec4(product.ptr, s * c, s * c, s * s, c * c);
	// The destination is also the left operand here, so the product must read its inputs before it
	// overwrites them.
	quat_mul(&x, &x, &y);
	expect_vec4(x.ptr, product.x, product.y, product.z, product.w, 0.0f);
}

TEST(Quat, FromMatrixRoundTripsThroughBothBranches)
{
	// A rotation by an angle has the trace 1 + 2 cos(angle). An angle of 0.4 gives about 2.84,
	// while 3.0 gives about -0.98 and so has to go through the largest diagonal element.
	const quat cases[] = {
		about(0.0f, 0.0f, 1.0f, 0.4f),        // trace > 0
		about(1.0f, 0.0f, 0.0f, (float)M_PI), // trace -1, largest diagonal x
		about(0.0f, 1.0f, 0.0f, 3.0f),        // largest diagonal y
		about(0.0f, 0.0f, 1.0f, 3.0f),        // largest diagonal z
	};
	for (const quat &q : cases) {
		matrix4 m;
		matrix4_from_quat(&m, &q);
		quat back;
		quat_from_matrix4(&back, &m);
		// q and -q describe the same rotation, so either may come back. The sign found here is
		// reused for the matrix3 result, which therefore has to pick the same one as the matrix4
		// result.
		float sign = quat_dot(&back, &q) < 0.0f ? -1.0f : 1.0f;
		expect_vec4(back.ptr, sign * q.x, sign * q.y, sign * q.z, sign * q.w);

		matrix3 m3;
		matrix3_from_quat(&m3, &q);
		quat_from_matrix3(&back, &m3);
		expect_vec4(back.ptr, sign * q.x, sign * q.y, sign * q.z, sign * q.w);
	}

	matrix4 identity;
	matrix4_identity(&identity);
	quat q;
	quat_from_matrix4(&q, &identity);
	expect_vec4(q.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

TEST(Quat, InterpolateReachesBothEnds)
{
	quat a = about(0.0f, 1.0f, 0.0f, 0.2f), b = about(0.0f, 1.0f, 0.0f, 1.4f), dst;
	quat_interpolate(&dst, &a, &b, 0.0f);
	expect_vec4(dst.ptr, a.x, a.y, a.z, a.w);
	quat_interpolate(&dst, &a, &b, 1.0f);
	expect_vec4(dst.ptr, b.x, b.y, b.z, b.w);
	quat_interpolate(&dst, &a, &b, 0.5f);
	// Halfway between the angles 0.2 and 1.4 is 0.8.
	quat half = about(0.0f, 1.0f, 0.0f, 0.8f);
	expect_vec4(dst.ptr, half.x, half.y, half.z, half.w);
}

TEST(Quat, InterpolateOfEqualQuaternionsTakesTheLinearBranch)
{
	quat a;
	quat_set(&a, 0.0f, 0.0f, 0.0f, 1.0f);
	quat dst;
	quat_interpolate(&dst, &a, &a, 0.25f);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);

	// The linear branch is not normalised: halfway between q and 2q is 1.5q.
	quat twice;
	quat_set(&twice, 0.0f, 0.0f, 0.0f, 2.0f);
	quat_interpolate(&dst, &a, &twice, 0.5f);
	EXPECT_FLOAT_EQ(dst.w, 1.5f);
}

TEST(Quat, LogAndExpOfTheIdentity)
{
	quat identity, dst;
	quat_identity(&identity);
	quat_log(&dst, &identity);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
	quat zero_vector;
	// With a zero vector part the w of 5 must not matter: exp has to give the identity without
	// dividing by the zero length.
	quat_set(&zero_vector, 0.0f, 0.0f, 0.0f, 5.0f);
	quat_exp(&dst, &zero_vector);
	expect_vec4(dst.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);

	quat q = about(0.0f, 0.0f, 1.0f, 1.0f), log, back;
	quat_log(&log, &q);
	// The log of a unit quaternion is the axis times half the angle, so an angle of 1 about z
	// gives 0.5 in z and 0 in w.
	expect_vec4(log.ptr, 0.0f, 0.0f, 0.5f, 0.0f);
	quat_exp(&back, &log);
	expect_vec4(back.ptr, q.x, q.y, q.z, q.w);
}

TEST(Quat, TangentAndCubicInterpolation)
{
	quat prev, q, next, dst;
	quat_set(&prev, 0.0f, 0.0f, 0.0f, 1.0f);
	quat_set(&q, 1.0f, 0.0f, 0.0f, 1.0f);
	quat_set(&next, 4.0f, 2.0f, 0.0f, 1.0f);
	quat_get_tangent(&dst, &prev, &q, &next);
	// The tangent is half of next - prev: (4, 2, 0, 0) / 2 = (2, 1, 0, 0). The middle quaternion
	// cancels out.
	expect_vec4(dst.ptr, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f);

	quat a = about(0.0f, 1.0f, 0.0f, 0.2f), b = about(0.0f, 1.0f, 0.0f, 1.0f);
	// The last two quaternions only shape the path between the ends, so at 0 and 1 the result must
	// be exactly a and b.
	quat_interpolate_cubic(&dst, &a, &b, &a, &b, 0.0f);
	expect_vec4(dst.ptr, a.x, a.y, a.z, a.w);
	quat_interpolate_cubic(&dst, &a, &b, &a, &b, 1.0f);
	expect_vec4(dst.ptr, b.x, b.y, b.z, b.w);
}

TEST(Quat, GetDirIsTheRotatedZAxis)
{
	quat q = about(0.0f, 1.0f, 0.0f, (float)M_PI / 2.0f);
	vec3 dir;
	quat_get_dir(&dir, &q);
	expect_vec4(dir.ptr, 1.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Quat, LookDirPointsTheNegativeZAxisAlongTheDirection)
{
	const float directions[][3] = {
		{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
		{1.0f, 0.0f, 1.0f},  {1.0f, 1.0f, 0.0f}, {-2.0f, 1.0f, 3.0f},
	};
	// The directions include one that needs no turn, one straight up and some that are not unit
	// length. The look vector is the rotated +z axis, so it must be the negated unit direction:
	// (1, 0, 0) gives (-1, 0, 0).
	for (const auto &d : directions) {
		vec3 dir, look, expected;
		vec3_set(&dir, d[0], d[1], d[2]);
		quat q;
		quat_set_look_dir(&q, &dir);
		quat_get_dir(&look, &q);
		vec3_norm(&expected, &dir);
		vec3_neg(&expected, &expected);
		expect_vec4(look.ptr, expected.x, expected.y, expected.z, 0.0f);
	}

	vec3 none;
	vec3_zero(&none);
	quat q;
	// A zero direction cannot be normalised, and the identity is expected in its place.
	quat_set_look_dir(&q, &none);
	expect_vec4(q.ptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}
