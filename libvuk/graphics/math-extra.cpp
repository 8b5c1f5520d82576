// Polar coordinates, smoothing toward a target and random floats.
#include "math-extra.h"
#include "math-internal.hpp"

extern "C" {

// Converts between polar and cartesian forms and moves values toward a target by a limited step.
// The vec3 polar form holds elevation, heading and distance, with heading 0 along +z. The
// smoothing functions scale the step by distance and time, and land on the target instead of
// passing it.
void polar_to_cart(struct vec3 *dst, const struct vec3 *v)
{
	float elevation = v->x, heading = v->y, dist = v->z;
	vec3_set(dst, dist * cosf(elevation) * sinf(heading), dist * sinf(elevation),
		 dist * cosf(elevation) * cosf(heading));
}

void cart_to_polar(struct vec3 *dst, const struct vec3 *v)
{
	// The copy lets dst and v be the same vector.
	const vec3 in = *v;
	float dist = vec3_len(&in);
	// Avoids dividing by a length near zero.
	if (close_float(dist, 0.0f, EPSILON)) {
		vec3_zero(dst);
		return;
	}
	vec3_set(dst, asinf(in.y / dist), atan2f(in.x, in.z), dist);
}

// Expects a unit vector, as asinf needs y within -1..1. Heading goes to x and elevation to y.
void norm_to_polar(struct vec2 *dst, const struct vec3 *norm)
{
	vec2_set(dst, atan2f(norm->x, norm->z), asinf(norm->y));
}

// Here x tilts away from +z and y turns around that axis, unlike norm_to_polar's angles.
void polar_to_norm(struct vec3 *dst, const struct vec2 *polar)
{
	float a = polar->x, b = polar->y;
	vec3_set(dst, sinf(a) * cosf(b), sinf(a) * sinf(b), cosf(a));
}

// From 0 to 10 with torque 1, min_adjust 1 and t 0.5 gives 5; from 9.9 the minimum step would
// reach 10.4, so 10 is returned.
float calc_torquef(float val1, float val2, float torque, float min_adjust, float t)
{
	if (close_float(val1, val2, EPSILON))
		return val2;

	float dist = (val2 - val1) * torque;
	if (dist > 0.0f) {
		float step = dist > min_adjust ? dist : min_adjust;
		float out = val1 + step * t;
		return out > val2 ? val2 : out;
	}
	float step = dist < -min_adjust ? dist : -min_adjust;
	float out = val1 + step * t;
	return out < val2 ? val2 : out;
}

void calc_torque(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2, float torque, float min_adjust,
		 float t)
{
	const vec3 from = *v1, to = *v2;
	if (close_float(from.x, to.x, EPSILON) && close_float(from.y, to.y, EPSILON) &&
	    close_float(from.z, to.z, EPSILON)) {
		vec3_copy(dst, &to);
		return;
	}

	vec3 line;
	vec3_sub(&line, &to, &from);
	float len = vec3_len(&line);
	float move = len * torque;
	if (move < min_adjust)
		move = min_adjust;
	move *= t;

	// Within LARGE_EPSILON of the target, or beyond it, the result snaps to the target.
	if (move <= len - LARGE_EPSILON) {
		vec3_mulf(&line, &line, move / len);
		vec3_add(dst, &from, &line);
	} else {
		vec3_copy(dst, &to);
	}
}

float rand_float(int positive_only)
{
	return vuk_math::rand_component(positive_only);
}
}
