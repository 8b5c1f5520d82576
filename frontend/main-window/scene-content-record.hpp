// The scene content record of undoable scene edits: {"array": [saved sources..., the scene or group
// last]}, taken before and after an edit and restored by name.
#pragma once

#include "main-window/core-refs.hpp"

// Every source the scene's items use (a group after its own members), then the scene itself.
VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene);
// The group that holds the item when it sits in one, then the scene.
VUKDataAutoRelease CaptureItemContainer(vuk_scene *scene, vuk_sceneitem *item);
