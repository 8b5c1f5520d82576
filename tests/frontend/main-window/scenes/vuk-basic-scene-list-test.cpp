// The main window's scene list: moving the current scene, the list's context menu and its mode switch.
#include "libvuk/vuk.h"
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills the window's list by hand with the scenes "Intro", "Talk" and "Outro", at rows 0 to 2. The
// tests then move the current row, call a slot or build the context menu, and read the result from
// the list, the menu, the scene's settings or the user config.
class SceneListOrder : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		core = std::make_unique<CoreSources>();
		window = std::make_unique<VUKBasic>();
		for (const char *name : {"Intro", "Talk", "Outro"}) {
			vuk_scene *scene = vuk_scene_create(name);
			auto *entry = new QListWidgetItem(QString::fromUtf8(name));
			// Each entry carries its scene under Qt::UserRole. The reference from vuk_scene_create
			// is kept apart in scenes and released in TearDown.
			entry->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scene)));
			window->Form()->scenes->addItem(entry);
			scenes.push_back(scene);
		}
	}
	void TearDown() override
	{
		// The entries hold scenes, so they are cleared first, while window and core are alive. The
		// fixture's own references go after the window and before the core.
		window->Form()->scenes->clear();
		window->currentScene = nullptr;
		window.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		core.reset();
		MainWindowTest::TearDown();
	}

	QStringList Order() const
	{
		QStringList names;
		for (int i = 0; i < window->Form()->scenes->count(); i++)
			names.append(window->Form()->scenes->item(i)->text());
		return names;
	}

	void Invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot; }

	std::unique_ptr<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	std::vector<vuk_scene *> scenes;
};

QStringList scene_list_menu_texts(QMenu &menu)
{
	// Separators become "-", so that a menu's whole layout can be compared as one list of strings.
	QStringList texts;
	for (QAction *action : menu.actions())
		texts.append(action->isSeparator() ? QString("-") : action->text());
	return texts;
}

} // namespace

TEST_F(SceneListOrder, TheOrderSlotsMoveTheCurrentSceneWithoutUndo)
{
	struct OrderCase {
		int current;
		const char *slot;
		QStringList order;
		int row;
	};
	// The first four cases move a scene: "Talk" at row 1 goes up to row 0, for example. The last
	// four start at the end they would move towards, so order and row must stay as they are.
	const OrderCase cases[] = {
		{1, "on_actionSceneUp_triggered", {"Talk", "Intro", "Outro"}, 0},
		{1, "on_actionSceneDown_triggered", {"Intro", "Outro", "Talk"}, 2},
		{2, "MoveSceneToTop", {"Outro", "Intro", "Talk"}, 0},
		{0, "MoveSceneToBottom", {"Talk", "Outro", "Intro"}, 2},
		{0, "on_actionSceneUp_triggered", {"Intro", "Talk", "Outro"}, 0},
		{2, "on_actionSceneDown_triggered", {"Intro", "Talk", "Outro"}, 2},
		{2, "MoveSceneToBottom", {"Intro", "Talk", "Outro"}, 2},
		{0, "MoveSceneToTop", {"Intro", "Talk", "Outro"}, 0},
	};
	SceneTree *list = window->Form()->scenes;
	for (const OrderCase &c : cases) {
		// Signals are blocked while the old entries go, so the window does not react to the
		// current row changing as the list empties.
		list->blockSignals(true);
		list->clear();
		list->blockSignals(false);
		for (int i = 0; i < 3; i++) {
			auto *entry = new QListWidgetItem(
				QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scenes[i]))));
			entry->setData(Qt::UserRole, QVariant::fromValue(VUKScene(scenes[i])));
			list->addItem(entry);
		}
		list->setCurrentRow(c.current);
		// Setting the row with signals on makes the window take that scene as current. It is noted
		// before the move and must be the same scene after it.
		vuk_scene *moved = window->currentScene.load();
		Invoke(c.slot);
		EXPECT_EQ(Order(), c.order) << c.slot << " from row " << c.current;
		EXPECT_EQ(list->currentRow(), c.row) << c.slot;
		EXPECT_EQ(window->currentScene.load(), moved) << "the moved scene stays current";
		EXPECT_TRUE(list->currentItem()->isSelected());
	}
	// The stack is checked once after all cases: none of the eight calls may have left an undo
	// action.
	EXPECT_EQ(window->undoStack.UndoCount(), 0u);
}

