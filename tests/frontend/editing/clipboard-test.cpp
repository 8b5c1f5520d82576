// The main window's clipboard of sources and of a transform: copying, pasting as references and as
// duplicates, pasting a transform, and undoing each paste.
#include "editing-fixture.hpp"

#include "ui_VUKBasic.h"

#include <gtest/gtest.h>

namespace {

class Clipboard : public EditingTest {
      protected:
	vuk_sceneitem *Find(vuk_scene *target, const char *name) const { return vuk_scene_find_source(target, name); }

	// An item with a look of its own: placement, crop, blending, filter, visibility and colour.
	vuk_sceneitem *StyledBox(const char *name, float x, bool visible)
	{
		vuk_sceneitem *item = AddBox(scene, name, x, 20);
		// Four different numbers, in the order left, top, right, bottom, so that swapped sides
		// would be noticed.
		const vuk_item_crop crop = {1, 2, 3, 4};
		vuk_sceneitem_set_crop(item, &crop);
		vuk_sceneitem_set_blending_mode(item, VUK_BLEND_SCREEN);
		vuk_sceneitem_set_blending_method(item, VUK_BLEND_METHOD_SRGB_OFF);
		vuk_sceneitem_set_scale_filter(item, VUK_SCALE_AREA);
		vuk_sceneitem_set_visible(item, visible);
		vuk_sceneitem_set_transition_duration(item, true, 450);
		// The settings come with a reference of their own, which the wrapper drops at the end of
		// the scope.
		VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(item);
		vuk_data_set_int(settings, "color-preset", 4);
		return item;
	}
};

} // namespace

// With nothing selected, the copy leaves no entry behind, and the paste action stays disabled
// because it would have nothing to insert.
TEST_F(Clipboard, CopyingWithNoSelectedRowLeavesItEmpty)
{
	AddBox(scene, "Unselected", 0, 0);
	SelectItems({});
	Trigger("actionCopySource");
	EXPECT_TRUE(window->clipboard.empty());
	EXPECT_FALSE(window->Form()->actionPasteRef->isEnabled());
}

// Pastes into a second scene, which is empty, so each item found there comes from the clipboard.
// Adding the entries from last to first keeps the stacking: First, copied at the top of the list,
// ends up topmost again.
TEST_F(Clipboard, PastedReferencesLandOnTopWithTheFirstCopiedTopmostAndTheirLook)
{
	vuk_sceneitem *first = StyledBox("First", 10, false);
	vuk_sceneitem *second = StyledBox("Second", 20, true);
	vuk_sceneitem *third = StyledBox("Third", 30, true);
	SelectItems({first, second, third});
	Trigger("actionCopySource");
	ASSERT_EQ(window->clipboard.size(), 3u);
	EXPECT_TRUE(window->Form()->actionPasteRef->isEnabled());

	vuk_scene *target = AddScene("Target");
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(target)), true);
	ASSERT_EQ(window->currentScene.load(), target);
	Trigger("actionPasteRef");

	const std::vector<std::string> names = ItemNames(target);
	ASSERT_EQ(names.size(), 3u);
	// Bottom first: the clipboard's first entry was added last.
	EXPECT_EQ(names, (std::vector<std::string>{"Third", "Second", "First"}));
	// First is the hidden one of the three. Together with the visible Second it shows that
	// visibility is taken over for each item and not set to one value for all.
	vuk_sceneitem *pasted = Find(target, "First");
	EXPECT_EQ(vuk_sceneitem_get_source(pasted), vuk_sceneitem_get_source(first)) << "a reference shares its source";
	vuk_item_transform_info info = {};
	vuk_sceneitem_get_info2(pasted, &info);
	EXPECT_FLOAT_EQ(info.pos.x, 10);
	EXPECT_FLOAT_EQ(info.pos.y, 20);
	vuk_item_crop crop = {};
	vuk_sceneitem_get_crop(pasted, &crop);
	EXPECT_EQ(crop.left, 1);
	EXPECT_EQ(crop.bottom, 4);
	EXPECT_EQ(vuk_sceneitem_get_blending_mode(pasted), VUK_BLEND_SCREEN);
	EXPECT_EQ(vuk_sceneitem_get_blending_method(pasted), VUK_BLEND_METHOD_SRGB_OFF);
	EXPECT_EQ(vuk_sceneitem_get_scale_filter(pasted), VUK_SCALE_AREA);
	EXPECT_FALSE(vuk_sceneitem_visible(pasted));
	EXPECT_TRUE(vuk_sceneitem_visible(Find(target, "Second")));
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(pasted, true), 450u);
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(pasted);
	EXPECT_EQ(vuk_data_get_int(settings, "color-preset"), 4);

	ASSERT_EQ(window->undoStack.UndoCount(), 1u) << "the adds record no steps of their own";
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Paste source reference in 'Target'");
	// A single undo must remove all three items, since the whole paste is one step.
	window->undoStack.undo();
	EXPECT_TRUE(ItemNames(target).empty());
}

