// The four edits of a drag in the preview, applied live: moving the selection with snapping,
// resizing, cropping and rotating the item whose handle was taken.
#include "main-window/preview/vuk-basic-preview.hpp"

#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"
#include "main-window/preview/move-selected-items.hpp"
#include "main-window/preview/scene-item-transforms.hpp"
#include "main-window/vuk-basic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The corners of a unit square mapped through the transform, merged into an extent.
struct Extent {
	// Starting at the opposite extremes lets the first merged point set both corners.
	vec2 min = Vec2(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
	vec2 max = Vec2(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest());
	// Tells an empty extent from a real one; until it is set, min and max hold only their starting
	// extremes.
	bool found = false;

	void Merge(const vec2 &point)
	{
		min = Vec2(std::min(min.x, point.x), std::min(min.y, point.y));
		max = Vec2(std::max(max.x, point.x), std::max(max.y, point.y));
		found = true;
	}
	// All four corners are needed, because under a rotation any of them can be the outermost one.
	void MergeCorners(const matrix4 &transform, const vec2 &low, const vec2 &high)
	{
		for (const vec2 &corner : {low, Vec2(high.x, low.y), Vec2(low.x, high.y), high})
			Merge(TransformPoint(corner, transform));
	}
};

Extent BoxExtent(vuk_sceneitem *item)
{
	Extent extent;
	extent.MergeCorners(ItemBoxTransform(item), Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
	return extent;
}

// Children are gathered in the group's space in an extent of their own, then that rectangle is
// mapped outwards. For a rotated group the result can be larger than the children themselves.
bool SelectionBoundsVisit(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *extent = static_cast<Extent *>(data);
	if (vuk_sceneitem_is_group(item)) {
		Extent children;
		vuk_sceneitem_group_enum_items(item, SelectionBoundsVisit, &children);
		// Without a selected child the starting extremes would be mapped and would swamp the
		// result.
		if (children.found) {
			matrix4 draw;
			vuk_sceneitem_get_draw_transform(item, &draw);
			extent->MergeCorners(draw, children.min, children.max);
		}
	}
	if (vuk_sceneitem_selected(item))
		extent->MergeCorners(ItemBoxTransform(item), Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f));
	return true;
}

// Shared by one walk: tl and br are where the selection would land, and offset collects the snap
// found so far.
struct EdgeSnapState {
	vec3 offset;
	vec3 tl;
	vec3 br;
	float distance;
};

bool EdgeSnapVisit(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *state = static_cast<EdgeSnapState *>(data);
	// Selected items move along with the drag, so they cannot serve as snap targets. Groups are
	// not entered; each counts as one box.
	if (vuk_sceneitem_selected(item))
		return true;
	const Extent extent = BoxExtent(item);
	EdgeSnap(state->offset, state->tl, state->br, extent.min, extent.max, state->distance);
	return true;
}

// Answers a zero size when there is no video to ask about.
vec2 CanvasSize()
{
	vuk_video_info ovi = {};
	if (!vuk_get_video_info(&ovi))
		return Vec2(0.0f, 0.0f);
	return Vec2(float(ovi.base_width), float(ovi.base_height));
}

vec3 Vec3Of(const vec2 &v)
{
	vec3 out;
	vec3_set(&out, v.x, v.y, 0.0f);
	return out;
}

} // namespace

SnapSettings VUKBasicPreview::ReadSnapSettings() const
{
	config_t *user = App()->GetUserConfig();
	SnapSettings snap;
	snap.enabled = config_get_bool(user, "BasicWindow", "SnappingEnabled");
	snap.screen = config_get_bool(user, "BasicWindow", "ScreenSnapping");
	snap.center = config_get_bool(user, "BasicWindow", "CenterSnapping");
	snap.source = config_get_bool(user, "BasicWindow", "SourceSnapping");
	const VUKBasic *main = Main();
	const float scale = main ? main->previewScale : 1.0f;
	// The setting is in screen pixels, so it is divided into canvas units: 10 at a preview scale
	// of 0.5 becomes 20. Without a main window the scale counts as 1.
	snap.distance = float(config_get_double(user, "BasicWindow", "SnapDistance")) / scale;
	return snap;
}

