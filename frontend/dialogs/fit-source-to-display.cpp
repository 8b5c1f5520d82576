// The fitted viewport: the source's own coordinates mapped onto the centred, scaled picture.
#include "dialogs/fit-source-to-display.hpp"

#include "libvuk/graphics/graphics.h"

#include <algorithm>

// Computes the scale and offset that centre a source in a display with its aspect ratio kept, and
// renders a source through that result. The drawing puts back the graphics state it changed, last
// change first.
SourceFit FitSourceToDisplay(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t displayWidth, uint32_t displayHeight)
{
	SourceFit fit;
	fit.sourceWidth = std::max(sourceWidth, 1u);
	fit.sourceHeight = std::max(sourceHeight, 1u);
	const double sourceAspect = double(fit.sourceWidth) / double(fit.sourceHeight);
	const double displayAspect = double(displayWidth) / double(displayHeight);
	int fittedWidth;
	int fittedHeight;
	// A display wider in shape than the source is limited by its height, otherwise by its width. A
	// 200 × 100 source in 400 × 400 has aspect 2 against 1, so scale is 2, the picture 400 × 200,
	// x 0 and y 100.
	if (displayAspect > sourceAspect) {
		fit.scale = float(displayHeight) / float(fit.sourceHeight);
		fittedWidth = int(double(displayHeight) * sourceAspect);
		fittedHeight = int(displayHeight);
	} else {
		fit.scale = float(displayWidth) / float(fit.sourceWidth);
		fittedWidth = int(displayWidth);
		fittedHeight = int(double(displayWidth) / sourceAspect);
	}
	fit.x = int(displayWidth) / 2 - fittedWidth / 2;
	fit.y = int(displayHeight) / 2 - fittedHeight / 2;
	return fit;
}

void DrawSourceFitted(vuk_source *source, uint32_t displayWidth, uint32_t displayHeight, bool linearSrgb)
{
	if (!source)
		return;
	const SourceFit fit = FitSourceToDisplay(vuk_source_get_width(source), vuk_source_get_height(source),
						 displayWidth, displayHeight);
	gs_viewport_push();
	gs_projection_push();
	const bool previousLinearSrgb = linearSrgb ? gs_set_linear_srgb(true) : false;
	// The projection spans the source in its own pixels, so the viewport alone does the scaling.
	gs_ortho(0.0f, float(fit.sourceWidth), 0.0f, float(fit.sourceHeight), -100.0f, 100.0f);
	gs_set_viewport(fit.x, fit.y, int(float(fit.sourceWidth) * fit.scale),
			int(float(fit.sourceHeight) * fit.scale));
	vuk_source_video_render(source);
	if (linearSrgb)
		gs_set_linear_srgb(previousLinearSrgb);
	gs_projection_pop();
	gs_viewport_pop();
}
