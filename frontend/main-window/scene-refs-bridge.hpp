// Scene and scene-item reference calls that the core does not export yet; each does what the
// core's own call of the same job will do, so that the wrappers need not wait for it.
#pragma once

#include "libvuk/vuk-defs.h"

// A new strong reference to the scene's source; the scene, or null when it is being destroyed.
vuk_scene *SceneGetRef(vuk_scene *scene);
void SceneItemAddRef(vuk_sceneitem *item);
// The scene behind a source whose type id is "scene"; null for any other source.
vuk_scene *SceneFromSource(vuk_source *source);
