// The multiview's panes and cells in canvas units, label offsets and the cell a click selects.
#include "main-window/studio/multiview-layout.hpp"

#include <gtest/gtest.h>

namespace {

// Checks the multiview's arithmetic without a window or graphics: each test builds a
// MultiviewGeometry for a layout on a 1920 × 1080 canvas and compares it with numbers worked out
// by hand. Cells are numbered row by row from the top left, and a case names one by its index and
// its expected corner. Most tests walk a table of cases and put the layout's number into the
// failure message, as one loop serves many layouts. Clicks are given in window pixels instead, so
// they also test the scaling to the canvas.
struct MultiviewCellCase {
	size_t index;
	float x, y;
};

// Both coordinates are checked without stopping at the first difference, so a failure shows
// whether one axis or both are off.
void ExpectMultiviewPoint(MultiviewPoint point, float x, float y, const char *what)
{
	EXPECT_FLOAT_EQ(point.x, x) << what;
	EXPECT_FLOAT_EQ(point.y, y) << what;
}

} // namespace

TEST(MultiviewPlacement, TopPanesOverTwoRowsOfFourCells)
{
	const MultiviewGeometry geometry(MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 1920.0f, 1080.0f);
	EXPECT_EQ(geometry.maxScenes, 8u);
	// Two panes share the width, 1920 / 2 = 960, and a border of 6 on each side leaves 948 inside.
	// Four cells share it below them, 1920 / 4 = 480, with 468 inside.
	EXPECT_FLOAT_EQ(geometry.paneWidth, 960.0f);
	EXPECT_FLOAT_EQ(geometry.paneHeight, 540.0f);
	EXPECT_FLOAT_EQ(geometry.paneInnerWidth, 948.0f);
	EXPECT_FLOAT_EQ(geometry.paneInnerHeight, 528.0f);
	EXPECT_FLOAT_EQ(geometry.cellWidth, 480.0f);
	EXPECT_FLOAT_EQ(geometry.cellHeight, 270.0f);
	EXPECT_FLOAT_EQ(geometry.cellScaleX, 468.0f / 1920.0f);
	ExpectMultiviewPoint(geometry.PreviewPane(0).box, 6.0f, 6.0f, "preview");
	ExpectMultiviewPoint(geometry.ProgramPane(0).box, 966.0f, 6.0f, "program");
	// The argument shifts the label from the pane's left edge, 960 + 100 = 1060; its y is the
	// height of the pane, 540.
	ExpectMultiviewPoint(geometry.ProgramPane(100).label, 1060.0f, 540.0f, "program label");
	// The cells start below the panes at y = 540, so cell 4 opens the second row at 540 + 270 =
	// 810.
	const MultiviewCellCase cells[] = {{0, 0, 540}, {3, 1440, 540}, {4, 0, 810}, {5, 480, 810}, {7, 1440, 810}};
	for (const MultiviewCellCase &c : cells)
		ExpectMultiviewPoint(geometry.CellOrigin(c.index), c.x, c.y,
				     ("cell " + std::to_string(c.index)).c_str());
}

