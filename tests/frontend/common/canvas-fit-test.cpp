// Fitting a picture into a window: letter boxes above and below, pillar boxes beside it.
#include "common/canvas-fit.hpp"

#include <gtest/gtest.h>

// Each row gives a picture size, a window size and the fit expected from FitCanvas, checked field
// by field.
TEST(CanvasFit, KeepsTheAspectAndCentres)
{
	struct FitCase {
		int cx, cy, windowCX, windowCY;
		float scale;
		int width, height, x, y;
	};
	// Sizes are cut, not rounded, and each offset is half the window minus half the picture,
	// halved separately as integers: 1080x1920 in 480x270 scales by 0.140625 to a width of
	// 151.875, kept as 151, and x is 240 - 75 = 165, where (480 - 151) / 2 would give 164.
	const FitCase cases[] = {
		{1920, 1080, 1000, 700, 1000.0f / 1920.0f, 1000, 562, 0, 69},
		{1920, 1080, 1600, 900, 1600.0f / 1920.0f, 1600, 900, 0, 0},
		{1000, 500, 3000, 1000, 2.0f, 2000, 1000, 500, 0},
		{1080, 1920, 480, 270, 270.0f / 1920.0f, 151, 270, 165, 0},
		{200, 100, 400, 100, 1.0f, 200, 100, 100, 0},
		{1920, 1080, 800, 600, 800.0f / 1920.0f, 800, 450, 0, 75},
		{1920, 1080, 960, 540, 0.5f, 960, 540, 0, 0},
		// A window with no height takes the width's scale.
		{1920, 1080, 640, 0, 640.0f / 1920.0f, 640, 360, 0, -180},
	};
	for (const FitCase &c : cases) {
		const CanvasFit fit = FitCanvas(c.cx, c.cy, c.windowCX, c.windowCY);
		const std::string name = std::to_string(c.cx) + "x" + std::to_string(c.cy) + " in " +
					 std::to_string(c.windowCX) + "x" + std::to_string(c.windowCY);
		EXPECT_FLOAT_EQ(fit.scale, c.scale) << name;
		EXPECT_EQ(fit.width, c.width) << name;
		EXPECT_EQ(fit.height, c.height) << name;
		EXPECT_EQ(fit.x, c.x) << name;
		EXPECT_EQ(fit.y, c.y) << name;
	}
}

TEST(CanvasFit, AnEmptyPictureFitsNowhere)
{
	// A zero width alone makes the picture empty: the scale must be 0, not the 700/1080 the
	// heights would give.
	const CanvasFit fit = FitCanvas(0, 1080, 1000, 700);
	EXPECT_EQ(fit.width, 0);
	EXPECT_EQ(fit.scale, 0.0f);
}
