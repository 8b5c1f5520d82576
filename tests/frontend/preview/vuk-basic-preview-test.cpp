// The editable preview under the mouse: clicking and box selection on a scene of known items, and
// dragging to move, resize, crop and rotate, with and without modifiers and snapping.
#include "frontend/preview/preview-fixture.hpp"

#include "libvuk/vuk.h"
#include "main-window/scenes/scene-item-selection.hpp"

#include "ui_VUKBasic.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// Sends mouse and key input to a preview showing five known items and checks the selection,
// transforms and undo stack. SetUp builds the scene for each test, which then selects, drags in
// canvas coordinates and reads the item back. Most coordinates follow from two overlapping items:
// bottom spans x 100 to 500 and y 100 to 400, and top, above it, x 300 to 500 and y 200 to 400.
// What a drag does depends on what lies at its start: an item, a handle or empty canvas.
class PreviewEditing : public PreviewTest {
      protected:
	// The base SetUp comes first because the settings and items below need its app and scene.
	// Later items lie above earlier ones, and the fixed snapping settings decide which drag
	// targets are exact.
	void SetUp() override
	{
		PreviewTest::SetUp();
		config_t *user = app->GetUserConfig();
		config_set_bool(user, "BasicWindow", "SnappingEnabled", true);
		config_set_bool(user, "BasicWindow", "ScreenSnapping", true);
		config_set_bool(user, "BasicWindow", "SourceSnapping", true);
		config_set_bool(user, "BasicWindow", "CenterSnapping", false);
		config_set_double(user, "BasicWindow", "SnapDistance", 10.0);
		bottom = AddItem("bottom", 400, 300, 100, 100);
		top = AddItem("top", 200, 200, 300, 200);
		turned = AddItem("turned", 200, 100, 1000, 500);
		// The quarter turn about the top left corner makes the item cover x 900 to 1000 and y 500
		// to 700.
		vuk_sceneitem_set_rot(turned, 90.0f);
		cropped = AddItem("cropped", 200, 200, 1200, 100);
		// Cropping 50 from the left leaves 150 pixels, covering x 1200 to 1350.
		const vuk_item_crop crop = {50, 0, 0, 0};
		vuk_sceneitem_set_crop(cropped, &crop);
		vuk_sceneitem_force_update_transform(cropped);
		locked = AddItem("locked", 100, 100, 1500, 800);
		vuk_sceneitem_set_locked(locked, true);
	}

	// Joins the names with single spaces in the order SelectedItems gives them, which the expected
	// strings must follow.
	std::string SelectedNames() const
	{
		std::string names;
		for (vuk_sceneitem *item : SelectedItems())
			names += std::string(names.empty() ? "" : " ") +
				 vuk_source_get_name(vuk_sceneitem_get_source(item));
		return names;
	}

	size_t UndoCount() const { return window->undoStack.UndoCount(); }

	vuk_sceneitem *bottom = nullptr;
	vuk_sceneitem *top = nullptr;
	vuk_sceneitem *turned = nullptr;
	vuk_sceneitem *cropped = nullptr;
	vuk_sceneitem *locked = nullptr;
};

} // namespace

TEST_F(PreviewEditing, AClickSelectsOnlyTheTopmostUnlockedItemUnderTheMouse)
{
	struct ClickCase {
		float x, y;
		const char *selected;
	};
	// Several points test a boundary: (1100, 550) lies only in the box the turned item would fill
	// unturned, (1380, 150) only where the cropped item would reach uncropped, and (499, 399) just
	// inside the corner that bottom and top share.
	const ClickCase cases[] = {
		{150, 150, "bottom"},   {350, 250, "top"}, {50, 50, ""},    {950, 600, "turned"}, {1100, 550, ""},
		{1340, 150, "cropped"}, {1380, 150, ""},   {1550, 850, ""}, {499, 399, "top"},
	};
	for (const ClickCase &c : cases) {
		// Selecting bottom beforehand gives each click an earlier selection to replace.
		vuk_sceneitem_select(bottom, true);
		Click(c.x, c.y);
		EXPECT_EQ(SelectedNames(), c.selected) << c.x << ", " << c.y;
	}
}

