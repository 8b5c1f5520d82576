// The multiview projector's picture: the preview and program panes and a grid of the collection's
// scenes, each with its name and a border that marks the scenes on program and in the preview.
#pragma once

#include "common/core-refs.hpp"
#include "main-window/studio/multiview-layout.hpp"
#include "main-window/preview/safe-area-guides.hpp"

#include "libvuk/graphics/graphics.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Multiview {
      public:
	Multiview();
	~Multiview();
	Multiview(const Multiview &) = delete;
	Multiview &operator=(const Multiview &) = delete;

	// UI thread: geometry, scene list and labels anew.
	void Update(MultiviewLayout layout, bool drawLabels, bool drawSafeAreas);
	// Graphics thread: draws into a display of cx × cy pixels.
	void Render(uint32_t cx, uint32_t cy);
	// UI thread, like the updates: the scene under a point of the active window, or none.
	VUKSource SelectAt(int x, int y) const;
	// UI thread: the scene a cell shows and names, or none.
	VUKSource SceneInCell(size_t cell) const;
	const MultiviewGeometry &Geometry() const { return geometry; }
	size_t SceneCount() const { return scenes.size(); }

      private:
	// A label's bottom-left anchor: its backdrop sits above that line.
	void DrawLabel(vuk_source *label, float x, float bottom);
	void DrawSafeAreas();

	// An update swaps what it built under it and a frame draws under it, so no frame walks lists
	// being replaced. Lock order: the graphics context, then this.
	std::mutex shownMutex;
	bool drawLabels = false;
	bool drawSafeAreas = false;
	MultiviewGeometry geometry;
	SafeAreaGuides safeAreaGuides{};
	// The boxes are filled with a unit quad, as the preview's backdrop is.
	gs_vertexbuffer *unitQuad = nullptr;
	std::vector<VUKWeakSource> scenes;
	// Preview, program, then one per shown scene; an entry is empty without a text source type.
	std::vector<VUKSourceAutoRelease> labels;
	// Of the frame being drawn: the fit of the canvas into the display.
	float scale = 0.0f;
	int offsetX = 0, offsetY = 0;
};
