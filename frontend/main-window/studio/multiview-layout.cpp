// Where the multiview puts its preview and program panes and its scene cells in canvas units, and
// which cell a click on the projector lands in.
#include "main-window/studio/multiview-layout.hpp"

namespace {

using Layout = MultiviewLayout;

// Derives all multiview positions from one table of divisors per layout. The constructor turns
// them into pane and cell sizes in canvas units, and CellOrigin, PreviewPane and ProgramPane place
// the parts with those sizes. CellAt goes the other way: it fits the canvas into the window in
// pixels, finds the area holding the cells and returns a cell index or -1. Drawing and clicking
// are computed separately, so a changed layout must be changed in both.
struct Sizes {
	size_t maxScenes;
	float paneDivisor;
	float cellDivisor;
};

// Both divisors apply to width and height alike. On a 1920 x 1080 canvas the default gives panes
// of 960 x 540 and cells of 480 x 270. With 24 scenes the panes are 360 high and four rows of 180
// fill the remaining 720.
Sizes SizesOf(Layout layout)
{
	switch (layout) {
	case Layout::HORIZONTAL_TOP_24_SCENES:
		return {24, 3.0f, 6.0f};
	case Layout::HORIZONTAL_TOP_18_SCENES:
		return {18, 2.0f, 6.0f};
	case Layout::SCENES_ONLY_4_SCENES:
		return {4, 2.0f, 2.0f};
	case Layout::SCENES_ONLY_9_SCENES:
		return {9, 3.0f, 3.0f};
	case Layout::SCENES_ONLY_16_SCENES:
		return {16, 4.0f, 4.0f};
	case Layout::SCENES_ONLY_25_SCENES:
		return {25, 5.0f, 5.0f};
	default:
		return {8, 2.0f, 4.0f};
	}
}

// Columns of a grid of scene cells only.
int GridColumns(Layout layout)
{
	// Relies on the grid layouts following each other in the enum as 4, 9, 16 and 25 scenes, which
	// gives 2, 3, 4 and 5 columns.
	return int(layout) - int(Layout::SCENES_ONLY_4_SCENES) + 2;
}

bool IsGrid(Layout layout)
{
	return layout >= Layout::SCENES_ONLY_4_SCENES && layout <= Layout::SCENES_ONLY_25_SCENES;
}

// The part of a length from a start that v falls in; the far edge belongs to the last part.
int PartOf(int v, int start, int length, int parts)
{
	// The whole-number division can leave pixels over, and these go to the last part too: a length
	// of 10 in 4 parts has parts of 2, and position 9 gives 4, cut to 3. A length shorter than the
	// number of parts would divide by zero, hence the -1. Callers test Inside first, so v is not
	// before start.
	const int part = length / parts;
	if (part <= 0)
		return -1;
	const int index = (v - start) / part;
	return index < parts ? index : parts - 1;
}

// major × multiplier + minor, or -1 when either part is none.
int Cell(int major, int multiplier, int minor)
{
	return major < 0 || minor < 0 ? -1 : major * multiplier + minor;
}

bool Inside(int x, int y, int left, int right, int top, int bottom)
{
	// Both edges count as inside, so PartOf can receive a position exactly on the far edge.
	return x >= left && x <= right && y >= top && y <= bottom;
}

} // namespace

MultiviewGeometry::MultiviewGeometry(MultiviewLayout layout_, float baseWidth_, float baseHeight_)
    : layout(layout_), baseWidth(baseWidth_), baseHeight(baseHeight_)
{
	// A canvas without height gets the aspect 0, which makes CellAt return -1 for each click.
	aspect = baseHeight > 0.0f ? baseWidth / baseHeight : 0.0f;
	const Sizes sizes = SizesOf(layout);
	maxScenes = sizes.maxScenes;
	paneWidth = baseWidth / sizes.paneDivisor;
	paneHeight = baseHeight / sizes.paneDivisor;
	cellWidth = baseWidth / sizes.cellDivisor;
	cellHeight = baseHeight / sizes.cellDivisor;
	// The border lies on both sides of a box, so twice its thickness is taken off, and the scales
	// below fit the canvas into what is left.
	paneInnerWidth = paneWidth - doubleThickness;
	paneInnerHeight = paneHeight - doubleThickness;
	cellInnerWidth = cellWidth - doubleThickness;
	cellInnerHeight = cellHeight - doubleThickness;
	if (baseWidth > 0.0f && baseHeight > 0.0f) {
		paneScaleX = paneInnerWidth / baseWidth;
		paneScaleY = paneInnerHeight / baseHeight;
		cellScaleX = cellInnerWidth / baseWidth;
		cellScaleY = cellInnerHeight / baseHeight;
	}
}

bool MultiviewGeometry::HasPanes() const
{
	return !IsGrid(layout);
}

// For index 5 on a 1920 x 1080 canvas, the default layout gives column 1 of the second row, x 480
// and y 540 + 270 = 810. The vertical layouts fill two columns, so index 5 is on the right of the
// third row, 540 down.
MultiviewPoint MultiviewGeometry::CellOrigin(size_t index) const
{
	const float i = float(index);
	const float firstRow = index < 4 ? i : i - 4.0f;
	const float odd = index % 2 ? cellWidth : 0.0f;
	const float pair = float(index / 2) * cellHeight;
	switch (layout) {
	case Layout::HORIZONTAL_BOTTOM_8_SCENES:
		return {firstRow * cellWidth, index < 4 ? 0.0f : cellHeight};
	case Layout::VERTICAL_LEFT_8_SCENES:
		return {paneWidth + odd, pair};
	case Layout::VERTICAL_RIGHT_8_SCENES:
		return {odd, pair};
	case Layout::HORIZONTAL_TOP_24_SCENES:
	case Layout::HORIZONTAL_TOP_18_SCENES:
		return {float(index % 6) * cellWidth, float(index / 6) * cellHeight + paneHeight};
	default:
		if (IsGrid(layout)) {
			const size_t columns = size_t(GridColumns(layout));
			return {float(index % columns) * cellWidth, float(index / columns) * cellHeight};
		}
		return {firstRow * cellWidth, paneHeight + (index < 4 ? 0.0f : cellHeight)};
	}
}

