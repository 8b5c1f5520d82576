// The preview's mouse and keyboard: canvas positions, hit tests of items and handles, click and
// box selection, the hover list, the cursor and the undo action of a drag.
#include "main-window/preview/vuk-basic-preview.hpp"

#include "common/locale-string.hpp"
#include "libvuk/graphics/axisang.h"
#include "libvuk/vuk.h"
#include "main-window/preview/scene-item-transforms.hpp"
#include "main-window/scenes/scene-item-selection.hpp"
#include "main-window/scene-transform-states.hpp"
#include "main-window/vuk-basic.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Turns mouse, wheel and key events into selection, hover, handle drags, scrolling and zooming. A
// press stores what a drag needs: the start point, the handle with its item and matrices, the
// earlier selection and the scene's transform states. Moves then lead to rotation, cropping,
// stretching, moving or box selection, and the release applies a pending click or box, clears the
// drag and records the undo action. Positions pass from widget pixels, through offsets from the
// picture's corner, to canvas units, so a caller must know which of these a method expects. The
// hover list and the selection snapshot are changed under itemsLock.
constexpr Qt::KeyboardModifiers kSnapshotModifiers = Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier;

bool FlippedWithoutBounds(vuk_sceneitem *item, bool horizontal)
{
	vec2 scale;
	vuk_sceneitem_get_scale(item, &scale);
	return (horizontal ? scale.x : scale.y) < 0.0f && vuk_sceneitem_get_bounds_type(item) == VUK_BOUNDS_NONE;
}

// With y pointing down, positive degrees turn clockwise on screen: (1, 0) by 90 becomes (0, 1).
vec2 TurnedBy(const vec2 &v, float degrees)
{
	const float radians = degrees * float(M_PI) / 180.0f;
	return Vec2(v.x * std::cos(radians) - v.y * std::sin(radians),
		    v.x * std::sin(radians) + v.y * std::cos(radians));
}

struct ItemAtPosSearch {
	vec2 pos;
	bool selectBelow;
	vuk_sceneitem *found = nullptr;
};

// Enumeration goes on after a match, so the last matching item wins. With selectBelow, a selected
// item ends the search if something was already found before it. For A, B, C stacked in
// enumeration order under the point: C selected yields B, B yields A, and A, having nothing before
// it, clears the flag and yields C. Repeated clicks thus cycle through the stack.
bool FindItemAtPos(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *search = static_cast<ItemAtPosSearch *>(data);
	if (!ItemHasVideo(item) || vuk_sceneitem_locked(item) || !ItemBoxContains(ItemBoxTransform(item), search->pos))
		return true;
	if (search->selectBelow && vuk_sceneitem_selected(item)) {
		if (search->found)
			return false;
		search->selectBelow = false;
	}
	search->found = item;
	return true;
}

struct SelectedAtPosSearch {
	vec2 pos;
	// The group whose children are being enumerated, null at the top level.
	vuk_sceneitem *group = nullptr;
	bool hit = false;
};

// Children are tested before their group, and a group's own box counts only if the group itself is
// selected. Locked items count here, unlike in FindItemAtPos.
bool FindSelectedAtPos(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *search = static_cast<SelectedAtPosSearch *>(data);
	if (!ItemHasVideo(item))
		return true;
	if (vuk_sceneitem_is_group(item)) {
		SelectedAtPosSearch children{search->pos, item};
		vuk_sceneitem_group_enum_items(item, FindSelectedAtPos, &children);
		if (children.hit) {
			search->hit = true;
			return false;
		}
	}
	matrix4 box = ItemBoxTransform(item);
	if (search->group) {
		const matrix4 groupDraw = ItemDrawTransform(search->group);
		// A child's box is in its group's coordinates, while the point is in canvas units; with
		// row vectors the group's transform is multiplied on the right.
		matrix4_mul(&box, &box, &groupDraw);
	}
	// Assigning rather than accumulating works because the enumeration stops at the first hit.
	search->hit = ItemBoxContains(box, search->pos) && vuk_sceneitem_selected(item);
	return !search->hit;
}

