/*
 * Checks axis-angle conversion both ways: an identity quaternion must overwrite all four nines
 * with zeros, and a unit axis with angle 1.25 must survive the round trip.
 */
#include "libvuk/graphics/axisang.h"
#include "libvuk/graphics/quat.h"
#include "math-expect.hpp"

#include <gtest/gtest.h>

TEST(Axisang, IdentityQuaternionHasNoAxis)
{
	quat q;
	quat_identity(&q);
	axisang aa;
	axisang_set(&aa, 9.0f, 9.0f, 9.0f, 9.0f);
	axisang_from_quat(&aa, &q);
	expect_vec4(aa.ptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(Axisang, RoundTripsThroughAQuaternion)
{
	axisang aa, back;
	axisang_set(&aa, 0.0f, 0.6f, 0.8f, 1.25f);
	quat q;
	quat_from_axisang(&q, &aa);
	axisang_from_quat(&back, &q);
	expect_vec4(back.ptr, 0.0f, 0.6f, 0.8f, 1.25f);
}
