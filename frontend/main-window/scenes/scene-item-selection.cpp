// Selecting exactly one item of a scene, group members included.
#include "main-window/scenes/scene-item-selection.hpp"

bool SelectOneSceneItem(vuk_scene *, vuk_sceneitem *item, void *data)
{
	if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, SelectOneSceneItem, data);
	vuk_sceneitem_select(item, item == static_cast<vuk_sceneitem *>(data));
	return true;
}
