// Where a scene item's box lies on the canvas, and moving the box to a place: what rotating,
// flipping and centring keep fixed.
#pragma once

#include "libvuk/graphics/vec2.h"
#include "libvuk/vuk.h"

struct ItemBoxCorners {
	vec2 topLeft;
	vec2 bottomRight;
};

// The unit square through the item's box transform: the smallest and largest corner per axis.
ItemBoxCorners GetItemBoxCorners(const vuk_sceneitem *item);
vec2 ItemBoxTopLeft(const vuk_sceneitem *item);
// Shifts the item's position so that its box's top-left lands on the target.
void PlaceItemTopLeft(vuk_sceneitem *item, const vec2 &target);