// The three rotation fields are filled only for the rotation handle and stay zero for the others.
struct HandleResult {
	vuk_sceneitem *item = nullptr;
	ItemHandle handle = ItemHandle::None;
	float rotateStartAngle = 0.0f;
	vec2 rotateCentre = {};
	vec2 rotateOffset = {};
};

struct HandleVisit {
	vec2 point;
	float radius;
	// Maps the item's parent coordinates to the canvas; identity for top-level items.
	matrix4 parent;
	float groupRotation = 0.0f;
	HandleResult *result;
};

// Each selected item with a handle in reach overwrites the result, so among several the last one
// enumerated wins, not the nearest. Children are visited only while their group is unselected.
bool FindHandleVisit(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *visit = static_cast<HandleVisit *>(data);
	if (vuk_sceneitem_selected(item)) {
		const matrix4 box = ItemBoxTransform(item);
		HandleSearch search;
		search.point = visit->point;
		search.radius = visit->radius;
		search.flipX = FlippedWithoutBounds(item, true);
		search.flipY = FlippedWithoutBounds(item, false);
		search.groupRotation = visit->groupRotation;
		float best = visit->radius;
		const ItemHandle handle = NearestHandle(box, visit->parent, search, best);
		if (handle == ItemHandle::None)
			return true;
		HandleResult &result = *visit->result;
		result.item = item;
		result.handle = handle;
		if (handle == ItemHandle::Rotation) {
			result.rotateStartAngle = vuk_sceneitem_get_rot(item);
			// The middle of the box: its origin plus half of both edge vectors, which is where the
			// unit square's (0.5, 0.5) lands.
			result.rotateCentre =
				Vec2(box.t.x + (box.x.x + box.y.x) * 0.5f, box.t.y + (box.x.y + box.y.y) * 0.5f);
			vec2 pos;
			vuk_sceneitem_get_pos(item, &pos);
			// Stored as it would be at zero rotation, so that it doesn't depend on the starting
			// angle. A position 10 to the right of the centre at 90 degrees is kept as (0, -10).
			result.rotateOffset =
				TurnedBy(Vec2(pos.x - result.rotateCentre.x, pos.y - result.rotateCentre.y),
					 -result.rotateStartAngle);
		}
	} else if (vuk_sceneitem_is_group(item)) {
		// The copy keeps the same result pointer, so a child's handle reaches the caller.
		HandleVisit children = *visit;
		children.parent = ItemDrawTransform(item);
		children.groupRotation = vuk_sceneitem_get_rot(item);
		vuk_sceneitem_group_enum_items(item, FindHandleVisit, &children);
	}
	return true;
}

bool CollectSelectedTopLevel(vuk_scene *, vuk_sceneitem *item, void *data)
{
	if (vuk_sceneitem_selected(item))
		static_cast<std::vector<VUKSceneItem> *>(data)->emplace_back(item);
	return true;
}

struct BoxSelectVisit {
	vec2 start;
	vec2 end;
	std::vector<VUKSceneItem> enclosed;
};

bool CollectEnclosed(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *visit = static_cast<BoxSelectVisit *>(data);
	if (!ItemHasVideo(item) || vuk_sceneitem_locked(item) || !vuk_sceneitem_visible(item))
		return true;
	if (BoxEnclosesItem(ItemBoxTransform(item), visit->start, visit->end))
		visit->enclosed.emplace_back(item);
	return true;
}

} // namespace

// Logical widget pixels per canvas unit. With previewScale 0.5 and dpi 2 it is 0.25, so a canvas
// 1920 wide covers 480 logical pixels.
float VUKBasicPreview::CanvasScale() const
{
	VUKBasic *main = Main();
	return main ? main->previewScale / main->dpi : 1.0f;
}

// The picture's corner is held in device pixels and is divided by dpi to match the event position.
// With previewX 40 and dpi 2, an x of 100 becomes 80, which at a scale of 0.25 is canvas x 320.
vec2 VUKBasicPreview::LogicalOffset(const vec2 &pos) const
{
	VUKBasic *main = Main();
	if (!main)
		return pos;
	return Vec2(pos.x - float(main->previewX) / main->dpi, pos.y - float(main->previewY) / main->dpi);
}

