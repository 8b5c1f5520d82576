// Exported operations of the plane.
#include "plane.h"
#include "matrix3.h"
#include "matrix4.h"

namespace {

// The direction is transformed like a point; the distance moves by the transformed origin.
template <typename Transform> void transform_plane(plane *dst, const plane *p, Transform transform)
{
	// Direction and distance are read up front, so dst may be p.
	vec3 dir = p->dir, origin;
	float dist = p->dist;
	vec3_zero(&origin);
	transform(&dir);
	vec3_norm(&dir, &dir);
	transform(&origin);
	dst->dist = dist - vec3_dot(&dir, &origin);
	vec3_copy(&dst->dir, &dir);
}

} // namespace

extern "C" {

// Takes the normal from the cross product of two edges leaving v1, so the order of the corners
// decides which way it faces. Corners (0, 0, 2), (1, 0, 2), (0, 1, 2) give dir (0, 0, 1) and dist
// 2. Corners on one line have a zero cross product and define no plane.
void plane_from_tri(struct plane *dst, const struct vec3 *v1, const struct vec3 *v2, const struct vec3 *v3)
{
	vec3 edge1, edge2, normal;
	const vec3 a = *v1;
	vec3_sub(&edge1, v2, &a);
	vec3_sub(&edge2, v3, &a);
	vec3_cross(&normal, &edge1, &edge2);
	vec3_norm(&dst->dir, &normal);
	dst->dist = vec3_dot(&dst->dir, &a);
}

void plane_transform(struct plane *dst, const struct plane *p, const struct matrix4 *m)
{
	transform_plane(dst, p, [m](vec3 *v) { vec3_transform(v, v, m); });
}

/* The distance takes the transformed origin, as the 4x4 form does. */
void plane_transform3x4(struct plane *dst, const struct plane *p, const struct matrix3 *m)
{
	transform_plane(dst, p, [m](vec3 *v) { vec3_transform3x4(v, v, m); });
}

// Solves dot(orig + t * dir, p->dir) = dist for t. With normal (0, 0, 1), dist 5, orig z 1 and dir
// z 2, t is 4 / 2 = 2. A negative t, with the plane behind orig, still returns true.
bool plane_intersection_ray(const struct plane *p, const struct vec3 *orig, const struct vec3 *dir, float *t)
{
	float c = vec3_dot(&p->dir, dir);
	if (fabsf(c) < EPSILON) {
		*t = 0.0f;
		return false;
	}
	*t = (p->dist - vec3_dot(&p->dir, orig)) / c;
	return true;
}

bool plane_intersection_line(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, float *t)
{
	float d1 = vec3_plane_dist(v1, p);
	float d2 = vec3_plane_dist(v2, p);

	// An end on the plane counts as the crossing. With both ends on it there is no single
	// crossing, so the result is false and t is not written.
	if (fabsf(d1) <= EPSILON) {
		if (fabsf(d2) <= EPSILON)
			return false;
		*t = 0.0f;
		return true;
	}
	if (fabsf(d2) <= EPSILON) {
		*t = 1.0f;
		return true;
	}
	// Both ends lie on the same side; t keeps its old value.
	if ((d1 > 0.0f) == (d2 > 0.0f))
		return false;

	// The distances have opposite signs here, so their magnitudes add up to the whole span: 1 and
	// -3 give t = 0.25.
	float sum = fabsf(d1) + fabsf(d2);
	if (sum < EPSILON)
		return false;
	*t = fabsf(d1) / sum;
	return true;
}

static bool point_off_plane(const struct plane *p, const struct vec3 *v, float precision)
{
	// Either side counts, and so does a distance of exactly precision.
	float d = vec3_plane_dist(v, p);
	return d >= precision || d <= -precision;
}

bool plane_tri_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, const struct vec3 *v3,
		      float precision)
{
	return point_off_plane(p, v1, precision) || point_off_plane(p, v2, precision) ||
	       point_off_plane(p, v3, precision);
}

bool plane_line_inside(const struct plane *p, const struct vec3 *v1, const struct vec3 *v2, float precision)
{
	return point_off_plane(p, v1, precision) || point_off_plane(p, v2, precision);
}
}
