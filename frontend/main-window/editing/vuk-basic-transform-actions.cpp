// The Edit menu's transform actions on the selected items of the current scene: rotating, flipping,
// fitting, stretching, centring and resetting, each one undo step of the scene's transform states.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "main-window/editing/item-box-geometry.hpp"
#include "main-window/scene-transform-states.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <functional>
#include <vector>

namespace {

using ItemEdit = std::function<void(vuk_sceneitem *)>;

// A group's members are visited before the group itself, whether or not the group is selected.
bool edit_selected_unlocked(vuk_scene *, vuk_sceneitem *item, void *data)
{
	// The members get the same data pointer, so one edit serves every level. The group's own lock
	// isn't looked at here: a selected, unlocked member of a locked group is still edited.
	if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, edit_selected_unlocked, data);
	// Selection and lock are tested item by item; a group that passes is edited as an item in its
	// own right, after its members.
	if (vuk_sceneitem_selected(item) && !vuk_sceneitem_locked(item))
		(*static_cast<const ItemEdit *>(data))(item);
	return true;
}

// The edit travels as an untyped pointer, and the callback restores its const type. It is only
// borrowed, so it has to stay alive until the enumeration returns.
void edit_selection(vuk_scene *scene, const ItemEdit &edit)
{
	vuk_scene_enum_items(scene, edit_selected_unlocked, const_cast<ItemEdit *>(&edit));
}

// One undo step from the scene's transform states before and after the edit, even when nothing moved.
void record_transform_edit(VUKBasic &main, const char *undoKey, const std::function<void(vuk_scene *)> &edit)
{
	// Without a current scene the edit doesn't run and the undo stack stays as it was.
	vuk_scene *scene = main.currentScene.load();
	if (!scene)
		return;
	// The first snapshot has to precede the edit, since undo goes back to exactly this text.
	const std::string before = SaveSceneTransformStates(scene);
	edit(scene);
	const std::string after = SaveSceneTransformStates(scene);
	// Undo and redo share this function and differ only in the text they are given: undo gets the
	// state before the edit, redo the state after it. It holds the window by pointer, and the
	// stack it goes into is that window's own.
	auto restore = [window = &main](const std::string &json) { RestoreSceneTransformStates(window, json); };
	main.undoStack.add_action(
		LocaleString(undoKey).arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene)))), restore,
		restore, before, after, false);
}

// Wraps an edit of one item into an edit of the scene, so that however many items are selected, a
// single undo step results. The capture by reference holds because the edit runs before
// record_transform_edit returns.
void transform_selection(VUKBasic &main, const char *undoKey, const ItemEdit &edit)
{
	record_transform_edit(main, undoKey, [&edit](vuk_scene *scene) { edit_selection(scene, edit); });
}

// The base size of the video, or 0 by 0 when there is no video information. Callers don't tell the
// two apart: with a zero size, fill_canvas sets empty bounds and centring aims at the origin.
vec2 canvas_size()
{
	vuk_video_info video = {};
	vec2 size;
	vec2_set(&size, 0.0f, 0.0f);
	if (vuk_get_video_info(&video))
		vec2_set(&size, float(video.base_width), float(video.base_height));
	return size;
}

// The box keeps its top-left corner through a change of rotation or scale.
void keeping_top_left(vuk_sceneitem *item, const std::function<void()> &change)
{
	// The corner has to be read before the change. The forced update then brings the transform up
	// to date, so that the item is put back by its new box and not by the old one.
	const vec2 topLeft = ItemBoxTopLeft(item);
	change();
	vuk_sceneitem_force_update_transform(item);
	PlaceItemTopLeft(item, topLeft);
}

// Adds the angle and keeps the sum strictly between -360 and 360: 270 + 90 becomes 0, and 300 +
// 180 = 480 becomes 120. One correction is enough while the stored rotation is within that range
// and the step is at most a full turn.
void rotate_item(vuk_sceneitem *item, float angle)
{
	keeping_top_left(item, [item, angle] {
		float rotation = vuk_sceneitem_get_rot(item) + angle;
		if (rotation >= 360.0f)
			rotation -= 360.0f;
		else if (rotation <= -360.0f)
			rotation += 360.0f;
		vuk_sceneitem_set_rot(item, rotation);
	});
}

