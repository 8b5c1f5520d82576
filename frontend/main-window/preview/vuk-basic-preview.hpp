// The main window's editable preview: selection and dragging of the current scene's items, the
// overlays drawn over the picture, and its zoom and scrolling.
#pragma once

#include "common/core-refs.hpp"
#include "main-window/preview/preview-geometry.hpp"
#include "common/vuk-qt-display.hpp"

#include <cstddef>
#include <mutex>
#include <vector>

class VUKBasic;
class QMouseEvent;
struct gs_effect;
struct gs_texture;
struct gs_vertexbuffer;

class VUKBasicPreview : public VUKQTDisplay {
	Q_OBJECT

	friend class VUKBasicPreviewTestAccess;
	friend class VUKBasicPreviewDrawing;

      public:
	explicit VUKBasicPreview(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
	~VUKBasicPreview() override;

	// The core allocator holds the preview, so Qt's delete of the child frees it there too.
	static void *operator new(size_t size);
	static void operator delete(void *block);
	// Qt's type system constructs in place; that form must stay reachable beside ours.
	static void *operator new(size_t, void *where) { return where; }
	static void operator delete(void *, void *) {}

	bool IsFixedScaling() const { return fixedScaling; }
	void SetFixedScaling(bool fixed);
	int GetScalingLevel() const { return scalingLevel; }
	float GetScalingAmount() const { return scalingAmount; }
	void SetScalingLevel(int level);
	void SetScalingAmount(float amount);
	void SetScalingLevelAndAmount(int level, float amount);
	vec2 GetScrollOffset() const { return scrollOffset; }
	void SetScrollOffset(const vec2 &offset) { scrollOffset = offset; }
	void ClampScrollingOffsets();
	bool Locked() const { return locked; }
	void SetLocked(bool lock)
	{
		locked = lock;
		Redraw();
	}
	void SetOverflowFlags(bool hidden, bool selectionHidden, bool alwaysVisible);

	// The canvas position of a mouse event.
	vec2 EventCanvasPos(QMouseEvent *event) const;
	VUKSceneItem ItemAtPos(const vec2 &pos, bool selectBelow) const;
	bool AnySelectedAtPos(const vec2 &pos) const;
	vec2 ItemBoxSize(vuk_sceneitem *item) const;

	// Drawing on the graphics thread, in the main window's draw callback, over the scene of the
	// frame, which the caller holds a reference to.
	void DrawOverflow(vuk_scene *scene);
	void DrawSceneEditing(vuk_scene *scene);
	void DrawSpacingHelpers(vuk_scene *scene);
	void SetDrawEffects(gs_effect *solid, gs_effect *striped);

      signals:
	void scalingChanged(float scalingAmount);
	void fixedScalingChanged(bool isFixed);

      public slots:
	void XScrollBarMoved(int value);
	void YScrollBarMoved(int value);
	void IncrementScalingLevel();
	void DecrementScalingLevel();
	void ResetScalingLevel();

      protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;
	void keyPressEvent(QKeyEvent *event) override;
	void keyReleaseEvent(QKeyEvent *event) override;
	void leaveEvent(QEvent *event) override;

      private:
	VUKBasic *Main() const;
	vuk_scene *CurrentScene() const;
	float CanvasScale() const; // previewScale / dpi
	vec2 LogicalOffset(const vec2 &pos) const;
	SnapSettings ReadSnapSettings() const;
	void FindHandle(const vec2 &pos, bool ignoreGroup);
	void UpdateHandleCursor(ItemHandle handle);
	void ClickSelect(const vec2 &pos);
	void SelectOnlyAt(const vec2 &pos);
	void BoxSelect(const vec2 &start, const vec2 &end);
	void FinishBoxSelection();
	void SetHovered(vuk_sceneitem *item);
	void MoveSelection(const vec2 &pos);
	void StretchItem(const vec2 &pos);
	void CropItem(const vec2 &pos);
	void RotateItem(const vec2 &pos);
	void RecordTransformUndo();
	void EndDeferredGroupResize();
	void SetCursorUnlessShown(Qt::CursorShape shape);
	void SetSpacingLabelValue(int index, int value);
	void DrawSpacingLine(int index, const vec2 &start, const vec2 &end, const vec2 &viewport, float pixelRatio,
			     int pixels);

	vuk_item_crop dragStartCrop = {};
	VUKSceneItem dragGroup;
	VUKSceneItem dragItem;
	ItemHandle dragHandle = ItemHandle::None;
	float rotateStartAngle = 0.0f;
	vec2 rotateCentre = {};
	vec2 rotateOffset = {};
	vec2 dragItemSize = {};
	matrix4 canvasToItem = {};
	matrix4 itemToCanvas = {};
	matrix4 groupInverse = {};

	gs_texture *overflowTexture = nullptr;
	gs_vertexbuffer *selectionFill = nullptr;
	gs_vertexbuffer *rotationDisc = nullptr;
	gs_effect *solidEffect = nullptr;
	gs_effect *stripedEffect = nullptr;

	vec2 startPos = {};
	vec2 lastMousePos = {};
	vec2 moveOffset = {};
	vec2 scrollFrom = {};
	vec2 scrollOffset = {};

	bool mouseDown = false;
	bool mouseMoved = false;
	bool mouseOverItems = false;
	bool cropping = false;
	bool locked = false;
	bool scrollMode = false;
	bool fixedScaling = false;
	bool selectionBox = false;
	bool overflowHidden = false;
	bool overflowSelectionHidden = false;
	bool overflowAlwaysVisible = false;

	int scalingLevel = 0;
	float scalingAmount = 1.0f;
	float groupRotation = 0.0f;

	std::vector<VUKSceneItem> hoveredItems;
	std::vector<VUKSceneItem> selectionSnapshot;
	mutable std::mutex itemsLock;

	VUKDataAutoRelease transformsBefore;
	bool changed = false;
	// The modifiers of the mouse event being handled.
	Qt::KeyboardModifiers eventModifiers;

	VUKSourceAutoRelease spacingLabels[4];
	int spacingLabelValues[4] = {};
};
