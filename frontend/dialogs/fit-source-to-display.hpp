// Fits a source into a display area keeping its aspect ratio, centred, and draws it there; the
// source windows' previews use it and the interaction window maps positions back through it.
#pragma once

#include "libvuk/vuk-source.h"

#include <cstdint>

struct SourceFit {
	int x = 0;
	int y = 0;
	float scale = 1.0f;
	uint32_t sourceWidth = 1;
	uint32_t sourceHeight = 1;
};

// A source side of 0 counts as 1, so nothing divides by zero.
SourceFit FitSourceToDisplay(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t displayWidth,
			     uint32_t displayHeight);
// On the graphics thread, inside a display's render; with linearSrgb the render runs in linear sRGB.
void DrawSourceFitted(vuk_source *source, uint32_t displayWidth, uint32_t displayHeight, bool linearSrgb);
