// The fitted viewport: the source's own coordinates mapped onto the centred, scaled picture.
#include "dialogs/draw-source-fitted.hpp"

#include "libvuk/graphics/graphics.h"
#include "common/canvas-fit.hpp"

#include <algorithm>

// Renders a source into the rectangle that FitCanvas yields, and does nothing for a null source.
// Viewport, projection and a changed sRGB mode are put back in reverse order, so that later
// drawing in the same display is unaffected.
void DrawSourceFitted(vuk_source *source, uint32_t displayWidth, uint32_t displayHeight, bool linearSrgb)
{
	if (!source)
		return;
	const uint32_t sourceWidth = std::max(vuk_source_get_width(source), 1u);
	const uint32_t sourceHeight = std::max(vuk_source_get_height(source), 1u);
	const CanvasFit fit = FitCanvas(int(sourceWidth), int(sourceHeight), int(displayWidth), int(displayHeight));
	gs_viewport_push();
	gs_projection_push();
	// Without linearSrgb the current mode is left alone and this value is not used.
	const bool previousLinearSrgb = linearSrgb ? gs_set_linear_srgb(true) : false;
	gs_ortho(0.0f, float(sourceWidth), 0.0f, float(sourceHeight), -100.0f, 100.0f);
	gs_set_viewport(fit.x, fit.y, int(float(sourceWidth) * fit.scale), int(float(sourceHeight) * fit.scale));
	vuk_source_video_render(source);
	if (linearSrgb)
		gs_set_linear_srgb(previousLinearSrgb);
	gs_projection_pop();
	gs_viewport_pop();
}