TEST(MultiviewPlacement, ExtendedTopCentresThePanesBetweenFillers)
{
	const MultiviewGeometry geometry(MultiviewLayout::HORIZONTAL_TOP_24_SCENES, 1920.0f, 1080.0f);
	EXPECT_EQ(geometry.maxScenes, 24u);
	// Six cells of 320 × 180 make a row and a pane covers two by two of them, 640 × 360. Both
	// panes take 1280 of the width, which leaves 320 on either side.
	EXPECT_FLOAT_EQ(geometry.paneWidth, 640.0f);
	EXPECT_FLOAT_EQ(geometry.paneHeight, 360.0f);
	ExpectMultiviewPoint(geometry.PreviewPane(0).box, 326.0f, 6.0f, "preview");
	ExpectMultiviewPoint(geometry.ProgramPane(0).box, 966.0f, 6.0f, "program");
	// The fillers beside the panes are one cell inside wide and two cells high.
	EXPECT_FLOAT_EQ(geometry.cellInnerWidth, 308.0f);
	EXPECT_FLOAT_EQ(2.0f * geometry.cellInnerHeight + 12.0f, 348.0f);
	// The right filler starts at two and a half panes, (12 + 628) × 2.5 = 1600, plus the border of
	// 6.
	EXPECT_FLOAT_EQ((12.0f + geometry.paneInnerWidth) * 2.5f + 6.0f, 1606.0f);
	// Cell 7 is the second in the second row: x = 320, y = 360 + 180 = 540.
	ExpectMultiviewPoint(geometry.CellOrigin(7), 320.0f, 540.0f, "cell 7");
	ExpectMultiviewPoint(geometry.CellOrigin(23), 1600.0f, 900.0f, "cell 23");
}

TEST(MultiviewPlacement, EachLayoutPlacesItsPanesAndCells)
{
	struct LayoutCase {
		MultiviewLayout layout;
		size_t maxScenes;
		bool panes;
		MultiviewPoint preview, program;
		MultiviewCellCase cell;
	};
	// Layouts without panes still answer for the pane positions, with the program one cell width
	// to the right: 640 + 6 = 646 for nine scenes. The value 42 names no layout and has to act
	// like the eight scenes below top panes.
	const LayoutCase cases[] = {
		{MultiviewLayout::HORIZONTAL_BOTTOM_8_SCENES, 8, true, {6, 546}, {966, 546}, {5, 480, 270}},
		{MultiviewLayout::VERTICAL_LEFT_8_SCENES, 8, true, {6, 546}, {6, 6}, {3, 1440, 270}},
		{MultiviewLayout::VERTICAL_RIGHT_8_SCENES, 8, true, {966, 546}, {966, 6}, {3, 480, 270}},
		{MultiviewLayout::HORIZONTAL_TOP_18_SCENES, 18, true, {6, 6}, {966, 6}, {13, 320, 900}},
		{MultiviewLayout::SCENES_ONLY_4_SCENES, 4, false, {6, 6}, {966, 6}, {3, 960, 540}},
		{MultiviewLayout::SCENES_ONLY_9_SCENES, 9, false, {6, 6}, {646, 6}, {5, 1280, 360}},
		{MultiviewLayout::SCENES_ONLY_16_SCENES, 16, false, {6, 6}, {486, 6}, {6, 960, 270}},
		{MultiviewLayout::SCENES_ONLY_25_SCENES, 25, false, {6, 6}, {390, 6}, {24, 1536, 864}},
		{MultiviewLayout(42), 8, true, {6, 6}, {966, 6}, {5, 480, 810}},
	};
	for (const LayoutCase &c : cases) {
		const MultiviewGeometry geometry(c.layout, 1920.0f, 1080.0f);
		const std::string name = "layout " + std::to_string(int(c.layout));
		EXPECT_EQ(geometry.maxScenes, c.maxScenes) << name;
		EXPECT_EQ(geometry.HasPanes(), c.panes) << name;
		ExpectMultiviewPoint(geometry.PreviewPane(0).box, c.preview.x, c.preview.y,
				     (name + " preview").c_str());
		ExpectMultiviewPoint(geometry.ProgramPane(0).box, c.program.x, c.program.y,
				     (name + " program").c_str());
		ExpectMultiviewPoint(geometry.CellOrigin(c.cell.index), c.cell.x, c.cell.y, (name + " cell").c_str());
	}
}

