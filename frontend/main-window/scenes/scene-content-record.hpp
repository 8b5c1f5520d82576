// Scene content records: a scene and the sources it uses, saved before and after an edit so that
// undo can put the scene back by names alone.
#pragma once

#include "common/core-refs.hpp"

#include <vector>

// Every source the scene's items use (a group's members before the group), then the scene last.
VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene);
// The given sources in their order, then the scene last.
VUKDataAutoRelease CaptureSceneContent(vuk_scene *scene, const std::vector<vuk_source *> &sources);