TEST_F(PreviewEditing, AClickWhereASelectedItemCoversAnotherSelectsTheOneBeneath)
{
	Click(350, 250);
	ASSERT_EQ(SelectedNames(), "top");
	// The point lies in both items; with top already selected, the second click passes through to
	// bottom.
	Click(350, 250);
	EXPECT_EQ(SelectedNames(), "bottom");
}

TEST_F(PreviewEditing, ACtrlClickTogglesTheTopmostItemAndKeepsTheRest)
{
	Click(150, 150);
	Click(350, 250, Qt::ControlModifier);
	EXPECT_EQ(SelectedNames(), "bottom top");
	Click(350, 250, Qt::ControlModifier);
	EXPECT_EQ(SelectedNames(), "bottom");
}

TEST_F(PreviewEditing, AClickChangesTheSelectionWithoutAnUndoAction)
{
	Click(150, 150);
	Click(50, 50);
	EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(PreviewEditing, ABoxFromEmptyCanvasSelectsTheEnclosedItemsAtRelease)
{
	Press(50, 50);
	Move(150, 150);
	Move(250, 250);
	// During the drag the item is only listed as hovered; it becomes selected at the release.
	EXPECT_TRUE(VUKBasicPreviewTestAccess::SelectionBox(*Preview()));
	EXPECT_EQ(VUKBasicPreviewTestAccess::Hovered(*Preview()).size(), 1u);
	Release(250, 250);
	EXPECT_EQ(SelectedNames(), "bottom");
	EXPECT_FALSE(VUKBasicPreviewTestAccess::SelectionBox(*Preview()));
}

TEST_F(PreviewEditing, ABoxCrossingOnlyAnEdgeEnclosesTheItem)
{
	Drag(120, 50, 140, 90);
	EXPECT_EQ(SelectedNames(), "");
	// This box contains no corner of the item, only a stretch of its top edge at y 100. The box
	// before it stops short at y 90.
	Drag(120, 50, 140, 250);
	EXPECT_EQ(SelectedNames(), "bottom");
}

TEST_F(PreviewEditing, ModifiersOfABoxKeepToggleOrDeselectAgainstTheEarlierSelection)
{
	struct BoxCase {
		Qt::KeyboardModifiers modifiers;
		const char *selected;
	};
	const BoxCase cases[] = {
		{Qt::ShiftModifier, "bottom turned"},
		{Qt::ControlModifier, "turned"},
		{Qt::AltModifier, "turned"},
		{Qt::NoModifier, "bottom"},
	};
	for (const BoxCase &c : cases) {
		vuk_scene_enum_items(
			scene,
			[](vuk_scene *, vuk_sceneitem *item, void *) {
				vuk_sceneitem_select(item, false);
				return true;
			},
			nullptr);
		vuk_sceneitem_select(turned, true);
		// Toggling off and deselecting can only show on an item that is already selected.
		if (c.modifiers & (Qt::ControlModifier | Qt::AltModifier))
			vuk_sceneitem_select(bottom, true);
		Drag(50, 50, 250, 250, c.modifiers);
		EXPECT_EQ(SelectedNames(), c.selected) << int(c.modifiers);
	}
}

TEST_F(PreviewEditing, DraggingASelectedItemMovesItWithOneUndoAction)
{
	Click(150, 150);
	Drag(150, 150, 160, 170);
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 110.0f);
	EXPECT_FLOAT_EQ(ItemPos(bottom).y, 120.0f);
	EXPECT_FLOAT_EQ(ItemPos(top).x, 300.0f);
	ASSERT_EQ(UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().back().name.toStdString(), "Transform source(s) in 'Preview scene'");

	window->undoStack.undo();
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 100.0f);
	EXPECT_FLOAT_EQ(ItemPos(bottom).y, 100.0f);
}