vec2 VUKBasicPreview::EventCanvasPos(QMouseEvent *event) const
{
	const QPoint pos = event->pos();
	const vec2 offset = LogicalOffset(Vec2(float(pos.x()), float(pos.y())));
	const float scale = CanvasScale();
	return Vec2(offset.x / scale, offset.y / scale);
}

VUKSceneItem VUKBasicPreview::ItemAtPos(const vec2 &pos, bool selectBelow) const
{
	ItemAtPosSearch search{pos, selectBelow};
	vuk_scene_enum_items(CurrentScene(), FindItemAtPos, &search);
	return VUKSceneItem(search.found);
}

bool VUKBasicPreview::AnySelectedAtPos(const vec2 &pos) const
{
	SelectedAtPosSearch search{pos};
	vuk_scene_enum_items(CurrentScene(), FindSelectedAtPos, &search);
	return search.hit;
}

vec2 VUKBasicPreview::ItemBoxSize(vuk_sceneitem *item) const
{
	ItemSizeFacts facts;
	facts.hasBounds = vuk_sceneitem_get_bounds_type(item) != VUK_BOUNDS_NONE;
	vuk_sceneitem_get_bounds(item, &facts.bounds);
	vuk_source *source = vuk_sceneitem_get_source(item);
	facts.sourceWidth = vuk_source_get_width(source);
	facts.sourceHeight = vuk_source_get_height(source);
	vuk_sceneitem_get_crop(item, &facts.crop);
	vuk_sceneitem_get_scale(item, &facts.scale);
	// The qualifier picks the free function from the geometry header; without it the name would
	// resolve to this member.
	return ::ItemBoxSize(facts);
}

// Clearing dragGroup makes a repeated call harmless, so each begin gets exactly one end.
void VUKBasicPreview::EndDeferredGroupResize()
{
	if (dragGroup)
		vuk_sceneitem_defer_group_resize_end(dragGroup);
	dragGroup = nullptr;
}

// Takes logical pixels from the picture's corner, not canvas units. Hovering and pressing both use
// it; hovering passes ignoreGroup, so that merely passing over a handle defers no group resize.
void VUKBasicPreview::FindHandle(const vec2 &pos, bool ignoreGroup)
{
	vuk_scene *scene = CurrentScene();
	if (!scene)
		return;
	const float s = CanvasScale();
	HandleResult result;
	// The reach is 6 logical pixels at any zoom; at a scale of 0.25 that makes 24 canvas units.
	HandleVisit visit{Vec2(pos.x / s, pos.y / s), 6.0f / s, {}, 0.0f, &result};
	matrix4_identity(&visit.parent);
	vuk_scene_enum_items(scene, FindHandleVisit, &visit);

	dragItem = result.item;
	dragHandle = result.handle;
	rotateStartAngle = result.rotateStartAngle;
	rotateCentre = result.rotateCentre;
	rotateOffset = result.rotateOffset;
	// Must come before dragGroup can be replaced below, or the earlier group would never get its
	// end call.
	EndDeferredGroupResize();
	if (dragHandle == ItemHandle::None)
		return;

	dragItemSize = ItemBoxSize(dragItem);
	const matrix4 box = ItemBoxTransform(dragItem);
	const float radians = vuk_sceneitem_get_rot(dragItem) * float(M_PI) / 180.0f;
	vec3 origin;
	vec3_set(&origin, box.t.x, box.t.y, 0.0f);
	axisang turn;
	axisang_set(&turn, 0.0f, 0.0f, 1.0f, radians);
	// Rotation first, then the move to the box origin. No scale is included, so box space keeps
	// the units of the parent.
	matrix4_identity(&itemToCanvas);
	matrix4_rotate_aa(&itemToCanvas, &itemToCanvas, &turn);
	matrix4_translate3v(&itemToCanvas, &itemToCanvas, &origin);
	vec3 back;
	vec3_neg(&back, &origin);
	axisang_set(&turn, 0.0f, 0.0f, 1.0f, -radians);
	// The inverse takes the opposite steps in the opposite order: back to the origin, then the
	// reverse turn.
	matrix4_identity(&canvasToItem);
	matrix4_translate3v(&canvasToItem, &canvasToItem, &back);
	matrix4_rotate_aa(&canvasToItem, &canvasToItem, &turn);
	vuk_sceneitem_get_crop(dragItem, &dragStartCrop);

	vuk_sceneitem *group = vuk_sceneitem_get_group(scene, dragItem);
	if (group && !ignoreGroup) {
		const matrix4 groupDraw = ItemDrawTransform(group);
		// mouseMoveEvent uses this to bring the mouse into the group's coordinates, where the
		// child's box is defined.
		matrix4_inv(&groupInverse, &groupDraw);
		vuk_sceneitem_defer_group_resize_begin(group);
		dragGroup = group;
	}
}

