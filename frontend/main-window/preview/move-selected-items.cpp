// Moves every selected, unlocked item of a scene by one offset, group members in their group's space.
#include "main-window/preview/move-selected-items.hpp"

#include "main-window/preview/preview-geometry.hpp"

namespace {

bool MoveSelectedVisit(vuk_scene *, vuk_sceneitem *item, void *data)
{
	const vec2 offset = *static_cast<const vec2 *>(data);
	if (vuk_sceneitem_locked(item))
		return true;
	if (vuk_sceneitem_selected(item)) {
		vec2 pos;
		vuk_sceneitem_get_pos(item, &pos);
		pos = Vec2(pos.x + offset.x, pos.y + offset.y);
		vuk_sceneitem_set_pos(item, &pos);
	} else if (vuk_sceneitem_is_group(item)) {
		matrix4 draw;
		vuk_sceneitem_get_draw_transform(item, &draw);
		vec2 inner = DirectionInto(draw, offset);
		vuk_sceneitem_group_enum_items(item, MoveSelectedVisit, &inner);
	}
	return true;
}

} // namespace

void MoveSelectedItems(vuk_scene *scene, const vec2 &offset)
{
	vec2 moved = offset;
	vuk_scene_enum_items(scene, MoveSelectedVisit, &moved);
}
