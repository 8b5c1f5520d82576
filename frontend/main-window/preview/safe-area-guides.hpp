// The safe-area frames and centre marks over a picture, as line strips in unit coordinates: the
// preview and the multiview draw the same guides.
#pragma once

#include <array>

struct gs_vertexbuffer;

// The action-safe, graphics-safe and 4:3 frames, then the left, top and right centre marks.
using SafeAreaGuides = std::array<gs_vertexbuffer *, 6>;

// On the graphics thread.
SafeAreaGuides RecordSafeAreaGuides();
// On the graphics thread; leaves the guides empty.
void DestroySafeAreaGuides(SafeAreaGuides &guides);