void VUKBasicPreview::SetCursorUnlessShown(Qt::CursorShape shape)
{
	if (cursor().shape() != shape)
		setCursor(shape);
}

void VUKBasicPreview::UpdateHandleCursor(ItemHandle handle)
{
	if (!dragItem || vuk_sceneitem_locked(dragItem)) {
		unsetCursor();
		return;
	}
	// The open hand of scroll mode is kept even when no handle is near.
	if (handle == ItemHandle::None && !(cursor().shape() == Qt::OpenHandCursor && scrollMode))
		unsetCursor();
	if (cursor().shape() != Qt::ArrowCursor || handle == ItemHandle::None)
		return;
	if (handle == ItemHandle::Rotation) {
		setCursor(Qt::OpenHandCursor);
		return;
	}
	vec2 scale;
	vuk_sceneitem_get_scale(dragItem, &scale);
	setCursor(HandleCursorShape(handle, vuk_sceneitem_get_rot(dragItem), scale));
}

void VUKBasicPreview::SetHovered(vuk_sceneitem *item)
{
	std::lock_guard lock(itemsLock);
	hoveredItems.clear();
	if (item)
		hoveredItems.emplace_back(item);
}

void VUKBasicPreview::ClickSelect(const vec2 &pos)
{
	if (eventModifiers & Qt::ControlModifier) {
		const VUKSceneItem item = ItemAtPos(pos, false);
		if (item)
			vuk_sceneitem_select(item, !vuk_sceneitem_selected(item));
		return;
	}
	SelectOnlyAt(pos);
}

void VUKBasicPreview::SelectOnlyAt(const vec2 &pos)
{
	const VUKSceneItem item = ItemAtPos(pos, true);
	vuk_scene_enum_items(CurrentScene(), SelectOneSceneItem, item.Get());
}

// Fills the hover list with the enclosed items; they are not selected until FinishBoxSelection
// reads that list. The scene is enumerated before the lock is taken, which keeps the locked part
// short.
void VUKBasicPreview::BoxSelect(const vec2 &start, const vec2 &end)
{
	vuk_scene *scene = CurrentScene();
	if (!scene)
		return;
	SetCursorUnlessShown(Qt::CrossCursor);
	BoxSelectVisit visit{start, end, {}};
	vuk_scene_enum_items(scene, CollectEnclosed, &visit);
	std::lock_guard lock(itemsLock);
	hoveredItems = std::move(visit.enclosed);
}

// Starting the box replaced the selection, so a modifier first brings back the snapshot. With A
// and B selected before and a box around B and C, Shift gives A, B, C; Ctrl gives A, C; Alt gives
// A; no modifier gives B, C. Alt takes precedence over Ctrl.
void VUKBasicPreview::FinishBoxSelection()
{
	std::lock_guard lock(itemsLock);
	if (eventModifiers & kSnapshotModifiers)
		for (const VUKSceneItem &item : selectionSnapshot)
			vuk_sceneitem_select(item, true);
	for (const VUKSceneItem &item : hoveredItems) {
		if (eventModifiers & Qt::AltModifier)
			vuk_sceneitem_select(item, false);
		else if (eventModifiers & Qt::ControlModifier)
			vuk_sceneitem_select(item, !vuk_sceneitem_selected(item));
		else
			vuk_sceneitem_select(item, true);
	}
}

