// The loop check of the trees of active children, shared by the active-child operations and by
// transitions choosing a destination.
#pragma once

#include "vuk-defs.h"

// Whether the target is anywhere in the full tree below the root, as a parent or a child.
bool source_tree_contains(vuk_source *root, const vuk_source *target);
