// Drawing pieces of the preview's overlays, called on the graphics thread inside an effect pass:
// edge lines, frames, handle squares and the colours of selection, crop and hover.
#pragma once

#include "libvuk/graphics/effect.h"
#include "libvuk/graphics/graphics.h"
#include "libvuk/graphics/vec2.h"

#include <QColor>

#include <cstdint>

// 0xAARRGGBB, from the accessibility colours when the user overrides them.
uint32_t SelectionColorArgb();
uint32_t CropColorArgb();
uint32_t HoverColorArgb();
QColor GetSelectionColor();

void SetColor(gs_effect *effect, uint32_t argb);
void SetColor(gs_effect *effect, float r, float g, float b, float a);
void PushTransform(const struct matrix4 &transform);
vec2 CurrentPoint(float x, float y);

// A line of the unit square, (x1, y1) to (x2, y2) from the smaller end; thickness in screen pixels
// for a square drawn at scale.
void DrawPreviewEdgeLine(float x1, float y1, float x2, float y2, float thickness, const vec2 &scale);
void DrawStripedEdgeLine(gs_effect *striped, float x1, float y1, float x2, float y2, float thickness,
			 const vec2 &scale);
void DrawFrame(float thickness, const vec2 &scale);
void DrawHandleSquare(float x, float y, float pixelRatio);
