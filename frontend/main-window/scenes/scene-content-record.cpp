// Capturing scene content records under "array".
#include "main-window/scenes/scene-content-record.hpp"

#include <cstring>

namespace {

// Builds a record of saved sources with the scene as the last entry. The sources come either from
// a walk over the scene's items, which skips names already saved, or from a list given by the
// caller. Both ways fill one array and hand it to WrapRecord, which releases it and returns a
// detached copy.
bool RecordHoldsName(vuk_data_array *array, const char *name)
{
	for (size_t i = 0; i < vuk_data_array_count(array); i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(array, i);
		if (std::strcmp(vuk_data_get_string(saved, "name"), name) == 0)
			return true;
	}
	return false;
}

void PushSavedSource(vuk_data_array *array, vuk_source *source)
{
	VUKDataAutoRelease saved = vuk_save_source(source);
	if (saved)
		vuk_data_array_push_back(array, saved);
}

bool CollectSourcesForUndo(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *array = static_cast<vuk_data_array *>(data);
	vuk_source *source = vuk_sceneitem_get_source(item);
	// Returning true carries on with the next item. A private source is left out unless it is
	// already marked as removed.
	if (vuk_source_is_private(source) && !vuk_source_removed(source))
		return true;
	if (RecordHoldsName(array, vuk_source_get_name(source)))
		return true;
	// The members are pushed by this nested walk before the group itself is pushed below.
	if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, CollectSourcesForUndo, array);
	PushSavedSource(array, source);
	return true;
}

VUKDataAutoRelease WrapRecord(vuk_data_array *array)
{
	// Uses up the caller's reference to the array, which must not be touched after this call.
	vuk_data *record = vuk_data_create();
	vuk_data_set_array(record, "array", array);
	vuk_data_array_release(array);
	// The saved forms share the sources' live settings: a copy keeps the record as it is now.
	VUKDataAutoRelease copy = vuk_data_create_from_json(vuk_data_get_json(record));
	vuk_data_release(record);
	return copy;
}

} // namespace

VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene)
{
	vuk_data_array *array = vuk_data_array_create();
	vuk_scene_enum_items(scene, CollectSourcesForUndo, array);
	PushSavedSource(array, vuk_scene_get_source(scene));
	return WrapRecord(array);
}

VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene, const std::vector<vuk_source *> &sources)
{
	vuk_data_array *array = vuk_data_array_create();
	// Unlike the item walk, this does not filter by name: a source listed twice is saved twice.
	for (vuk_source *source : sources)
		PushSavedSource(array, source);
	PushSavedSource(array, vuk_scene_get_source(scene));
	return WrapRecord(array);
}
