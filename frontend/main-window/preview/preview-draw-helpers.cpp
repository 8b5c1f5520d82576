// Drawing pieces of the preview's overlays: edge lines, frames, handle squares and the colours
// of selection, crop and hover.
#include "main-window/preview/preview-draw-helpers.hpp"

#include "app/vuk-app.hpp"
#include "libvuk/vuk.h"
#include "main-window/preview/preview-geometry.hpp"

#include <cmath>

namespace {

// Colours of the user configuration are packed 0x00BBGGRR; the effects take 0xAARRGGBB.
uint32_t OverlayColor(const char *key, uint32_t fallback)
{
	config_t *user = App()->GetUserConfig();
	// Without the override the stored colours are ignored, even if they are set.
	if (!config_get_bool(user, "Accessibility", "OverrideColors"))
		return fallback;
	const uint32_t packed = uint32_t(config_get_int(user, "Accessibility", key));
	// Swaps the red and blue bytes and forces full alpha: a stored 0x000000FF becomes 0xFFFF0000,
	// opaque red.
	return 0xFF000000u | ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF);
}

// The quad of a line from (x1, y1) to (x2, y2) of the unit square, thickness in screen pixels.
void EdgeLineQuad(float x1, float y1, float x2, float y2, float thickness, const vec2 &scale, float &sx, float &sy,
		  bool &vertical)
{
	// The quad is later stretched by the box's scale, so dividing by it keeps the thickness
	// constant on screen: 4 pixels on a box 400 wide is 0.01. Mirrored items have a negative
	// scale, hence the absolute value.
	sx = thickness / std::fabs(scale.x);
	sy = thickness / std::fabs(scale.y);
	vertical = std::fabs(x1 - x2) <= 1e-5f && std::fabs(y1 - y2) > 1e-5f;
}

} // namespace

uint32_t SelectionColorArgb()
{
	return OverlayColor("SelectRed", 0xFFFF0000);
}

uint32_t CropColorArgb()
{
	return OverlayColor("SelectGreen", 0xFF00FF00);
}

uint32_t HoverColorArgb()
{
	return OverlayColor("SelectBlue", 0xFF007FFF);
}

void SetColor(gs_effect *effect, uint32_t argb)
{
	gs_effect_set_color(gs_effect_get_param_by_name(effect, "color"), argb);
}

void SetColor(gs_effect *effect, float r, float g, float b, float a)
{
	vec4 color;
	vec4_set(&color, r, g, b, a);
	gs_effect_set_vec4(gs_effect_get_param_by_name(effect, "color"), &color);
}

// Leaves one matrix on the stack, which the caller has to pop.
void PushTransform(const matrix4 &transform)
{
	gs_matrix_push();
	gs_matrix_mul(&transform);
}

// Answers where a point lands under the matrix in force, so a caller can reset the matrix and
// still draw at that place.
vec2 CurrentPoint(float x, float y)
{
	matrix4 current;
	gs_matrix_get(&current);
	return TransformPoint(Vec2(x, y), current);
}

void DrawPreviewEdgeLine(float x1, float y1, float x2, float y2, float thickness, const vec2 &scale)
{
	float sx, sy;
	bool vertical;
	EdgeLineQuad(x1, y1, x2, y2, thickness, scale, sx, sy, vertical);
	gs_matrix_push();
	// Starts half a thickness early, and the length below gains a whole one, so both ends
	// overshoot by half and the edges of a frame meet in filled corners.
	gs_matrix_translate3f(x1 - sx / 2.0f, y1 - sy / 2.0f, 0.0f);
	if (vertical)
		gs_draw_quadf(nullptr, 0, sx, std::fabs(y2 - y1) + sy);
	else
		gs_draw_quadf(nullptr, 0, std::fabs(x2 - x1) + sx, sy);
	gs_matrix_pop();
}

void DrawStripedEdgeLine(gs_effect *striped, float x1, float y1, float x2, float y2, float thickness, const vec2 &scale)
{
	float sx, sy;
	bool vertical;
	EdgeLineQuad(x1, y1, x2, y2, thickness, scale, sx, sy, vertical);
	// The line's length in screen pixels, set on its own axis only; the other axis stays zero here
	// and in countInverse.
	const vec2 size = vertical ? Vec2(0.0f, std::fabs(y2 - y1) * std::fabs(scale.y))
				   : Vec2(std::fabs(x2 - x1) * std::fabs(scale.x), 0.0f);
	const vec2 countInverse = vertical ? Vec2(0.0f, 1.0f / 15.0f) : Vec2(1.0f / 15.0f, 0.0f);
	gs_effect_set_vec2(gs_effect_get_param_by_name(striped, "size"), &size);
	gs_effect_set_vec2(gs_effect_get_param_by_name(striped, "count_inv"), &countInverse);
	// Runs its own effect loop, so unlike DrawPreviewEdgeLine it has to be called outside of one.
	while (gs_effect_loop(striped, "StripedLine"))
		DrawPreviewEdgeLine(x1, y1, x2, y2, thickness, scale);
}

// Needs the box transform on the stack and an effect pass running, since it only places four quads
// on the unit square.
void DrawFrame(float thickness, const vec2 &scale)
{
	DrawPreviewEdgeLine(0.0f, 0.0f, 0.0f, 1.0f, thickness, scale);
	DrawPreviewEdgeLine(0.0f, 0.0f, 1.0f, 0.0f, thickness, scale);
	DrawPreviewEdgeLine(1.0f, 0.0f, 1.0f, 1.0f, thickness, scale);
	DrawPreviewEdgeLine(0.0f, 1.0f, 1.0f, 1.0f, thickness, scale);
}

// Draws whatever vertex buffer is loaded, so the caller loads the unit quad first. The centre is
// mapped before the matrix is reset, which keeps the square upright and equally large however the
// item is scaled or turned: 8 pixels wide at ratio 1, 16 at ratio 2.
void DrawHandleSquare(float x, float y, float pixelRatio)
{
	const vec2 point = CurrentPoint(x, y);
	gs_matrix_push();
	gs_matrix_identity();
	gs_matrix_translate3f(point.x, point.y, 0.0f);
	gs_matrix_translate3f(-4.0f * pixelRatio, -4.0f * pixelRatio, 0.0f);
	gs_matrix_scale3f(8.0f * pixelRatio, 8.0f * pixelRatio, 1.0f);
	gs_draw(GS_TRISTRIP, 0, 0);
	gs_matrix_pop();
}

QColor GetSelectionColor()
{
	const uint32_t argb = SelectionColorArgb();
	return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