void VUKBasicPreview::keyPressEvent(QKeyEvent *event)
{
	// Auto-repeat is ignored, so holding the space bar enters scroll mode once.
	if (fixedScaling && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
		setCursor(Qt::OpenHandCursor);
		scrollMode = true;
	}
	VUKQTDisplay::keyPressEvent(event);
}

void VUKBasicPreview::keyReleaseEvent(QKeyEvent *event)
{
	if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
		scrollMode = false;
		setCursor(Qt::ArrowCursor);
	}
	VUKQTDisplay::keyReleaseEvent(event);
}

void VUKBasicPreview::wheelEvent(QWheelEvent *event)
{
	if (scrollMode && fixedScaling) {
		const int delta = event->angleDelta().y();
		if (delta > 0)
			IncrementScalingLevel();
		else if (delta < 0)
			DecrementScalingLevel();
	}
	VUKQTDisplay::wheelEvent(event);
}

void VUKBasicPreview::mousePressEvent(QMouseEvent *event)
{
	const QPointF exact = event->position();
	const vec2 pos = Vec2(float(exact.x()), float(exact.y()));
	// Returns before mouseDown is set, so a scroll drag neither selects nor moves items.
	if (scrollMode && fixedScaling && event->button() == Qt::LeftButton) {
		setCursor(Qt::ClosedHandCursor);
		scrollFrom = pos;
		return;
	}
	if (event->button() == Qt::RightButton) {
		scrollMode = false;
		setCursor(Qt::ArrowCursor);
	}
	if (locked) {
		VUKQTDisplay::mousePressEvent(event);
		return;
	}
	const vec2 offset = LogicalOffset(pos);
	eventModifiers = event->modifiers();
	VUKQTDisplay::mousePressEvent(event);
	// A right press goes on to find a handle and save the states, but leaves mouseDown false, so
	// later moves only hover.
	if (event->button() == Qt::LeftButton)
		mouseDown = true;
	else if (event->button() != Qt::RightButton)
		return;

	vuk_scene *scene = CurrentScene();
	{
		std::lock_guard lock(itemsLock);
		selectionSnapshot.clear();
		// Alt at the moment of the press decides between cropping and stretching for the whole
		// drag.
		if (eventModifiers & Qt::AltModifier)
			cropping = true;
		if (eventModifiers & kSnapshotModifiers)
			vuk_scene_enum_items(scene, CollectSelectedTopLevel, &selectionSnapshot);
	}
	FindHandle(offset, false);
	const float s = CanvasScale();
	startPos = Vec2(std::round(offset.x / s), std::round(offset.y / s));
	mouseOverItems = AnySelectedAtPos(startPos);
	moveOffset = Vec2(0.0f, 0.0f);
	lastMousePos = startPos;
	// Saved before the drag changes anything; RecordTransformUndo compares it with the state at
	// release.
	transformsBefore = scene ? vuk_scene_save_transform_states(scene, true) : nullptr;
	changed = false;
}

