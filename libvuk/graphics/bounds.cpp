// Exported operations of the axis-aligned bounding box.
#include "bounds.h"
#include "matrix3.h"
#include "matrix4.h"
#include "plane.h"

namespace {

// Moves, merges, transforms and tests boxes kept as a min and a max corner. A transformed box is
// rebuilt around its eight moved corners, because a rotated box no longer lies along the axes, so
// the result may be larger than the shape it encloses. Plane tests need just two opposite corners,
// picked by the signs of the plane's direction, and the line test is the ray test with its
// distance rescaled. The functions that write a box accept the source box as dst.
template <typename Transform> void transform_corners(bounds *dst, const bounds *b, Transform transform)
{
	const bounds in = *b;
	bounds out;
	for (unsigned int i = 0; i < 8; i++) {
		vec3 corner;
		bounds_get_point(&corner, &in, i);
		transform(&corner);
		if (i == 0) {
			out.min = corner;
			out.max = corner;
		} else {
			vec3_min(&out.min, &out.min, &corner);
			vec3_max(&out.max, &out.max, &corner);
		}
	}
	*dst = out;
}

// The corner lying furthest against the normal (smallest dot product), and its opposite.
void plane_corners(const bounds *b, const plane *p, vec3 *nearest, vec3 *furthest)
{
	for (int axis = 0; axis < 3; axis++) {
		bool negative = p->dir.ptr[axis] < 0.0f;
		nearest->ptr[axis] = negative ? b->max.ptr[axis] : b->min.ptr[axis];
		furthest->ptr[axis] = negative ? b->min.ptr[axis] : b->max.ptr[axis];
	}
	nearest->w = 0.0f;
	furthest->w = 0.0f;
}

// test taken into b's space must meet b, and b taken into test's space must meet test.
template <typename Inverse, typename Forward>
bool intersects_both_ways(const bounds *b, const bounds *test, float epsilon, Inverse to_b, Forward to_test)
{
	// One direction is not enough: the axis-aligned box around a rotated one is bigger and can
	// overlap where the boxes themselves are apart, so a gap found in either space settles the
	// answer.
	bounds moved;
	to_b(&moved, test);
	if (!bounds_intersects(b, &moved, epsilon))
		return false;
	to_test(&moved, b);
	return bounds_intersects(&moved, test, epsilon);
}

} // namespace

