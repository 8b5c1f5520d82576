// Moves every selected, unlocked item of a scene by one offset, group members in their group's space.
#pragma once

#include "libvuk/graphics/vec2.h"
#include "libvuk/vuk-scene.h"

void MoveSelectedItems(vuk_scene *scene, const vec2 &offset);