TEST(MultiviewPlacement, LabelsAreCentredByTheLayoutsShare)
{
	struct OffsetCase {
		MultiviewLayout layout;
		float box, label;
		int offset;
	};
	// The label counts with a share of its width that depends on the layout, and half of what is
	// left in the box is the offset, rounded. For eight scenes the share is a half: (480 - 100) /
	// 2 = 190. For 25 scenes it is a fifth: (384 - 41) / 2 = 171.5, which gives 172.
	const OffsetCase cases[] = {
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 480.0f, 200.0f, 190},
		{MultiviewLayout::HORIZONTAL_TOP_24_SCENES, 320.0f, 200.0f, 127},
		{MultiviewLayout::SCENES_ONLY_9_SCENES, 640.0f, 200.0f, 287},
		{MultiviewLayout::SCENES_ONLY_16_SCENES, 480.0f, 200.0f, 215},
		{MultiviewLayout::SCENES_ONLY_25_SCENES, 384.0f, 205.0f, 172},
		// Wider than its box: it starts left of it.
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 100.0f, 1000.0f, -200},
	};
	for (const OffsetCase &c : cases) {
		const MultiviewGeometry geometry(c.layout, 1920.0f, 1080.0f);
		EXPECT_EQ(geometry.LabelOffset(c.box, c.label), c.offset) << "layout " << int(c.layout);
	}
}

TEST(MultiviewPlacement, AClickSelectsTheCellUnderIt)
{
	struct ClickCase {
		MultiviewLayout layout;
		int width, height, x, y;
		int cell;
	};
	// In a 1600 × 900 window the eight cells measure 400 × 225 and start at y = 450, so (100, 700)
	// falls in the second row, first column: cell 4. A click on a pane gives -1. In a window 2000
	// wide the canvas is centred with 200 free on each side, so x = 300 counts as 100.
	const ClickCase cases[] = {
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 1600, 900, 100, 700, 4},
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 1600, 900, 100, 300, -1},
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 1600, 900, 1500, 500, 3},
		// The far edge belongs to the last column, not to the next row.
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 1600, 900, 1600, 500, 3},
		// Pillar boxes beside a canvas in a wider window select nothing.
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 2000, 900, 100, 700, -1},
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 2000, 900, 300, 700, 4},
		{MultiviewLayout::HORIZONTAL_BOTTOM_8_SCENES, 1600, 900, 500, 300, 5},
		{MultiviewLayout::HORIZONTAL_BOTTOM_8_SCENES, 1600, 900, 500, 600, -1},
		{MultiviewLayout::VERTICAL_LEFT_8_SCENES, 1600, 900, 1500, 500, 5},
		{MultiviewLayout::VERTICAL_LEFT_8_SCENES, 1600, 900, 100, 500, -1},
		{MultiviewLayout::VERTICAL_RIGHT_8_SCENES, 1600, 900, 100, 800, 6},
		{MultiviewLayout::HORIZONTAL_TOP_24_SCENES, 1600, 900, 1590, 890, 23},
		{MultiviewLayout::HORIZONTAL_TOP_24_SCENES, 1600, 900, 800, 200, -1},
		{MultiviewLayout::HORIZONTAL_TOP_18_SCENES, 1600, 900, 300, 800, 13},
		{MultiviewLayout::SCENES_ONLY_4_SCENES, 1600, 900, 1000, 100, 1},
		{MultiviewLayout::SCENES_ONLY_9_SCENES, 1600, 900, 800, 450, 4},
		{MultiviewLayout::SCENES_ONLY_25_SCENES, 1600, 900, 1599, 899, 24},
		// A window too small for a cell of one pixel selects nothing.
		{MultiviewLayout::SCENES_ONLY_25_SCENES, 4, 2, 1, 1, -1},
		{MultiviewLayout::HORIZONTAL_TOP_8_SCENES, 0, 0, 0, 0, -1},
	};
	for (const ClickCase &c : cases) {
		const MultiviewGeometry geometry(c.layout, 1920.0f, 1080.0f);
		EXPECT_EQ(geometry.CellAt(c.width, c.height, c.x, c.y), c.cell)
			<< "layout " << int(c.layout) << " at " << c.x << "," << c.y << " of " << c.width << "x"
			<< c.height;
	}
}
