// Selecting exactly one item of a scene, group members included.
#pragma once

#include "libvuk/vuk-scene.h"

// A scene walk callback whose data is the item to keep selected; null deselects everything.
bool SelectOneSceneItem(vuk_scene *scene, vuk_sceneitem *item, void *data);
