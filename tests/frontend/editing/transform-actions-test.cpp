// The Edit menu's transform actions on the selected items of the current scene, and their undo.
#include "editing-fixture.hpp"

#include "main-window/editing/item-box-geometry.hpp"

#include "ui_VUKBasic.h"

#include <gtest/gtest.h>

namespace {

// One action, by object name, with the transform and undo name expected after it. Cases without
// bounds leave boundsType and both bounds at 0.
struct TransformActionCase {
	const char *action;
	float posX, posY;
	float scaleX, scaleY;
	float rotation;
	uint32_t boundsType;
	float boundsX, boundsY;
	const char *undoName;
};

class TransformActions : public EditingTest {
      protected:
	// Returns a copy taken at the time of the call, so it has to be read again after each action
	// or undo.
	static vuk_item_transform_info Info(vuk_sceneitem *item)
	{
		vuk_item_transform_info info = {};
		vuk_sceneitem_get_info2(item, &info);
		return info;
	}
	// Gives the corner of the box as it appears on the canvas, which differs from pos once the
	// item is turned. The update is forced first so that the corner follows the latest rotation
	// and position.
	static vec2 TopLeft(vuk_sceneitem *item)
	{
		vuk_sceneitem_force_update_transform(item);
		return ItemBoxTopLeft(item);
	}
	static void SetRotation(vuk_sceneitem *item, float rotation)
	{
		vuk_sceneitem_set_rot(item, rotation);
		vuk_sceneitem_force_update_transform(item);
	}
	// The newest step is at the front of the list. With no steps the name is empty, as front() on
	// an empty container is undefined.
	QString TopUndoName() const
	{
		return window->undoStack.UndoItems().empty() ? QString() : window->undoStack.UndoItems().front().name;
	}
};

} // namespace

// A 100 by 50 box at (200, 100) on a 1280 by 720 canvas.
TEST_F(TransformActions, EachActionPlacesTheSelectedItemAndRecordsOneStep)
{
	// The position is that of the item's own top left corner, so turning or flipping has to move
	// it to keep the box in place. Turned 90 degrees clockwise, the box reaches 50 to the left of
	// its position, so x becomes 200 + 50 = 250; anticlockwise it reaches 100 upwards, so y
	// becomes 100 + 100 = 200. Centring gives (1280 - 100) / 2 = 590 and (720 - 50) / 2 = 335.
	const TransformActionCase cases[] = {
		{"actionRotate90CW", 250, 100, 1, 1, 90, 0, 0, 0, "Rotation in 'Stage'"},
		{"actionRotate90CCW", 200, 200, 1, 1, -90, 0, 0, 0, "Rotation in 'Stage'"},
		{"actionRotate180", 300, 150, 1, 1, 180, 0, 0, 0, "Rotation in 'Stage'"},
		{"actionFlipHorizontal", 300, 100, -1, 1, 0, 0, 0, 0, "Horizontal flip in 'Stage'"},
		{"actionFlipVertical", 200, 150, 1, -1, 0, 0, 0, 0, "Vertical flip in 'Stage'"},
		{"actionFitToScreen", 0, 0, 1, 1, 0, VUK_BOUNDS_SCALE_INNER, 1280, 720, "Fit to screen in 'Stage'"},
		{"actionStretchToScreen", 0, 0, 1, 1, 0, VUK_BOUNDS_STRETCH, 1280, 720, "Stretch to screen in 'Stage'"},
		{"actionCenterToScreen", 590, 335, 1, 1, 0, 0, 0, 0, "Centre to screen in 'Stage'"},
		{"actionVerticalCenter", 200, 335, 1, 1, 0, 0, 0, 0, "Vertical centre in 'Stage'"},
		{"actionHorizontalCenter", 590, 100, 1, 1, 0, 0, 0, 0, "Horizontal centre in 'Stage'"},
		{"actionResetTransform", 0, 0, 1, 1, 0, 0, 0, 0, "Transform reset in 'Stage'"},
	};
	for (const TransformActionCase &c : cases) {
		SCOPED_TRACE(c.action);
		vuk_sceneitem *item = AddBox(scene, c.action, 200, 100);
		SelectItems({item});
		// The same undo stack serves all the cases, so each one compares with the count just
		// before its action.
		const size_t steps = window->undoStack.UndoCount();

		Trigger(c.action);

		const vuk_item_transform_info info = Info(item);
		EXPECT_FLOAT_EQ(info.pos.x, c.posX);
		EXPECT_FLOAT_EQ(info.pos.y, c.posY);
		EXPECT_FLOAT_EQ(info.scale.x, c.scaleX);
		EXPECT_FLOAT_EQ(info.scale.y, c.scaleY);
		EXPECT_FLOAT_EQ(info.rot, c.rotation);
		EXPECT_EQ(info.bounds_type, c.boundsType);
		EXPECT_FLOAT_EQ(info.bounds.x, c.boundsX);
		EXPECT_FLOAT_EQ(info.bounds.y, c.boundsY);
		EXPECT_EQ(info.alignment, uint32_t(VUK_ALIGN_LEFT | VUK_ALIGN_TOP));
		EXPECT_EQ(window->undoStack.UndoCount(), steps + 1);
		EXPECT_EQ(TopUndoName(), c.undoName);

		// The undo runs while the item is still in the scene; only afterwards is the box removed,
		// so that the next case works on a fresh one.
		window->undoStack.undo();
		const vuk_item_transform_info undone = Info(item);
		EXPECT_FLOAT_EQ(undone.pos.x, 200);
		EXPECT_FLOAT_EQ(undone.pos.y, 100);
		EXPECT_FLOAT_EQ(undone.rot, 0);
		EXPECT_EQ(undone.bounds_type, uint32_t(VUK_BOUNDS_NONE));
		vuk_sceneitem_remove(item);
	}
}