// A duplicate gets a source of its own, and so needs a name that no other source bears.
TEST_F(Clipboard, DuplicatesAreNewSourcesWithTheNextFreeNumber)
{
	vuk_sceneitem *camera = AddBox(scene, "Camera", 0, 0);
	// This source takes the name without being in the scene. The search must therefore look at all
	// sources, pass over Camera 2 and settle on Camera 3.
	AddSource("Camera 2");
	SelectItems({camera});
	Trigger("actionCopySource");
	Trigger("actionPasteDup");

	const std::vector<std::string> names = ItemNames(scene);
	EXPECT_EQ(names, (std::vector<std::string>{"Camera", "Camera 3"}));
	EXPECT_NE(vuk_sceneitem_get_source(Find(scene, "Camera 3")), vuk_sceneitem_get_source(camera));
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Paste source(s) in 'Stage'");
	window->undoStack.undo();
	EXPECT_EQ(ItemNames(scene), (std::vector<std::string>{"Camera"}));
}

// A group may stand in a scene only once, so a reference to it is refused there, while a duplicate
// is a new group, named Band 2, and goes in.
TEST_F(Clipboard, AGroupAlreadyInTheSceneIsNotPastedAsAReferenceButIsDuplicated)
{
	vuk_sceneitem *member = AddBox(scene, "Member", 0, 0);
	vuk_sceneitem *members[] = {member};
	vuk_sceneitem *group = vuk_scene_insert_group(scene, "Band", members, 1);
	ASSERT_NE(group, nullptr);
	SelectItems({group});
	Trigger("actionCopySource");
	ASSERT_EQ(window->clipboard.size(), 1u);

	Trigger("actionPasteRef");
	EXPECT_EQ(ItemNames(scene), (std::vector<std::string>{"Band"}));
	EXPECT_EQ(window->undoStack.UndoCount(), 1u) << "the paste still counts as one step";
	Trigger("actionPasteDup");
	EXPECT_EQ(ItemNames(scene), (std::vector<std::string>{"Band", "Band 2"}));
}

// The entry is dropped at paste time and not at copy time: both are on the clipboard first, then
// one source is removed and released, and the paste goes on with the other.
TEST_F(Clipboard, AnEntryWhoseSourceIsGoneIsSkippedAndTheStepStillUndoes)
{
	vuk_sceneitem *kept = AddBox(scene, "Kept", 0, 0);
	vuk_source *doomed = vuk_source_create("editing_box", "Doomed", nullptr, nullptr);
	vuk_sceneitem *lost = vuk_scene_add(scene, doomed);
	SelectItems({kept, lost});
	Trigger("actionCopySource");
	ASSERT_EQ(window->clipboard.size(), 2u);
	vuk_source_remove(doomed);
	// Gives up the test's own reference, so that it does not keep the removed source alive for the
	// paste to find.
	vuk_source_release(doomed);
	vuk_scene *target = AddScene("Target");
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(target)), true);

	Trigger("actionPasteRef");
	EXPECT_EQ(ItemNames(target), (std::vector<std::string>{"Kept"}));
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	// The step covers only what was really added, so undoing it must not stumble over the entry
	// that was skipped.
	window->undoStack.undo();
	EXPECT_TRUE(ItemNames(target).empty());
}

// The two untouched items are left alone for different reasons: one is selected but locked, the
// other is free but not selected.
TEST_F(Clipboard, PastingATransformLeavesLockedAndUnselectedItemsAndUndoes)
{
	vuk_sceneitem *source = AddBox(scene, "Model", 123, 45);
	vuk_sceneitem_set_rot(source, 90);
	const vuk_item_crop crop = {5, 6, 7, 8};
	vuk_sceneitem_set_crop(source, &crop);
	vuk_sceneitem *selected = AddBox(scene, "Selected", 0, 0);
	vuk_sceneitem *locked = AddBox(scene, "Locked", 0, 0);
	vuk_sceneitem_set_locked(locked, true);
	vuk_sceneitem *unselected = AddBox(scene, "Unselected", 0, 0);
	SelectItems({source});
	Trigger("actionCopyTransform");
	ASSERT_TRUE(window->hasCopiedTransform);

	// The selection changes between copy and paste, so the pasted values must come from what was
	// copied and not from the items now selected.
	SelectItems({selected, locked});
	Trigger("actionPasteTransform");
	vuk_item_transform_info info = {};
	vuk_sceneitem_get_info2(selected, &info);
	EXPECT_FLOAT_EQ(info.pos.x, 123);
	EXPECT_FLOAT_EQ(info.rot, 90);
	vuk_item_crop pastedCrop = {};
	vuk_sceneitem_get_crop(selected, &pastedCrop);
	// The copied crop was 5, 6, 7, 8, so 7 on the right side shows that the crop travels with
	// position and rotation.
	EXPECT_EQ(pastedCrop.right, 7);
	for (vuk_sceneitem *untouched : {locked, unselected}) {
		vuk_sceneitem_get_info2(untouched, &info);
		EXPECT_FLOAT_EQ(info.pos.x, 0);
		EXPECT_FLOAT_EQ(info.rot, 0);
	}
	ASSERT_EQ(window->undoStack.UndoCount(), 1u);
	EXPECT_EQ(window->undoStack.UndoItems().front().name, "Paste transform in 'Stage'");

	window->undoStack.undo();
	vuk_sceneitem_get_info2(selected, &info);
	EXPECT_FLOAT_EQ(info.pos.x, 0);
	EXPECT_FLOAT_EQ(info.rot, 0);
	// The crop is stored apart from the transform info, so its return to 0 is checked separately.
	vuk_sceneitem_get_crop(selected, &pastedCrop);
	EXPECT_EQ(pastedCrop.right, 0);
}
