// A scene's own transition chosen from the scene list's menu, and the show and hide transitions of
// scene items: choosing, the duration, copy and paste between items, and their undo.
#include "transitions-fixture.hpp"

#include "dialogs/vuk-basic-properties.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSpinBox>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test starts with the empty scene "Stage" on air. Items are added to it with AddItem, chosen
// with SelectRows, and then changed through a freshly built ShowMenu, which acts on the selected
// rows.
class SceneTransitions : public TransitionsTest {
      protected:
	void SetUp() override
	{
		TransitionsTest::SetUp();
		scene = AddScene("Stage");
		window->SetCurrentScene(VUKSource(scene), true);
	}
	void TearDown() override
	{
		// The rows stand for items of the scene, so the model is emptied while the window and the
		// scene still exist, before the base class takes them down.
		window->Form()->sources->GetModel()->Clear();
		TransitionsTest::TearDown();
	}
	std::string SceneSetting(const char *name)
	{
		// The returned string is built before the settings reference is released at the end of the
		// scope, so the caller's text does not depend on the settings object.
		VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
		return vuk_data_get_string(settings, name);
	}
	vuk_sceneitem *AddItem(const char *name)
	{
		// The local reference to the source ends with this function; the item in the scene is what
		// the caller goes on using.
		VUKSourceAutoRelease color = vuk_source_create("color_source", name, nullptr, nullptr);
		vuk_sceneitem *item = vuk_scene_add(vuk_scene_from_source(scene), color);
		// The model is told to read the scene again. Without a row for the new item, RowOf in
		// SelectRows would have nothing to find.
		window->Form()->sources->GetModel()->SceneChanged();
		return item;
	}
	// Makes the first item current and then adds the others to the selection. The list must not be
	// empty, as front() is read without a check. Rows selected earlier are not explicitly cleared
	// here, so a test that changes its targets calls clearSelection first.
	void SelectRows(const std::vector<vuk_sceneitem *> &items)
	{
		SourceTree *sources = window->Form()->sources;
		SourceTreeModel *model = sources->GetModel();
		sources->setCurrentIndex(model->index(model->RowOf(items.front())));
		for (vuk_sceneitem *item : items)
			sources->selectionModel()->select(model->index(model->RowOf(item)),
							  QItemSelectionModel::Select);
	}
	std::unique_ptr<QMenu> ShowMenu()
	{
		// Passing true asks for the show transition's menu rather than the hide one. The caller
		// owns the menu, so it is wrapped at once and deleted with the pointer.
		return std::unique_ptr<QMenu>(window->CreateVisibilityTransitionMenu(true));
	}

	// Not owned: set in SetUp and used as long as the window keeps the scene.
	vuk_source *scene = nullptr;
};

} // namespace

TEST_F(SceneTransitions, ThePerSceneMenuWritesTheChosenNameAndDuration)
{
	std::unique_ptr<QMenu> menu(window->CreatePerSceneTransitionMenu());
	EXPECT_EQ(menu->title(), "Transition Override");
	ASSERT_NE(MenuEntry(*menu, "None"), nullptr);
	EXPECT_TRUE(MenuEntry(*menu, "None")->isChecked()) << "no override yet";
	EXPECT_FALSE(MenuEntry(*menu, "Cut")->isChecked());
	// With no override stored the box starts at 300.
	EXPECT_EQ(MenuDurationBox(*menu)->value(), 300);

	MenuEntry(*menu, "Cut")->trigger();
	EXPECT_EQ(SceneSetting("transition"), "Cut");
	// The box writes its value as it changes; no menu entry has to be triggered for the duration
	// to reach the scene's settings.
	MenuDurationBox(*menu)->setValue(1200);
	VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
	EXPECT_EQ(vuk_data_get_int(settings, "transition_duration"), 1200);

	// The check marks are tested on a second menu, as that one can know the choice only by reading
	// it back from the scene's private settings.
	std::unique_ptr<QMenu> again(window->CreatePerSceneTransitionMenu());
	EXPECT_TRUE(MenuEntry(*again, "Cut")->isChecked());
	EXPECT_FALSE(MenuEntry(*again, "None")->isChecked());
	EXPECT_EQ(MenuDurationBox(*again)->value(), 1200);
	MenuEntry(*again, "None")->trigger();
	// "None" is stored as an empty name, which the override lookup treats as no override.
	EXPECT_EQ(SceneSetting("transition"), "");
}

TEST_F(SceneTransitions, AnOverrideOfAnotherNameChecksNothing)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(scene);
	vuk_data_set_string(settings, "transition", "Renamed Away");
	std::unique_ptr<QMenu> menu(window->CreatePerSceneTransitionMenu());
	// The loop includes "None": a stored name that matches no transition must not look like a
	// scene without an override.
	for (QAction *action : menu->actions())
		EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
}