void VUKBasicPreview::mouseMoveEvent(QMouseEvent *event)
{
	changed = true;
	const QPointF exact = event->position();
	const vec2 pos = Vec2(float(exact.x()), float(exact.y()));
	if (scrollMode && event->buttons() == Qt::LeftButton) {
		// scrollOffset is in device pixels while the mouse moves in logical ones.
		const float ratio = Main() ? Main()->dpi : 1.0f;
		scrollOffset.x += (pos.x - scrollFrom.x) * ratio;
		scrollOffset.y += (pos.y - scrollFrom.y) * ratio;
		scrollFrom = pos;
		emit DisplayResized();
		return;
	}
	if (locked)
		return;
	eventModifiers = event->modifiers();

	if (!mouseDown) {
		const vec2 p = EventCanvasPos(event);
		SetHovered(ItemAtPos(p, true));
		if (!mouseMoved) {
			lastMousePos = p;
			// While hovering, startPos holds logical pixels as FindHandle expects; a press
			// overwrites it with canvas units.
			startPos = LogicalOffset(pos);
			FindHandle(startPos, true);
			UpdateHandleCursor(dragHandle);
		}
		return;
	}

	vec2 p = EventCanvasPos(event);
	// On the first move from a spot with no selected item and no handle, the item there is
	// selected first, so one gesture can both pick and move it. If still nothing selected lies
	// there, a box selection starts.
	if (!mouseMoved && !mouseOverItems && dragHandle == ItemHandle::None) {
		ClickSelect(startPos);
		mouseOverItems = AnySelectedAtPos(startPos);
	}
	p = Vec2(std::round(p.x), std::round(p.y));
	if (dragHandle != ItemHandle::None) {
		// mouseMoved stays false here, so releasing over a locked item's handle still counts as a
		// click.
		if (vuk_sceneitem_locked(dragItem))
			return;
		selectionBox = false;
		// Rounding happened in canvas units, so the mapped point may have fractions.
		if (vuk_sceneitem_get_group(CurrentScene(), dragItem))
			p = TransformPoint(p, groupInverse);
		if (dragHandle == ItemHandle::Rotation) {
			RotateItem(p);
			setCursor(Qt::ClosedHandCursor);
		} else if (cropping) {
			CropItem(p);
		} else {
			StretchItem(p);
		}
	} else if (mouseOverItems) {
		SetCursorUnlessShown(Qt::SizeAllCursor);
		selectionBox = false;
		MoveSelection(p);
	} else {
		selectionBox = true;
		if (!mouseMoved)
			SelectOnlyAt(startPos);
		BoxSelect(startPos, p);
	}
	mouseMoved = true;
	lastMousePos = p;
}

void VUKBasicPreview::mouseReleaseEvent(QMouseEvent *event)
{
	if (scrollMode)
		setCursor(Qt::OpenHandCursor);
	if (locked) {
		VUKQTDisplay::mouseReleaseEvent(event);
		return;
	}
	eventModifiers = event->modifiers();
	if (mouseDown) {
		const vec2 p = EventCanvasPos(event);
		// A press and release without a move in between is a click.
		if (!mouseMoved)
			ClickSelect(p);
		if (selectionBox)
			FinishBoxSelection();
		EndDeferredGroupResize();
		dragItem = nullptr;
		mouseDown = false;
		mouseMoved = false;
		selectionBox = false;
		unsetCursor();
		const VUKSceneItem item = ItemAtPos(p, true);
		SetHovered(item);
		// Locked only now, because FinishBoxSelection and SetHovered take itemsLock themselves.
		std::lock_guard lock(itemsLock);
		selectionSnapshot.clear();
	}
	// A right-button press may have taken a handle of a group member too.
	EndDeferredGroupResize();
	cropping = false;
	RecordTransformUndo();
}

void VUKBasicPreview::leaveEvent(QEvent *event)
{
	{
		std::lock_guard lock(itemsLock);
		// During a box selection the list holds the enclosed items, which must survive the mouse
		// leaving the widget.
		if (!selectionBox)
			hoveredItems.clear();
	}
	VUKQTDisplay::leaveEvent(event);
}

// Adds an action only if the mouse moved since the press and the saved states differ, so plain
// clicks and drags without effect leave no undo entry.
void VUKBasicPreview::RecordTransformUndo()
{
	vuk_scene *scene = CurrentScene();
	VUKDataAutoRelease after(scene ? vuk_scene_save_transform_states(scene, true) : nullptr);
	VUKBasic *main = Main();
	if (main && transformsBefore && after && changed) {
		// Copied into strings because the undo entry outlives both data objects.
		const std::string before = vuk_data_get_json(transformsBefore);
		const std::string now = vuk_data_get_json(after);
		if (before != now) {
			const QString name =
				LocaleString("Undo.Transform")
					.arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene))));
			// One function serves undo and redo; only the string passed to it differs.
			auto restore = [main](const std::string &data) { RestoreSceneTransformStates(main, data); };
			main->undoStack.add_action(name, restore, restore, before, now, false);
		}
	}
	// Dropped even when nothing was recorded, so a release without a new press can't compare
	// against an old state.
	transformsBefore = nullptr;
}