void flip_item(vuk_sceneitem *item, float factorX, float factorY)
{
	keeping_top_left(item, [item, factorX, factorY] {
		vec2 scale;
		vuk_sceneitem_get_scale(item, &scale);
		scale.x *= factorX;
		scale.y *= factorY;
		vuk_sceneitem_set_scale(item, &scale);
	});
}

// Top-left alignment at the origin, unrotated and unscaled, with the given bounds.
vuk_item_transform_info plain_transform(vuk_bounds_mode bounds, const vec2 &boundsSize, bool cropToBounds)
{
	vuk_item_transform_info info = {};
	vec2_set(&info.pos, 0.0f, 0.0f);
	info.rot = 0.0f;
	vec2_set(&info.scale, 1.0f, 1.0f);
	// With this alignment the position names the item's top-left corner, so position 0, 0 puts
	// that corner at the canvas origin.
	info.alignment = VUK_ALIGN_LEFT | VUK_ALIGN_TOP;
	info.bounds_type = bounds;
	info.bounds_alignment = VUK_ALIGN_CENTER;
	info.bounds = boundsSize;
	info.crop_to_bounds = cropToBounds;
	return info;
}

// Replaces position, rotation, scale and bounds together. Of the old transform info only the
// crop-to-bounds flag is carried over; the item's crop isn't touched.
void fill_canvas(vuk_sceneitem *item, vuk_bounds_mode bounds)
{
	const vuk_item_transform_info info =
		plain_transform(bounds, canvas_size(), vuk_sceneitem_get_bounds_crop(item));
	vuk_sceneitem_set_info2(item, &info);
}

void reset_item(vuk_sceneitem *item)
{
	vec2 noBounds;
	vec2_set(&noBounds, 0.0f, 0.0f);
	const vuk_item_transform_info info = plain_transform(VUK_BOUNDS_NONE, noBounds, false);
	const vuk_item_crop noCrop = {};
	// Transform and crop are set by two calls, and the deferral makes them take effect as one
	// update. Each begin needs its end, or the item stays deferred.
	vuk_sceneitem_defer_update_begin(item);
	vuk_sceneitem_set_info2(item, &info);
	vuk_sceneitem_set_crop(item, &noCrop);
	vuk_sceneitem_defer_update_end(item);
}

// Items whose source shows nothing at their scale have no box to centre.
bool has_visible_size(vuk_sceneitem *item)
{
	vuk_source *source = vuk_sceneitem_get_source(item);
	vec2 scale;
	vuk_sceneitem_get_scale(item, &scale);
	// The test is against zero, not for a positive size, because a flipped item has a negative
	// scale: 1920 * -1 is still a visible width.
	return float(vuk_source_get_width(source)) * scale.x != 0.0f &&
	       float(vuk_source_get_height(source)) * scale.y != 0.0f;
}

// Names the direction of movement: vertically changes only y, horizontally only x. The value is
// passed as an int to AlignSelectionToCanvasCentre.
enum CentringKind { CentreBoth = 0, CentreVertically = 1, CentreHorizontally = 2 };

} // namespace