TEST_F(PreviewEditing, DraggingAnUnselectedItemSelectsAndMovesIt)
{
	// The start lies over both items, but only the topmost is taken.
	Drag(350, 250, 370, 250);
	EXPECT_EQ(SelectedNames(), "top");
	EXPECT_FLOAT_EQ(ItemPos(top).x, 320.0f);
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 100.0f);
}

TEST_F(PreviewEditing, ADragBackToTheStartLeavesNoUndoAction)
{
	Click(150, 150);
	Press(150, 150);
	Move(180, 150);
	// The item ends where it began, so the states before and after are equal and nothing is
	// recorded.
	Move(150, 150);
	Release(150, 150);
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 100.0f);
	EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(PreviewEditing, MovingNearTheCanvasEdgeSnapsWithinTheDistanceInPreviewPixels)
{
	struct SnapCase {
		float scale;
		Qt::KeyboardModifiers modifiers;
		float x;
	};
	// The drag brings the left edge to 14 canvas pixels: within 10 preview pixels only at half size.
	const SnapCase cases[] = {
		{1.0f, Qt::NoModifier, 14.0f},
		{0.5f, Qt::NoModifier, 0.0f},
		{0.5f, Qt::ControlModifier, 14.0f},
	};
	for (const SnapCase &c : cases) {
		// Each case leaves the item where it landed, so the next must start from 100 again for 100
		// - 86 = 14 to hold.
		const vec2 start = Vec2(100, 100);
		vuk_sceneitem_set_pos(bottom, &start);
		vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
		// At half size ten preview pixels span 20 canvas pixels, enough to reach the edge from 14.
		Place(0, 0, c.scale);
		Drag(150, 150, 64, 150, c.modifiers);
		EXPECT_FLOAT_EQ(ItemPos(bottom).x, c.x) << c.scale;
	}
}

TEST_F(PreviewEditing, MovingNextToAnUnselectedItemSnapsToItsFacingEdge)
{
	Click(350, 250);
	// The top item's left edge comes to 504, 4 pixels right of the bottom item's right edge.
	Drag(350, 250, 554, 250);
	EXPECT_FLOAT_EQ(ItemPos(top).x, 500.0f);
}

TEST_F(PreviewEditing, TheRightHandleResizesKeepingTheAspectUnlessShiftIsHeld)
{
	struct ResizeCase {
		Qt::KeyboardModifiers modifiers;
		float scaleX, scaleY;
	};
	const ResizeCase cases[] = {{Qt::NoModifier, 1.5f, 1.5f}, {Qt::ShiftModifier, 1.5f, 1.0f}};
	for (const ResizeCase &c : cases) {
		// The scale left by the previous case would put the right handle somewhere other than
		// (500, 250).
		const vec2 one = Vec2(1, 1);
		vuk_sceneitem_set_scale(bottom, &one);
		vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
		// Taking the right edge from 500 to 700 widens 400 to 600, a factor of 1.5; without Shift
		// the height follows.
		Drag(500, 250, 700, 250, c.modifiers);
		EXPECT_NEAR(ItemScale(bottom).x, c.scaleX, 1e-4);
		EXPECT_NEAR(ItemScale(bottom).y, c.scaleY, 1e-4);
		EXPECT_NEAR(ItemPos(bottom).x, 100.0f, 1e-3);
		EXPECT_NEAR(ItemPos(bottom).y, 100.0f, 1e-3);
	}
}

TEST_F(PreviewEditing, AltOnAHandleCropsAndMovesALeftAlignedItemOnlyForItsLeftSide)
{
	vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
	Drag(500, 250, 450, 250, Qt::AltModifier);
	vuk_item_crop crop;
	vuk_sceneitem_get_crop(bottom, &crop);
	EXPECT_EQ(crop.right, 50);
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 100.0f);

	Drag(100, 250, 150, 250, Qt::AltModifier);
	vuk_sceneitem_get_crop(bottom, &crop);
	EXPECT_EQ(crop.left, 50);
	EXPECT_EQ(crop.right, 50);
	// The item moves by the 50 cropped from its left, so the remaining 300 pixels still end at x
	// 450.
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 150.0f);
	EXPECT_EQ(UndoCount(), 2u);
}