TEST_F(TransformActions, ResetAlsoClearsTheCropAndFitKeepsCropToBounds)
{
	vuk_sceneitem *item = AddBox(scene, "Cropped", 10, 10);
	const vuk_item_crop crop = {4, 3, 2, 1};
	vuk_sceneitem_set_crop(item, &crop);
	// Reads the whole transform and changes one flag, because set_info2 writes every field of the
	// structure.
	vuk_item_transform_info info = Info(item);
	info.crop_to_bounds = true;
	vuk_sceneitem_set_info2(item, &info);
	SelectItems({item});

	// The order matters: fitting must leave the flag set, so that the reset after it has something
	// to clear.
	Trigger("actionFitToScreen");
	EXPECT_TRUE(Info(item).crop_to_bounds);
	Trigger("actionResetTransform");
	EXPECT_FALSE(Info(item).crop_to_bounds);
	// Starts from ones so that a call which filled nothing in would give a sum of 4 and fail.
	vuk_item_crop after = {1, 1, 1, 1};
	vuk_sceneitem_get_crop(item, &after);
	EXPECT_EQ(after.left + after.top + after.right + after.bottom, 0);
}

TEST_F(TransformActions, RotationWrapsWithinAFullTurnAndKeepsTheTopLeft)
{
	struct WrapCase {
		float start;
		const char *action;
		float expected;
	};
	// The sum is brought back by one full turn and keeps its sign: 300 + 90 = 390 becomes 30, -300
	// - 90 = -390 becomes -30 and not 330, and 270 + 180 = 450 becomes 90. The last case, 45 + 90
	// = 135, needs no wrapping.
	const WrapCase cases[] = {
		{300, "actionRotate90CW", 30},
		{-300, "actionRotate90CCW", -30},
		{270, "actionRotate180", 90},
		{45, "actionRotate90CW", 135},
	};
	for (const WrapCase &c : cases) {
		SCOPED_TRACE(c.start);
		vuk_sceneitem *item = AddBox(scene, "Turning", 300, 200);
		SetRotation(item, c.start);
		// Measured after the starting rotation is set, since that rotation alone already moves the
		// corner of the visible box.
		const vec2 before = TopLeft(item);
		SelectItems({item});
		Trigger(c.action);
		EXPECT_FLOAT_EQ(Info(item).rot, c.expected);
		// The core places boxes on half pixels.
		const vec2 after = TopLeft(item);
		EXPECT_NEAR(after.x, before.x, 0.5);
		EXPECT_NEAR(after.y, before.y, 0.5);
		vuk_sceneitem_remove(item);
	}
}

TEST_F(TransformActions, LockedItemsAreCentredButNotOtherwiseEdited)
{
	vuk_sceneitem *item = AddBox(scene, "Locked", 200, 100);
	vuk_sceneitem_set_locked(item, true);
	SelectItems({item});
	// One item goes through all five actions, so an edit that got through would also show in the
	// checks after it. Position matters as well as rotation and bounds: a fit or a reset would
	// take x from 200 to 0.
	for (const char *action : {"actionRotate90CW", "actionFlipHorizontal", "actionFitToScreen",
				   "actionStretchToScreen", "actionResetTransform"}) {
		Trigger(action);
		EXPECT_FLOAT_EQ(Info(item).pos.x, 200) << action;
		EXPECT_FLOAT_EQ(Info(item).rot, 0) << action;
		EXPECT_EQ(Info(item).bounds_type, uint32_t(VUK_BOUNDS_NONE)) << action;
	}
	// The same locked item now has to move, which shows that the lock, and not a missing
	// selection, held back the earlier actions.
	Trigger("actionCenterToScreen");
	EXPECT_FLOAT_EQ(Info(item).pos.x, 590);
	EXPECT_FLOAT_EQ(Info(item).pos.y, 335);
}