// The selected rows move as one block; locked items go along.
void VUKBasic::AlignSelectionToCanvasCentre(int kind)
{
	std::vector<vuk_sceneitem *> items;
	SourceTreeModel *model = ui->sources->GetModel();
	for (const QModelIndex &index : ui->sources->selectionModel()->selectedIndexes()) {
		// The items come from the rows selected in the source tree, not from a walk through the
		// scene, so the lock test of edit_selected_unlocked doesn't apply.
		vuk_sceneitem *item = model->Get(index.row());
		if (item && has_visible_size(item))
			items.push_back(item);
	}
	if (items.empty())
		return;

	// The union starts from a real item's box. Starting from zeros would pull the canvas origin
	// into it and shift the centre.
	ItemBoxCorners selection = GetItemBoxCorners(items.front());
	for (vuk_sceneitem *item : items) {
		const ItemBoxCorners corners = GetItemBoxCorners(item);
		selection.topLeft.x = std::min(selection.topLeft.x, corners.topLeft.x);
		selection.topLeft.y = std::min(selection.topLeft.y, corners.topLeft.y);
		selection.bottomRight.x = std::max(selection.bottomRight.x, corners.bottomRight.x);
		selection.bottomRight.y = std::max(selection.bottomRight.y, corners.bottomRight.y);
	}
	const vec2 canvas = canvas_size();
	vec2 offset;
	// The way from the block's centre to the canvas centre. On a 1920 by 1080 canvas, a block from
	// 100, 100 to 500, 300 has its centre at 300, 200, so the offset is 660, 340.
	vec2_set(&offset, canvas.x / 2.0f - (selection.topLeft.x + selection.bottomRight.x) / 2.0f,
		 canvas.y / 2.0f - (selection.topLeft.y + selection.bottomRight.y) / 2.0f);

	for (vuk_sceneitem *item : items) {
		const vec2 topLeft = ItemBoxTopLeft(item);
		vec2 target;
		vec2_set(&target, topLeft.x + offset.x, topLeft.y + offset.y);
		// Centring along one axis keeps the item's own coordinate on the other; any other kind
		// moves both.
		if (kind == CentreVertically)
			target.x = topLeft.x;
		else if (kind == CentreHorizontally)
			target.y = topLeft.y;
		PlaceItemTopLeft(item, target);
	}
}

void VUKBasic::on_actionRotate90CW_triggered()
{
	transform_selection(*this, "Undo.Transform.Rotate", [](vuk_sceneitem *item) { rotate_item(item, 90.0f); });
}

void VUKBasic::on_actionRotate90CCW_triggered()
{
	// A quarter turn back from 0 is stored as -90, not as 270.
	transform_selection(*this, "Undo.Transform.Rotate", [](vuk_sceneitem *item) { rotate_item(item, -90.0f); });
}

void VUKBasic::on_actionRotate180_triggered()
{
	transform_selection(*this, "Undo.Transform.Rotate", [](vuk_sceneitem *item) { rotate_item(item, 180.0f); });
}

void VUKBasic::on_actionFlipHorizontal_triggered()
{
	transform_selection(*this, "Undo.Transform.HFlip", [](vuk_sceneitem *item) { flip_item(item, -1.0f, 1.0f); });
}

void VUKBasic::on_actionFlipVertical_triggered()
{
	transform_selection(*this, "Undo.Transform.VFlip", [](vuk_sceneitem *item) { flip_item(item, 1.0f, -1.0f); });
}

void VUKBasic::on_actionFitToScreen_triggered()
{
	transform_selection(*this, "Undo.Transform.FitToScreen",
			    [](vuk_sceneitem *item) { fill_canvas(item, VUK_BOUNDS_SCALE_INNER); });
}

void VUKBasic::on_actionStretchToScreen_triggered()
{
	transform_selection(*this, "Undo.Transform.StretchToScreen",
			    [](vuk_sceneitem *item) { fill_canvas(item, VUK_BOUNDS_STRETCH); });
}

void VUKBasic::on_actionCenterToScreen_triggered()
{
	// The scene argument goes unused, as the selected rows decide what moves; the undo step still
	// covers the transform states of the current scene.
	record_transform_edit(*this, "Undo.Transform.Center",
			      [this](vuk_scene *) { AlignSelectionToCanvasCentre(CentreBoth); });
}

void VUKBasic::on_actionVerticalCenter_triggered()
{
	record_transform_edit(*this, "Undo.Transform.VCenter",
			      [this](vuk_scene *) { AlignSelectionToCanvasCentre(CentreVertically); });
}

void VUKBasic::on_actionHorizontalCenter_triggered()
{
	record_transform_edit(*this, "Undo.Transform.HCenter",
			      [this](vuk_scene *) { AlignSelectionToCanvasCentre(CentreHorizontally); });
}

void VUKBasic::on_actionResetTransform_triggered()
{
	// Besides the transform this clears the crop, which fitting and stretching leave in place.
	transform_selection(*this, "Undo.Transform.Reset", reset_item);
}