MultiviewPane MultiviewGeometry::PreviewPane(int labelOffset) const
{
	const float t = borderThickness;
	const float off = float(labelOffset);
	switch (layout) {
	case Layout::HORIZONTAL_BOTTOM_8_SCENES:
	case Layout::VERTICAL_LEFT_8_SCENES:
		return {{t, paneHeight + t}, {off, 2.0f * paneHeight}};
	case Layout::VERTICAL_RIGHT_8_SCENES:
		return {{paneWidth + t, paneHeight + t}, {paneWidth + off, 2.0f * paneHeight}};
	case Layout::HORIZONTAL_TOP_24_SCENES:
		// Two panes a third of the canvas wide leave a third free; starting half a pane in centres
		// them.
		return {{paneWidth / 2.0f + t, t}, {paneWidth / 2.0f + off, paneHeight}};
	default:
		return {{t, t}, {off, paneHeight}};
	}
}

// Starts from the preview pane. The vertical layouts stack the two, so program moves to the top in
// the same column; elsewhere it sits one pane width to the right.
MultiviewPane MultiviewGeometry::ProgramPane(int labelOffset) const
{
	MultiviewPane pane = PreviewPane(labelOffset);
	if (layout == Layout::VERTICAL_LEFT_8_SCENES || layout == Layout::VERTICAL_RIGHT_8_SCENES) {
		pane.box.y = borderThickness;
		pane.label.y = paneHeight;
	} else {
		pane.box.x += paneWidth;
		pane.label.x += paneWidth;
	}
	return pane;
}

int MultiviewGeometry::LabelOffset(float boxWidth, float labelWidth) const
{
	int parts = 4;
	if (layout == Layout::HORIZONTAL_TOP_24_SCENES || layout == Layout::SCENES_ONLY_9_SCENES)
		parts = 6;
	else if (layout == Layout::SCENES_ONLY_16_SCENES)
		parts = 8;
	else if (layout == Layout::SCENES_ONLY_25_SCENES)
		parts = 10;
	// A box of 480 and a label of 200 with 4 parts give 240 - 50 = 190.
	return int(boxWidth) / 2 - int(labelWidth) / parts;
}

int MultiviewGeometry::CellAt(int W, int H, int x, int y) const
{
	if (W <= 0 || H <= 0 || aspect <= 0.0f)
		return -1;
	int left = 0, right = W, top = 0, bottom = H;
	// A window wider than the canvas has bars left and right, otherwise above and below. For a
	// 16:9 canvas in a 1920 x 1200 window the picture is 1080 high, so top is 60 and bottom 1140.
	if (float(W) / float(H) > aspect) {
		const int half = int(aspect * float(H)) / 2;
		left = W / 2 - half;
		right = W / 2 + half;
	} else {
		const int half = int(float(W) / aspect) / 2;
		top = H / 2 - half;
		bottom = H / 2 + half;
	}
	const int midX = W / 2, midY = H / 2;

	int index = -1;
	switch (layout) {
	case Layout::HORIZONTAL_BOTTOM_8_SCENES:
		if (Inside(x, y, left, right, top, midY))
			index = Cell(y > top + (midY - top) / 2 ? 1 : 0, 4, PartOf(x, left, right - left, 4));
		break;
	case Layout::VERTICAL_LEFT_8_SCENES:
		if (Inside(x, y, midX, right, top, bottom))
			index = Cell(PartOf(y, top, bottom - top, 4), 2, x > midX + (right - midX) / 2 ? 1 : 0);
		break;
	case Layout::VERTICAL_RIGHT_8_SCENES:
		if (Inside(x, y, left, midX, top, bottom))
			index = Cell(PartOf(y, top, bottom - top, 4), 2, x > left + (midX - left) / 2 ? 1 : 0);
		break;
	case Layout::HORIZONTAL_TOP_24_SCENES: {
		// The cells start a third down the picture. In that 1920 x 1200 window this is 600 - 1080
		// / 6 = 420, the same as top 60 plus a third of 1080.
		const int start = float(W) / float(H) > aspect ? H / 3 : midY - int(float(W) / aspect) / 6;
		if (Inside(x, y, left, right, start, bottom))
			index = Cell(PartOf(y, start, bottom - start, 4), 6, PartOf(x, left, right - left, 6));
		break;
	}
	case Layout::HORIZONTAL_TOP_18_SCENES:
		if (Inside(x, y, left, right, midY, bottom))
			index = Cell(PartOf(y, midY, bottom - midY, 3), 6, PartOf(x, left, right - left, 6));
		break;
	default:
		if (IsGrid(layout)) {
			const int n = GridColumns(layout);
			if (Inside(x, y, left, right, top, bottom))
				index = Cell(PartOf(y, top, bottom - top, n), n, PartOf(x, left, right - left, n));
		} else if (Inside(x, y, left, right, midY, bottom)) {
			// In a 1920 x 1080 window a click at 1000, 900 is below 810, so row 1, and in column
			// 1000 / 480 = 2, which gives cell 1 x 4 + 2 = 6.
			index = Cell(y > midY + (bottom - midY) / 2 ? 1 : 0, 4, PartOf(x, left, right - left, 4));
		}
		break;
	}
	// A click on a bar or a pane leaves the index at -1.
	return index >= 0 && size_t(index) < maxScenes ? index : -1;
}
