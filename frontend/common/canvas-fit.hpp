// Placing a picture of one size inside a window of another, keeping its aspect and centring it.
#pragma once

struct CanvasFit {
	float scale = 0.0f;
	int width = 0;
	int height = 0;
	int x = 0;
	int y = 0;
};

// The picture's cx × cy scaled to touch two sides of the window's windowCX × windowCY.
CanvasFit FitCanvas(int cx, int cy, int windowCX, int windowCY);
