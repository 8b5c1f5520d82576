/* Polar coordinates, smoothing toward a target (torque) and random floats. */
#pragma once

#include "vec2.h"
#include "vec3.h"

VUK_C_BEGIN

/* v: x elevation, y heading, z distance. */
EXPORT void polar_to_cart(struct vec3 *dst, const struct vec3 *v);
EXPORT void cart_to_polar(struct vec3 *dst, const struct vec3 *v);
EXPORT void norm_to_polar(struct vec2 *dst, const struct vec3 *norm);
EXPORT void polar_to_norm(struct vec3 *dst, const struct vec2 *polar);

EXPORT float calc_torquef(float val1, float val2, float torque, float min_adjust, float t);
EXPORT void calc_torque(struct vec3 *dst, const struct vec3 *v1, const struct vec3 *v2, float torque, float min_adjust,
			float t);

/* In 0..1 when positive_only is non-zero, else in -1..1. */
EXPORT float rand_float(int positive_only);

VUK_C_END
