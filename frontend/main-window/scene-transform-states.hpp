// Undo records of item placement: the selected items' transforms of a scene, and putting them back
// with that scene shown.
#pragma once

#include "libvuk/vuk.h"

#include <string>

class SceneHost;

// The JSON text of the scene's record for its selected items; empty without a scene.
std::string SaveSceneTransformStates(vuk_scene *scene);
// Makes the record's scene the window's current one (forced), then applies the record.
void RestoreSceneTransformStates(SceneHost *main, const std::string &json);
