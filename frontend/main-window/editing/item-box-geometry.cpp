// Box corners of scene items and moving a box by its top-left corner.
#include "main-window/editing/item-box-geometry.hpp"

#include "libvuk/graphics/matrix4.h"
#include "libvuk/graphics/vec3.h"

#include <algorithm>

// Maps the corners of the unit square through an item's box transform and takes the extremes per
// axis, so a rotated or flipped item still yields an upright box. Placement measures that box and
// shifts the position by the difference.
ItemBoxCorners GetItemBoxCorners(const vuk_sceneitem *item)
{
	matrix4 box;
	vuk_sceneitem_get_box_transform(item, &box);
	ItemBoxCorners corners;
	// The inverted start values let the first corner replace both bounds.
	vec2_set(&corners.topLeft, 3.4e38f, 3.4e38f);
	vec2_set(&corners.bottomRight, -3.4e38f, -3.4e38f);
	const float unitSquare[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
	for (const auto &corner : unitSquare) {
		vec3 point;
		vec3_set(&point, corner[0], corner[1], 0.0f);
		vec3_transform(&point, &point, &box);
		corners.topLeft.x = std::min(corners.topLeft.x, point.x);
		corners.topLeft.y = std::min(corners.topLeft.y, point.y);
		corners.bottomRight.x = std::max(corners.bottomRight.x, point.x);
		corners.bottomRight.y = std::max(corners.bottomRight.y, point.y);
	}
	return corners;
}

vec2 ItemBoxTopLeft(const vuk_sceneitem *item)
{
	return GetItemBoxCorners(item).topLeft;
}

void PlaceItemTopLeft(vuk_sceneitem *item, const vec2 &target)
{
	const vec2 topLeft = ItemBoxTopLeft(item);
	vec2 pos;
	vuk_sceneitem_get_pos(item, &pos);
	// With the box's left at 30, a target of 10 and pos.x at 50, the position becomes 50 + (10 -
	// 30) = 30.
	pos.x += target.x - topLeft.x;
	pos.y += target.y - topLeft.y;
	vuk_sceneitem_set_pos(item, &pos);
}