extern "C" {

void bounds_move(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	const vec3 offset = *v;
	vec3_add(&dst->min, &b->min, &offset);
	vec3_add(&dst->max, &b->max, &offset);
}

void bounds_scale(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	const vec3 scale = *v;
	vec3_mul(&dst->min, &b->min, &scale);
	vec3_mul(&dst->max, &b->max, &scale);
}

void bounds_merge(struct bounds *dst, const struct bounds *b1, const struct bounds *b2)
{
	const bounds a = *b1, b = *b2;
	vec3_min(&dst->min, &a.min, &b.min);
	vec3_max(&dst->max, &a.max, &b.max);
}

void bounds_merge_point(struct bounds *dst, const struct bounds *b, const struct vec3 *v)
{
	const vec3 point = *v;
	vec3_min(&dst->min, &b->min, &point);
	vec3_max(&dst->max, &b->max, &point);
}

// The index is read as three bits, 4 for x, 2 for y and 1 for z, each choosing max when set: 5
// gives max.x, min.y, max.z.
void bounds_get_point(struct vec3 *dst, const struct bounds *b, unsigned int i)
{
	if (i > 7)
		return;
	float x = i >= 4 ? b->max.x : b->min.x;
	float y = (i % 4) >= 2 ? b->max.y : b->min.y;
	float z = (i & 1) ? b->max.z : b->min.z;
	vec3_set(dst, x, y, z);
}

void bounds_get_center(struct vec3 *dst, const struct bounds *b)
{
	vec3 size;
	vec3_sub(&size, &b->max, &b->min);
	vec3_mulf(&size, &size, 0.5f);
	vec3_add(dst, &size, &b->min);
}

void bounds_transform(struct bounds *dst, const struct bounds *b, const struct matrix4 *m)
{
	transform_corners(dst, b, [m](vec3 *corner) { vec3_transform(corner, corner, m); });
}

void bounds_transform3x4(struct bounds *dst, const struct bounds *b, const struct matrix3 *m)
{
	transform_corners(dst, b, [m](vec3 *corner) { vec3_transform3x4(corner, corner, m); });
}

// Clips the ray against three pairs of faces: t_min is the latest entry and t_max the earliest
// exit, and the box is missed once they cross or the exit lies behind orig. From x = 0 along +x, a
// box from 2 to 4 has offset 3 and extent 1, so t runs from 2 to 4 and *t is 2.
bool bounds_intersection_ray(const struct bounds *b, const struct vec3 *orig, const struct vec3 *dir, float *t)
{
	vec3 center, extents, offset;
	bounds_get_center(&center, b);
	vec3_sub(&extents, &b->max, &center);
	vec3_sub(&offset, &center, orig);

	float t_min = -M_INFINITE;
	float t_max = M_INFINITE;
	for (int axis = 0; axis < 3; axis++) {
		float o = offset.ptr[axis];
		float e = extents.ptr[axis];
		float d = dir->ptr[axis];
		if (fabsf(d) > 0.0f) {
			float t1 = (o + e) / d;
			float t2 = (o - e) / d;
			if (t1 > t2) {
				float swap = t1;
				t1 = t2;
				t2 = swap;
			}
			if (t1 > t_min)
				t_min = t1;
			if (t2 < t_max)
				t_max = t2;
			if (t_min > t_max || t_max < 0.0f)
				return false;
		} else if (-o - e > 0.0f || -o + e < 0.0f) {
			// A ray parallel to this pair of faces never crosses them, so it must already start
			// between them.
			return false;
		}
	}

	*t = t_min > 0.0f ? t_min : t_max;
	return true;
}

bool bounds_intersection_line(const struct bounds *b, const struct vec3 *v1, const struct vec3 *v2, float *t)
{
	vec3 dir;
	vec3_sub(&dir, v2, v1);
	float len_sq = vec3_dot(&dir, &dir);
	if (!(len_sq > 0.0f))
		return false;
	float len = sqrtf(len_sq);
	if (len <= TINY_EPSILON)
		return false;

	// With a unit direction the ray test answers a distance; dividing by len then turns 5 units
	// along a length of 10 into 0.5.
	vec3_mulf(&dir, &dir, 1.0f / len);
	if (!bounds_intersection_ray(b, v1, &dir, t))
		return false;
	*t /= len;
	return true;
}

// If the corner with the smallest dot product is in front, the whole box is; if the one with the
// largest is behind, all of it is behind. Both comparisons are strict, so a box that just touches
// counts as on the plane.
int bounds_plane_test(const struct bounds *b, const struct plane *p)
{
	vec3 nearest, furthest;
	plane_corners(b, p, &nearest, &furthest);
	if (vec3_dot(&nearest, &p->dir) - p->dist > 0.0f)
		return BOUNDS_IN_FRONT_OF_PLANE;
	if (vec3_dot(&furthest, &p->dir) - p->dist < 0.0f)
		return BOUNDS_BEHIND_PLANE;
	return BOUNDS_ON_PLANE;
}

// True as soon as the lowest corner along the plane's direction reaches the plane, so a box that
// straddles it also counts.
bool bounds_under_plane(const struct bounds *b, const struct plane *p)
{
	vec3 nearest, furthest;
	plane_corners(b, p, &nearest, &furthest);
	return vec3_dot(&nearest, &p->dir) <= p->dist;
}

// A gap of up to epsilon still counts as meeting; a negative epsilon asks for at least that much
// overlap.
bool bounds_intersects(const struct bounds *b, const struct bounds *test, float epsilon)
{
	for (int axis = 0; axis < 3; axis++) {
		if (b->min.ptr[axis] - test->max.ptr[axis] > epsilon)
			return false;
		if (test->min.ptr[axis] - b->max.ptr[axis] > epsilon)
			return false;
	}
	return true;
}

/* A matrix without an inverse has no box in the test's space: no intersection. */
bool bounds_intersects_obb(const struct bounds *b, const struct bounds *test, const struct matrix4 *m, float epsilon)
{
	matrix4 inverse;
	if (!matrix4_inv(&inverse, m))
		return false;
	return intersects_both_ways(
		b, test, epsilon, [&inverse](bounds *dst, const bounds *in) { bounds_transform(dst, in, &inverse); },
		[m](bounds *dst, const bounds *in) { bounds_transform(dst, in, m); });
}

bool bounds_intersects_obb3x4(const struct bounds *b, const struct bounds *test, const struct matrix3 *m, float epsilon)
{
	matrix3 inverse;
	// A transpose undoes the rotation only when the axes are unit length and perpendicular, so m
	// must not scale or shear.
	matrix3_transpose(&inverse, m);
	return intersects_both_ways(
		b, test, epsilon, [&inverse](bounds *dst, const bounds *in) { bounds_transform3x4(dst, in, &inverse); },
		[m](bounds *dst, const bounds *in) { bounds_transform3x4(dst, in, m); });
}

float bounds_min_dist(const struct bounds *b, const struct plane *p)
{
	vec3 center;
	bounds_get_center(&center, b);
	float half_extent = 0.5f * (fabsf(p->dir.x) * (b->max.x - b->min.x) + fabsf(p->dir.y) * (b->max.y - b->min.y) +
				    fabsf(p->dir.z) * (b->max.z - b->min.z));
	return (vec3_dot(&center, &p->dir) - p->dist) + p->dist - half_extent;
}
}
