// Draws a source into a display area keeping its aspect ratio, centred; the source windows'
// previews use it.
#pragma once

#include "libvuk/vuk-source.h"

#include <cstdint>

// On the graphics thread, inside a display's render; with linearSrgb the render runs in linear sRGB.
// A source side of 0 counts as 1, so nothing divides by zero.
void DrawSourceFitted(vuk_source *source, uint32_t displayWidth, uint32_t displayHeight, bool linearSrgb);
