// Capturing scene content records: the sources of a scene's items, or an item's container.
#include "main-window/scene-content-record.hpp"

#include <cstring>

namespace {

// Builds the list of saved sources that describes a scene before or after an edit.
// CaptureSceneContent walks the items with one shared array, going into groups, and saves each
// named source once; CaptureItemContainer saves only the item's group, if any, and the scene. In
// both the scene comes last, and make_record wraps the array up.
bool record_holds_name(vuk_data_array *array, const char *name)
{
	const size_t count = vuk_data_array_count(array);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(array, i);
		const char *saved_name = vuk_data_get_string(saved, "name");
		if (saved_name && name && strcmp(saved_name, name) == 0)
			return true;
	}
	return false;
}

void push_saved_source(vuk_data_array *array, vuk_source *source)
{
	VUKDataAutoRelease saved = vuk_save_source(source);
	vuk_data_array_push_back(array, saved);
}

bool collect_sources_for_undo(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *array = static_cast<vuk_data_array *>(data);
	vuk_source *source = vuk_sceneitem_get_source(item);
	// Private sources are left out unless they have been removed.
	if (!source || (vuk_source_is_private(source) && !vuk_source_removed(source)))
		return true;
	// Two items showing one source give one entry, and a group already recorded is not entered
	// again.
	if (record_holds_name(array, vuk_source_get_name(source)))
		return true;
	// Members are pushed before their group. The same array goes down, so the name check also
	// covers sources used both inside and outside it.
	if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, collect_sources_for_undo, array);
	push_saved_source(array, source);
	return true;
}

VUKDataAutoRelease make_record(vuk_data_array *array)
{
	VUKDataAutoRelease record = vuk_data_create();
	vuk_data_set_array(record, "array", array);
	// Gives up the caller's reference; the caller must not use the array afterwards.
	vuk_data_array_release(array);
	return record;
}

} // namespace

VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene)
{
	vuk_data_array *array = vuk_data_array_create();
	vuk_scene_enum_items(scene, collect_sources_for_undo, array);
	push_saved_source(array, vuk_scene_get_source(scene));
	return make_record(array);
}

VUKDataAutoRelease CaptureItemContainer(vuk_scene *scene, vuk_sceneitem *item)
{
	vuk_data_array *array = vuk_data_array_create();
	vuk_scene *parent = vuk_sceneitem_get_scene(item);
	// For an item in a group, its scene is the group's own and not the one passed in.
	if (parent && parent != scene)
		push_saved_source(array, vuk_scene_get_source(parent));
	push_saved_source(array, vuk_scene_get_source(scene));
	return make_record(array);
}
