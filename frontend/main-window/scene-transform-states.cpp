// Saving and restoring the transform state records that transform edits, pasted transforms and the
// transform window register as undo data.
#include "main-window/scene-transform-states.hpp"

#include "common/core-refs.hpp"
#include "common/scene-host.hpp"

namespace {

// The scene's own entry is the one that is not a group.
std::string record_scene_uuid(vuk_data *record)
{
	VUKDataArrayAutoRelease entries = vuk_data_get_array(record, "scenes_and_groups");
	for (size_t i = 0; i < vuk_data_array_count(entries); i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(entries, i);
		if (!vuk_data_get_bool(entry, "is_group"))
			return vuk_data_get_string(entry, "scene_uuid");
	}
	return "";
}

} // namespace

std::string SaveSceneTransformStates(vuk_scene *scene)
{
	if (!scene)
		return "";
	VUKDataAutoRelease states = vuk_scene_save_transform_states(scene, false);
	return states ? vuk_data_get_json(states) : "";
}

void RestoreSceneTransformStates(SceneHost *main, const std::string &json)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(json.c_str());
	if (!record)
		return;
	const std::string uuid = record_scene_uuid(record);
	VUKSourceAutoRelease scene = vuk_get_source_by_uuid(uuid.c_str());
	if (main && scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
	vuk_scene_load_transform_states(json.c_str());
}
