// Axis-angle from a quaternion.
#include "axisang.h"
#include "quat.h"

// Normalises the vector part into the axis and takes twice acosf(w) as the angle, so q must have
// unit length; no rotation gives all zeros.
extern "C" void axisang_from_quat(struct axisang *dst, const struct quat *q)
{
	const quat in = *q;
	float len_sq = in.x * in.x + in.y * in.y + in.z * in.z;
	if (close_float(len_sq, 0.0f, EPSILON)) {
		axisang_set(dst, 0.0f, 0.0f, 0.0f, 0.0f);
		return;
	}
	float inv_len = 1.0f / sqrtf(len_sq);
	axisang_set(dst, in.x * inv_len, in.y * inv_len, in.z * inv_len, 2.0f * acosf(in.w));
}
