// The scene lookup call that the core does not export yet; it does what the core's own call of the
// same job will do, so that the wrappers need not wait for it.
#pragma once

#include "libvuk/vuk-defs.h"

// The scene behind a source whose type id is "scene"; null for any other source.
vuk_scene *SceneFromSource(vuk_source *source);
