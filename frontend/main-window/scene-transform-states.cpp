// The undo and redo body of transform edits: a scene's saved transform states put back.
#include "main-window/scene-transform-states.hpp"

#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

void RestoreSceneTransformStates(VUKBasic *main, const std::string &data)
{
	VUKDataAutoRelease record(vuk_data_create_from_json(data.c_str()));
	VUKSourceAutoRelease scene(vuk_get_source_by_uuid(vuk_data_get_string(record, "scene_uuid")));
	if (main && scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
	vuk_scene_load_transform_states(data.c_str());
}