TEST_F(PreviewEditing, TheRotationHandleTurnsTheBoxAboutItsCentre)
{
	vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
	// The handle is 30 pixels above the top edge's middle; the box centre is (300, 250).
	Drag(300, 70, 450, 250);
	// The target is level with the centre and to its right, hence 90 degrees. The corner's offset
	// from the centre turns from (-200, -150) to (150, -200), which gives (450, 50).
	EXPECT_NEAR(vuk_sceneitem_get_rot(bottom), 90.0f, 1e-3);
	EXPECT_NEAR(ItemPos(bottom).x, 450.0f, 1e-2);
	EXPECT_NEAR(ItemPos(bottom).y, 50.0f, 1e-2);
}

TEST_F(PreviewEditing, ASmallTurnSnapsBackUnlessCtrlIsHeld)
{
	vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
	// The handle is 180 above the centre, so 11 sideways turns by atan(11 / 180), about 3.497
	// degrees, near enough to zero to snap. Having snapped back, the handle is at (300, 70) again
	// for the second drag.
	Drag(300, 70, 311, 70);
	EXPECT_FLOAT_EQ(vuk_sceneitem_get_rot(bottom), 0.0f);
	Drag(300, 70, 311, 70, Qt::ControlModifier);
	EXPECT_NEAR(vuk_sceneitem_get_rot(bottom), 3.49706f, 1e-3);
}

TEST_F(PreviewEditing, ALockedPreviewIgnoresTheMouse)
{
	Preview()->SetLocked(true);
	Click(150, 150);
	Drag(350, 250, 370, 250);
	EXPECT_EQ(SelectedNames(), "");
	EXPECT_FLOAT_EQ(ItemPos(top).x, 300.0f);
	EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(PreviewEditing, HoveringListsTheItemUnderTheMouseAndShowsTheHandleCursor)
{
	vuk_scene_enum_items(scene, SelectOneSceneItem, bottom);
	Move(150, 150);
	auto hovered = VUKBasicPreviewTestAccess::Hovered(*Preview());
	ASSERT_EQ(hovered.size(), 1u);
	EXPECT_EQ(hovered[0].Get(), bottom);
	Move(500, 250);
	EXPECT_EQ(Preview()->cursor().shape(), Qt::SizeHorCursor);
	Move(300, 70);
	// Leaving the handle and returning checks that its cursor comes back.
	Move(200, 200);
	Move(300, 70);
	EXPECT_EQ(Preview()->cursor().shape(), Qt::OpenHandCursor);
	QEvent leave(QEvent::Leave);
	QApplication::sendEvent(Preview(), &leave);
	EXPECT_TRUE(VUKBasicPreviewTestAccess::Hovered(*Preview()).empty());
}

TEST_F(PreviewEditing, SpaceEntersScrollModeOnlyWithFixedScaling)
{
	QTest::keyPress(Preview(), Qt::Key_Space);
	EXPECT_FALSE(VUKBasicPreviewTestAccess::ScrollMode(*Preview()));
	QTest::keyRelease(Preview(), Qt::Key_Space);

	Preview()->SetFixedScaling(true);
	QTest::keyPress(Preview(), Qt::Key_Space);
	EXPECT_TRUE(VUKBasicPreviewTestAccess::ScrollMode(*Preview()));
	EXPECT_EQ(Preview()->cursor().shape(), Qt::OpenHandCursor);
	Press(100, 100);
	Move(130, 80);
	Release(130, 80);
	// The offset takes the drag's own distance, 30 right and 20 up; the item under the start stays
	// put.
	EXPECT_FLOAT_EQ(Preview()->GetScrollOffset().x, 30.0f);
	EXPECT_FLOAT_EQ(Preview()->GetScrollOffset().y, -20.0f);
	EXPECT_FLOAT_EQ(ItemPos(bottom).x, 100.0f);
	QTest::keyRelease(Preview(), Qt::Key_Space);
	EXPECT_FALSE(VUKBasicPreviewTestAccess::ScrollMode(*Preview()));
}
