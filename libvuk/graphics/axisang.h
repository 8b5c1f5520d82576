/* Axis-angle rotation: axis x, y, z and angle w in radians. */
#pragma once

#include "math-defs.h"

VUK_C_BEGIN

struct quat;

struct axisang {
	union {
		struct {
			float x, y, z, w;
		};
		float ptr[4];
	};
};
typedef struct axisang axisang;

static inline void axisang_set(struct axisang *dst, float x, float y, float z, float w)
{
	dst->x = x;
	dst->y = y;
	dst->z = z;
	dst->w = w;
}

EXPORT void axisang_from_quat(struct axisang *dst, const struct quat *q);

VUK_C_END