void VUKBasicPreview::MoveSelection(const vec2 &pos)
{
	vuk_scene *scene = CurrentScene();
	// The whole drag minus what was already applied leaves this event's step: start 100, mouse 150
	// and 30 already moved give 20. Snaps are part of moveOffset, so the step always leads back to
	// the mouse and a selection can pull free of a snap.
	vec2 offset = Vec2(pos.x - startPos.x - moveOffset.x, pos.y - startPos.y - moveOffset.y);
	// Holding Control moves freely, without any snapping.
	if (!(eventModifiers & Qt::ControlModifier)) {
		Extent selection;
		vuk_scene_enum_items(scene, SelectionBoundsVisit, &selection);
		const SnapSettings snap = ReadSnapSettings();
		if (selection.found && snap.enabled) {
			const vec3 tl = Vec3Of(Vec2(selection.min.x + offset.x, selection.min.y + offset.y));
			const vec3 br = Vec3Of(Vec2(selection.max.x + offset.x, selection.max.y + offset.y));
			// The canvas goes first. EdgeSnap leaves an axis alone once it has an offset, so
			// canvas snaps win over item edges.
			EdgeSnapState state{CanvasSnapOffset(tl, br, CanvasSize(), snap), tl, br, snap.distance};
			if (snap.source)
				vuk_scene_enum_items(scene, EdgeSnapVisit, &state);
			offset = Vec2(offset.x + state.offset.x, offset.y + state.offset.y);
		}
	}
	// Records the step with its snap, as the next event subtracts it again.
	moveOffset = Vec2(moveOffset.x + offset.x, moveOffset.y + offset.y);
	MoveSelectedItems(scene, offset);
}

// Collects the item's current state for StretchItemBox and writes back its answer. The drag
// members and both matrices have to be set before this runs.
void VUKBasicPreview::StretchItem(const vec2 &pos)
{
	StretchInput input;
	input.handle = dragHandle;
	input.mouse = pos;
	input.itemSize = dragItemSize;
	input.itemToCanvas = itemToCanvas;
	input.canvasToItem = canvasToItem;
	input.hasBounds = vuk_sceneitem_get_bounds_type(dragItem) != VUK_BOUNDS_NONE;
	vuk_source *source = vuk_sceneitem_get_source(dragItem);
	input.sourceWidth = vuk_source_get_width(source);
	input.sourceHeight = vuk_source_get_height(source);
	vuk_sceneitem_get_crop(dragItem, &input.crop);
	input.alignment = vuk_sceneitem_get_alignment(dragItem);
	input.shift = eventModifiers & Qt::ShiftModifier;
	input.snapToCanvas = !(eventModifiers & Qt::ControlModifier);
	input.canvas = CanvasSize();
	input.snap = ReadSnapSettings();
	const StretchResult result = StretchItemBox(input);
	// A source without a size cannot be scaled, so the item stays as it is.
	if (!result.applies)
		return;
	// An item with bounds is resized through its bounds box and keeps its scale; any other item
	// changes its scale.
	if (result.setsBounds)
		vuk_sceneitem_set_bounds(dragItem, &result.bounds);
	else
		vuk_sceneitem_set_scale(dragItem, &result.scale);
	vuk_sceneitem_set_pos(dragItem, &result.position);
}

void VUKBasicPreview::CropItem(const vec2 &pos)
{
	CropInput input;
	input.handle = dragHandle;
	input.mouse = TransformPoint(pos, canvasToItem);
	// The crop is worked out from the one stored for the drag, not from the current one, so
	// repeated mouse events do not add up.
	input.startCrop = dragStartCrop;
	vuk_sceneitem_get_scale(dragItem, &input.scale);
	input.hasBounds = vuk_sceneitem_get_bounds_type(dragItem) != VUK_BOUNDS_NONE;
	input.itemSize = dragItemSize;
	input.alignment = vuk_sceneitem_get_alignment(dragItem);
	const CropResult result = CropItemBox(input);
	const vec2 anchor = TransformPoint(result.anchor, itemToCanvas);
	const vec2 position = Vec2(std::round(anchor.x), std::round(anchor.y));
	// Holds the item's update until both values are set, so the new crop does not show at the old
	// position.
	vuk_sceneitem_defer_update_begin(dragItem);
	vuk_sceneitem_set_crop(dragItem, &result.crop);
	// With bounds the box stays where it is and only its content changes.
	if (!input.hasBounds)
		vuk_sceneitem_set_pos(dragItem, &position);
	vuk_sceneitem_defer_update_end(dragItem);
}

void VUKBasicPreview::RotateItem(const vec2 &pos)
{
	// SnapRotation looks at Shift before Control, so Shift decides when both are held.
	const float angle = SnapRotation(HandleAngle(pos, rotateCentre), rotateStartAngle,
					 eventModifiers & Qt::ShiftModifier, eventModifiers & Qt::ControlModifier);
	// The item's position is its alignment point, not its centre, so it has to travel around the
	// centre as the item turns.
	const vec2 position = RotatedPosition(rotateCentre, rotateOffset, angle);
	// The arithmetic is in radians while the item takes degrees; the factor is 180 / pi.
	vuk_sceneitem_set_rot(dragItem, angle * 57.29578f);
	vuk_sceneitem_set_pos(dragItem, &position);
}
