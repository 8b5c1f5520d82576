// The fit of a source into a display area: aspect kept, centred, with bars on the sides that are
// too long, and sources without a size drawn as one pixel.
#include "dialogs/fit-source-to-display.hpp"

#include <gtest/gtest.h>

namespace {

struct FitCase {
	uint32_t sourceWidth, sourceHeight, displayWidth, displayHeight;
	int x, y;
	float scale;
};

} // namespace

TEST(FitSourceToDisplay, KeepsTheAspectAndCentresThePicture)
{
	const FitCase cases[] = {
		{200, 100, 400, 100, 100, 0, 1.0f},           // wider display: bars left and right
		{1920, 1080, 800, 600, 0, 75, 800.0f / 1920}, // taller display: bars above and below
		{1920, 1080, 960, 540, 0, 0, 0.5f},           // same aspect: no bars
		{0, 0, 10, 20, 0, 5, 10.0f},                  // no size counts as 1 x 1
	};
	for (const FitCase &c : cases) {
		const SourceFit fit =
			FitSourceToDisplay(c.sourceWidth, c.sourceHeight, c.displayWidth, c.displayHeight);
		EXPECT_EQ(fit.x, c.x) << c.sourceWidth << "x" << c.sourceHeight << " in " << c.displayWidth << "x"
				      << c.displayHeight;
		EXPECT_EQ(fit.y, c.y) << c.sourceWidth << "x" << c.sourceHeight;
		EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.sourceWidth << "x" << c.sourceHeight;
		EXPECT_GE(fit.sourceWidth, 1u);
		EXPECT_GE(fit.sourceHeight, 1u);
	}
}
