// Tolerant comparisons of the math types for the graphics tests.
#pragma once

#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/quat.h"

#include <gtest/gtest.h>

// Allows for single precision rounding. Callers pass 0.0f instead where the result must be exact.
inline constexpr float kTolerance = 1e-4f;

// Reads four floats, so a vec3 passed by its ptr has its w checked as well.
inline void expect_vec4(const float *actual, float x, float y, float z, float w, float tolerance = kTolerance)
{
	EXPECT_NEAR(actual[0], x, tolerance);
	EXPECT_NEAR(actual[1], y, tolerance);
	EXPECT_NEAR(actual[2], z, tolerance);
	EXPECT_NEAR(actual[3], w, tolerance);
}

// Treats x, y, z and t as four consecutive rows: element 7 is row 1, column 3.
inline void expect_matrix(const matrix4 &actual, const matrix4 &expected, float tolerance = kTolerance)
{
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR((&actual.x)[i / 4].ptr[i % 4], (&expected.x)[i / 4].ptr[i % 4], tolerance)
			<< "row " << i / 4 << " column " << i % 4;
}

// Values fill the matrix row by row. Give exactly 16, since a shorter list leaves the rest unset.
inline matrix4 make_matrix(std::initializer_list<float> values)
{
	matrix4 m;
	int i = 0;
	for (float v : values) {
		(&m.x)[i / 4].ptr[i % 4] = v;
		i++;
	}
	return m;
}
