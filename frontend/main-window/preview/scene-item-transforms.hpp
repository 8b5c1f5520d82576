// What the preview reads of a scene item again and again: whether it has video and its transforms.
#pragma once

#include "libvuk/graphics/matrix4.h"
#include "libvuk/vuk-scene.h"
#include "libvuk/vuk-source.h"

inline bool ItemHasVideo(vuk_sceneitem *item)
{
	return (vuk_source_get_output_flags(vuk_sceneitem_get_source(item)) & VUK_SOURCE_VIDEO) != 0;
}

// Maps the unit square onto the item's box in its parent's coordinates.
inline matrix4 ItemBoxTransform(vuk_sceneitem *item)
{
	matrix4 box;
	vuk_sceneitem_get_box_transform(item, &box);
	return box;
}

inline matrix4 ItemDrawTransform(vuk_sceneitem *item)
{
	matrix4 draw;
	vuk_sceneitem_get_draw_transform(item, &draw);
	return draw;
}