TEST_F(SceneListOrder, TheMenuOnEmptySpaceOffersOnlyAddingAndTheMode)
{
	QMenu menu;
	window->FillScenesContextMenu(menu, false);
	EXPECT_EQ(scene_list_menu_texts(menu), (QStringList{"Add Scene...", "-", "Grid Mode"}));

	window->Form()->scenes->SetGridMode(true);
	QMenu gridMenu;
	window->FillScenesContextMenu(gridMenu, false);
	// The last entry names the mode it would switch to, so a list in grid mode offers "List Mode".
	EXPECT_EQ(scene_list_menu_texts(gridMenu).last(), "List Mode");
}

TEST_F(SceneListOrder, TheMenuOnAnEntryListsTheSceneCommandsInOrder)
{
	window->Form()->scenes->setCurrentRow(1);
	QMenu menu;
	window->FillScenesContextMenu(menu, true);
	const QStringList texts = scene_list_menu_texts(menu);
	// Only the start and the end of the menu are compared by position. The commands between them
	// are looked for by text, wherever they stand.
	EXPECT_EQ(texts.mid(0, 5), (QStringList{"Add Scene...", "-", "Duplicate", "Copy Filters", "Paste Filters"}));
	EXPECT_TRUE(texts.contains("&Order"));
	EXPECT_TRUE(texts.contains("Scene Projector"));
	EXPECT_TRUE(texts.contains("Screenshot (Scene)"));
	EXPECT_TRUE(texts.contains("Filters"));
	EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"Show in Multiview", "-", "Grid Mode"}));

	const QList<QAction *> actions = menu.actions();
	// Counting the separator, "Copy Filters" is at index 3 and "Paste Filters" at 4. Both are
	// listed but disabled as long as there is nothing to copy or paste.
	EXPECT_FALSE(actions[3]->isEnabled()) << "the scene has no filters to copy";
	EXPECT_FALSE(actions[4]->isEnabled()) << "no filters were copied";
	QMenu *order = nullptr;
	for (QAction *action : actions)
		if (action->text() == "&Order")
			order = action->menu();
	ASSERT_NE(order, nullptr);
	EXPECT_EQ(scene_list_menu_texts(*order),
		  (QStringList{"Move &Up", "Move &Down", "-", "Move to &Top", "Move to &Bottom"}));
}

TEST_F(SceneListOrder, ShowInMultiviewDefaultsOnAndFlipsTheScenesPrivateSetting)
{
	window->Form()->scenes->setCurrentRow(1);
	QMenu menu;
	window->FillScenesContextMenu(menu, true);
	// The menu ends with this entry, a separator and the mode switch, so it is the third from the
	// end. The text check below guards that index.
	QAction *multiview = menu.actions()[menu.actions().size() - 3];
	ASSERT_EQ(multiview->text(), "Show in Multiview");
	EXPECT_TRUE(multiview->isCheckable());
	// Nothing has stored the setting for this scene yet, so a missing value has to count as on.
	EXPECT_TRUE(multiview->isChecked());

	multiview->trigger();
	VUKDataAutoRelease settings = vuk_source_get_private_settings(vuk_scene_get_source(scenes[1]));
	EXPECT_FALSE(vuk_data_get_bool(settings, "show_in_multiview"));
	// A second menu is filled from scratch, which shows that the check mark is read from the
	// stored setting and not kept in the first menu.
	QMenu again;
	window->FillScenesContextMenu(again, true);
	EXPECT_FALSE(again.actions()[again.actions().size() - 3]->isChecked());
}

TEST_F(SceneListOrder, TheModeSwitchFlipsTheListChecksItsActionAndStoresTheMode)
{
	Invoke("GridActionClicked");
	EXPECT_TRUE(window->Form()->scenes->IsGridMode());
	EXPECT_TRUE(window->Form()->actionSceneGridMode->isChecked());
	EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "BasicWindow", "gridMode"));

	// The same slot switches both ways, so a second call must undo the first in the list, in the
	// checked action and in the stored value.
	Invoke("GridActionClicked");
	EXPECT_FALSE(window->Form()->scenes->IsGridMode());
	EXPECT_TRUE(window->Form()->actionSceneListMode->isChecked());
	EXPECT_FALSE(config_get_bool(app->GetUserConfig(), "BasicWindow", "gridMode"));
}
