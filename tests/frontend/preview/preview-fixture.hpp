// Preview tests: a main window over a started core with a 1920x1080 canvas (1280x720 out), a
// current scene of sized test sources, and mouse events sent to the real preview widget.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include <QPoint>

#include <memory>
#include <vector>

// The preview's private state that the tests look at.
class VUKBasicPreviewTestAccess {
      public:
	static bool ScrollMode(const VUKBasicPreview &preview) { return preview.scrollMode; }
	static std::vector<VUKSceneItem> Hovered(const VUKBasicPreview &preview) { return preview.hoveredItems; }
	static bool SelectionBox(const VUKBasicPreview &preview) { return preview.selectionBox; }
};

class PreviewTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// A video item of that size at (x, y), scale 1, top-left aligned.
	vuk_sceneitem *AddItem(const char *name, uint32_t width, uint32_t height, float x, float y);
	// Places the picture: canvas pixel (0, 0) at logical (x, y), scale device pixels per canvas pixel.
	void Place(int x, int y, float scale);
	VUKBasicPreview *Preview() const;

	// Mouse events at canvas positions (with the placement above), the buttons held as a drag.
	void Press(float x, float y, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
	void Move(float x, float y, Qt::KeyboardModifiers modifiers = {});
	void Release(float x, float y, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
	void Drag(float fromX, float fromY, float toX, float toY, Qt::KeyboardModifiers modifiers = {});
	void Click(float x, float y, Qt::KeyboardModifiers modifiers = {});

	std::vector<vuk_sceneitem *> SelectedItems() const;

	std::unique_ptr<VUKBasic> window;
	vuk_scene *scene = nullptr;

      private:
	QPoint Logical(float x, float y) const;
	Qt::MouseButtons held;
};

vec2 ItemPos(vuk_sceneitem *item);
vec2 ItemScale(vuk_sceneitem *item);