TEST_F(TransformActions, CentringMovesTheSelectionAsOneBlockAndSkipsSizelessItems)
{
	// Both items move by the same offset, (640 - 200, 360 - 75) = (440, 285), which keeps the 300
	// by 100 step between them. If the flat item counted, the block would reach x = 1100 and the
	// left item would land at 640 - 550 = 90.
	vuk_sceneitem *left = AddBox(scene, "Left", 0, 0);
	vuk_sceneitem *right = AddBox(scene, "Right", 300, 100);
	// No size at its scale: it takes no part in the selection's box and stays.
	vuk_sceneitem *flat = AddBox(scene, "Flat", 1000, 600);
	vec2 noHeight;
	vec2_set(&noHeight, 1.0f, 0.0f);
	vuk_sceneitem_set_scale(flat, &noHeight);
	vuk_sceneitem_force_update_transform(flat);
	SelectItems({left, right, flat});

	Trigger("actionCenterToScreen");
	// The block spans (0, 0) to (400, 150); its centre goes to (640, 360).
	EXPECT_FLOAT_EQ(Info(left).pos.x, 440);
	EXPECT_FLOAT_EQ(Info(left).pos.y, 285);
	EXPECT_FLOAT_EQ(Info(right).pos.x, 740);
	EXPECT_FLOAT_EQ(Info(right).pos.y, 385);
	EXPECT_FLOAT_EQ(Info(flat).pos.x, 1000);
	EXPECT_FLOAT_EQ(Info(flat).pos.y, 600);
}

TEST_F(TransformActions, SelectedMembersOfAGroupAreEditedWhateverTheGroupsSelection)
{
	vuk_sceneitem *member = AddBox(scene, "Member", 100, 100);
	vuk_sceneitem *outside = AddBox(scene, "Outside", 100, 100);
	vuk_sceneitem *members[] = {member};
	vuk_sceneitem *group = vuk_scene_insert_group(scene, "Group", members, 1);
	ASSERT_NE(group, nullptr);
	// A group keeps its members in a scene of its own, so the member is looked up there by name
	// instead of through the pointer from before the grouping.
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
	vuk_sceneitem *grouped = vuk_scene_find_source(inner, "Member");
	ASSERT_NE(grouped, nullptr);
	// Selection is set on each item directly: the group is off while its member is on, and the
	// unselected item outside serves as the control.
	vuk_sceneitem_select(group, false);
	vuk_sceneitem_select(outside, false);
	vuk_sceneitem_select(grouped, true);

	Trigger("actionFlipVertical");
	vec2 scale;
	vuk_sceneitem_get_scale(grouped, &scale);
	EXPECT_FLOAT_EQ(scale.y, -1);
	vuk_sceneitem_get_scale(outside, &scale);
	EXPECT_FLOAT_EQ(scale.y, 1) << "an unselected item keeps its scale";
}

TEST_F(TransformActions, NothingSelectedStillRecordsAStepThatChangesNothing)
{
	vuk_sceneitem *item = AddBox(scene, "Idle", 200, 100);
	SelectItems({});
	vuk_sceneitem_select(item, false);
	Trigger("actionRotate90CW");
	// An assertion, because the undo below needs a step to take back. That step holds no change,
	// so undoing it must leave the item where it was.
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_FLOAT_EQ(Info(item).rot, 0);
	window->undoStack.undo();
	EXPECT_FLOAT_EQ(Info(item).pos.x, 200);
	EXPECT_FLOAT_EQ(Info(item).rot, 0);
}

TEST_F(TransformActions, UndoAfterSwitchingScenesShowsTheTransformedSceneAgain)
{
	vuk_sceneitem *item = AddBox(scene, "Moved", 200, 100);
	SelectItems({item});
	Trigger("actionFlipHorizontal");
	vuk_scene *other = AddScene("Elsewhere");
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(other)), true);
	// Without a real switch, the check after the undo that the first scene is current would prove
	// nothing.
	ASSERT_EQ(window->currentScene.load(), other);

	window->undoStack.undo();
	EXPECT_EQ(window->currentScene.load(), scene);
	vec2 scale;
	vuk_sceneitem_get_scale(item, &scale);
	EXPECT_FLOAT_EQ(scale.x, 1);
	// The redo must flip the item again, so the step has to hold the state after the action as
	// well as the one before.
	window->undoStack.redo();
	vuk_sceneitem_get_scale(item, &scale);
	EXPECT_FLOAT_EQ(scale.x, -1);
}