TEST_F(SceneTransitions, ChoosingAShowTransitionCreatesItWithTheWindowsDuration)
{
	vuk_sceneitem *item = AddItem("Colour");
	SelectRows({item});
	// Set before the menu is built, so the box can pick up 800 from the window while the item has
	// no duration of its own.
	window->SetTransitionDuration(800);

	std::unique_ptr<QMenu> menu = ShowMenu();
	EXPECT_EQ(menu->title(), "Show Transition");
	EXPECT_TRUE(MenuEntry(*menu, "None")->isChecked());
	EXPECT_EQ(MenuDurationBox(*menu)->value(), 800) << "an unset duration shows the window's";
	EXPECT_FALSE(MenuEntry(*menu, "Copy")->isEnabled());
	EXPECT_EQ(MenuEntry(*menu, "Properties"), nullptr);

	MenuEntry(*menu, "Fade")->trigger();
	vuk_source *show = vuk_sceneitem_get_transition(item, true);
	ASSERT_NE(show, nullptr);
	EXPECT_STREQ(vuk_source_get_id(show), "fade_transition");
	// The name is made from the item's source name and the kind of transition, here "Colour" and
	// "Show Transition".
	EXPECT_STREQ(vuk_source_get_name(show), "Colour Show Transition");
	EXPECT_EQ(vuk_sceneitem_get_transition_duration(item, true), 800u);
	EXPECT_EQ(int(window->undoStack.UndoCount()), 1);

	std::unique_ptr<QMenu> again = ShowMenu();
	EXPECT_TRUE(MenuEntry(*again, "Fade")->isChecked());
	// Triggering the type that is already checked must be harmless. The pointer comparison shows
	// that the transition was not created again, which would have lost its settings.
	MenuEntry(*again, "Fade")->trigger();
	EXPECT_EQ(vuk_sceneitem_get_transition(item, true), show) << "the same type keeps the transition";
	EXPECT_EQ(int(window->undoStack.UndoCount()), 1) << "an unchanged state adds no undo action";

	window->undoStack.undo();
	EXPECT_EQ(vuk_sceneitem_get_transition(item, true), nullptr);
	window->undoStack.redo();
	ASSERT_NE(vuk_sceneitem_get_transition(item, true), nullptr);
	// After the redo the type is compared, not the pointer, since the undo took the first
	// transition off the item and the redo may bring a new object.
	EXPECT_STREQ(vuk_source_get_id(vuk_sceneitem_get_transition(item, true)), "fade_transition");
}

TEST_F(SceneTransitions, AConfigurableTypeOpensItsPropertiesAndOffersThemAfter)
{
	vuk_sceneitem *item = AddItem("Colour");
	SelectRows({item});
	// The temporary menu lives until the end of the full statement, so the entry is still valid
	// while its action runs. The next menu is built anew and reflects the changed item.
	MenuEntry(*ShowMenu(), "Wipe")->trigger();
	ASSERT_TRUE(window->properties);
	std::unique_ptr<QMenu> menu = ShowMenu();
	EXPECT_NE(MenuEntry(*menu, "Properties"), nullptr);
	window->properties->close();
}

TEST_F(SceneTransitions, PastingIntoSelectedItemsCopiesOnePerItemWithItsUndo)
{
	vuk_sceneitem *source = AddItem("Source");
	vuk_sceneitem *second = AddItem("Second");
	vuk_sceneitem *third = AddItem("Third");
	SelectRows({source});
	MenuEntry(*ShowMenu(), "Fade")->trigger();
	// Written straight to the item because the menu would have given it the window's duration. The
	// paste must carry 0 over as it is.
	vuk_sceneitem_set_transition_duration(source, true, 0);
	MenuEntry(*ShowMenu(), "Copy")->trigger();
	// Counted after the choice and the copy, so the difference below belongs to the paste alone.
	const int before = int(window->undoStack.UndoCount());

	// Takes "Source" out of the selection, otherwise the paste would also apply to the item it was
	// copied from.
	window->Form()->sources->clearSelection();
	SelectRows({second, third});
	std::unique_ptr<QMenu> menu = ShowMenu();
	ASSERT_TRUE(MenuEntry(*menu, "Paste")->isEnabled());
	MenuEntry(*menu, "Paste")->trigger();
	EXPECT_EQ(int(window->undoStack.UndoCount()), before + 2) << "one action per item";
	for (vuk_sceneitem *target : {second, third}) {
		vuk_source *pasted = vuk_sceneitem_get_transition(target, true);
		ASSERT_NE(pasted, nullptr);
		EXPECT_NE(pasted, vuk_sceneitem_get_transition(source, true)) << "a copy, not the same transition";
		EXPECT_EQ(vuk_sceneitem_get_transition_duration(target, true), 0u);
	}
	EXPECT_EQ(MenuDurationBox(*ShowMenu())->value(), window->transitionDuration)
		<< "a pasted duration of 0 shows the window's";
}

TEST_F(SceneTransitions, ThePropertiesSlotsOpenTheItemsTransitions)
{
	vuk_sceneitem *item = AddItem("Colour");
	SelectRows({item});
	// The slot is called by name and, as window and test share a thread, runs before the call
	// returns. Its effect can be checked at once.
	QMetaObject::invokeMethod(window.get(), "HideTransitionProperties");
	EXPECT_FALSE(window->properties) << "no hide transition, no window";
	VUKSourceAutoRelease wipe = vuk_source_create_private("test_wipe", "Hide", nullptr);
	// The false selects the hide side, matching the slot under test. With a transition now set,
	// the same call that did nothing above opens a window.
	vuk_sceneitem_set_transition(item, false, wipe);
	QMetaObject::invokeMethod(window.get(), "HideTransitionProperties");
	ASSERT_TRUE(window->properties);
	window->properties->close();
}
