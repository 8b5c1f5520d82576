// Placing a picture of one size inside a window of another, keeping its aspect and centring it.
#include "common/canvas-fit.hpp"

CanvasFit FitCanvas(int cx, int cy, int windowCX, int windowCY)
{
	CanvasFit fit;
	if (cx <= 0 || cy <= 0)
		return fit;
	const double aspect = double(cx) / double(cy);
	if (windowCY > 0 && double(windowCX) / double(windowCY) > aspect) {
		fit.scale = float(windowCY) / float(cy);
		fit.width = int(windowCY * aspect);
		fit.height = windowCY;
	} else {
		fit.scale = float(windowCX) / float(cx);
		fit.width = windowCX;
		fit.height = int(float(windowCX) / aspect);
	}
	fit.x = windowCX / 2 - fit.width / 2;
	fit.y = windowCY / 2 - fit.height / 2;
	return fit;
}
