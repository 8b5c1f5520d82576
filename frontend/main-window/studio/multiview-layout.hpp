// Where the multiview puts its preview and program panes and its scene cells in canvas units, and
// which cell a click on the projector lands in.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MultiviewLayout : uint8_t {
	HORIZONTAL_TOP_8_SCENES = 0,
	HORIZONTAL_BOTTOM_8_SCENES = 1,
	VERTICAL_LEFT_8_SCENES = 2,
	VERTICAL_RIGHT_8_SCENES = 3,
	HORIZONTAL_TOP_24_SCENES = 4,
	HORIZONTAL_TOP_18_SCENES = 5,
	SCENES_ONLY_4_SCENES = 6,
	SCENES_ONLY_9_SCENES = 7,
	SCENES_ONLY_16_SCENES = 8,
	SCENES_ONLY_25_SCENES = 9,
};

struct MultiviewPoint {
	float x = 0.0f;
	float y = 0.0f;
};

// A pane's box origin and the anchor its label hangs from.
struct MultiviewPane {
	MultiviewPoint box;
	MultiviewPoint label;
};

class MultiviewGeometry {
      public:
	static constexpr float borderThickness = 6.0f;
	static constexpr float doubleThickness = 12.0f;

	MultiviewGeometry() = default;
	MultiviewGeometry(MultiviewLayout layout, float baseWidth, float baseHeight);

	MultiviewLayout layout = MultiviewLayout::HORIZONTAL_TOP_8_SCENES;
	size_t maxScenes = 0;
	float baseWidth = 0.0f, baseHeight = 0.0f, aspect = 0.0f;
	float paneWidth = 0.0f, paneHeight = 0.0f;
	float cellWidth = 0.0f, cellHeight = 0.0f;
	float paneInnerWidth = 0.0f, paneInnerHeight = 0.0f;
	float cellInnerWidth = 0.0f, cellInnerHeight = 0.0f;
	float paneScaleX = 0.0f, paneScaleY = 0.0f;
	float cellScaleX = 0.0f, cellScaleY = 0.0f;

	// Layouts of scene cells only have no preview and program panes.
	bool HasPanes() const;
	MultiviewPoint CellOrigin(size_t index) const;
	// labelOffset is the pane label's LabelOffset in a box of paneWidth.
	MultiviewPane PreviewPane(int labelOffset) const;
	MultiviewPane ProgramPane(int labelOffset) const;
	// Where a label of that width starts in a box of the given width; negative when wider.
	int LabelOffset(float boxWidth, float labelWidth) const;
	// The cell under (x, y) of a window of width × height showing the canvas fitted, or -1.
	int CellAt(int width, int height, int x, int y) const;
};
