// The main window's scene list: moving the current entry, the list's context menu and its switch
// between list and grid mode.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QMenu>

namespace {

// The default is set before reading, so a scene that never had the setting counts as shown.
bool SceneShownInMultiview(vuk_source *source)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	vuk_data_set_default_bool(settings, "show_in_multiview", true);
	return vuk_data_get_bool(settings, "show_in_multiview");
}

// The open multiview windows are refreshed at once, as they do not follow the setting by
// themselves.
void ShowSceneInMultiview(vuk_source *source, bool show)
{
	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	vuk_data_set_bool(settings, "show_in_multiview", show);
	VUKProjector::UpdateMultiviewProjectors();
}

} // namespace

// Only the list and the current scene change: the core keeps no order of scenes.
void VUKBasic::ChangeSceneIndex(bool relative, int offset, int invalidIndex)
{
	// invalidIndex is the row from which the move would lead nowhere. With 5 scenes, moving down
	// passes 4: row 4 stays put, while row 2 goes to 3.
	const int row = ui->scenes->currentRow();
	if (row == -1 || row == invalidIndex)
		return;
	// Taking the entry out changes the current row, and on_scenes_currentItemChanged would then
	// switch to a neighbouring scene in the middle of the move.
	ui->scenes->blockSignals(true);
	QListWidgetItem *item = ui->scenes->takeItem(row);
	// The target counts rows with the entry already taken out. Of 5 rows, 4 are left, so inserting
	// at 4 puts the entry at the end.
	const int target = relative ? row + offset : offset;
	ui->scenes->insertItem(target, item);
	ui->scenes->setCurrentRow(target);
	item->setSelected(true);
	VUKSceneAutoRelease scene = GetSceneFromListItem(item);
	// The slot that normally sets this was blocked, so it is set by hand from the moved entry.
	currentScene = scene.Get();
	ui->scenes->blockSignals(false);
	VUKProjector::UpdateMultiviewProjectors();
}

void VUKBasic::on_actionSceneDown_triggered()
{
	ChangeSceneIndex(true, 1, ui->scenes->count() - 1);
}

// The offset is a fixed row here, not a distance, and the same last row serves as the one that
// needs no move.
void VUKBasic::MoveSceneToBottom()
{
	ChangeSceneIndex(false, ui->scenes->count() - 1, ui->scenes->count() - 1);
}

// Switches to the mode the list is not in, ticks the matching action and keeps the choice in the
// user's configuration.
void VUKBasic::GridActionClicked()
{
	const bool grid = !ui->scenes->IsGridMode();
	ui->scenes->SetGridMode(grid);
	(grid ? ui->actionSceneGridMode : ui->actionSceneListMode)->setChecked(true);
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "gridMode", grid);
}

void VUKBasic::OpenSceneFilters()
{
	if (vuk_scene *scene = currentScene.load())
		OpenFilters(VUKSource(vuk_scene_get_source(scene)));
}

void VUKBasic::on_scenes_customContextMenuRequested(const QPoint &pos)
{
	// The menu lives only for this call: exec returns once it is closed, and its actions and
	// submenus go with it. The clicked position only decides whether the entries for a scene are
	// offered.
	QMenu popup(this);
	FillScenesContextMenu(popup, ui->scenes->itemAt(pos) != nullptr);
	popup.exec(QCursor::pos());
}

// A click on empty space gives just the entry to add a scene and the mode switch; the rest acts on
// the current scene.
void VUKBasic::FillScenesContextMenu(QMenu &popup, bool onEntry)
{
	popup.addAction(LocaleString("AddScene") + "...", this, &VUKBasic::on_actionAddScene_triggered);
	if (onEntry) {
		vuk_source *sceneSource = vuk_scene_get_source(currentScene.load());
		popup.addSeparator();
		popup.addAction(LocaleString("Duplicate"), this, &VUKBasic::DuplicateSelectedScene);
		QAction *copyFilters = popup.addAction(LocaleString("Copy.Filters"), this, &VUKBasic::SceneCopyFilters);
		QAction *pasteFilters =
			popup.addAction(LocaleString("Paste.Filters"), this, &VUKBasic::ScenePasteFilters);
		// The copied source is held weakly, so pasting is offered only while it still exists.
		VUKSourceAutoRelease copiedFrom = vuk_weak_source_get_source(copyFiltersSource);
		pasteFilters->setEnabled(copiedFrom.Get() != nullptr);
		copyFilters->setEnabled(sceneSource && vuk_source_filter_count(sceneSource) > 0);
		popup.addSeparator();
		if (renameScene)
			popup.addAction(renameScene);
		popup.addAction(ui->actionRemoveScene);
		popup.addSeparator();

		QMenu *order = popup.addMenu(LocaleString("Basic.MainMenu.Edit.Order"));
		order->addAction(LocaleString("Basic.MainMenu.Edit.Order.MoveUp"), this,
				 &VUKBasic::on_actionSceneUp_triggered);
		order->addAction(LocaleString("Basic.MainMenu.Edit.Order.MoveDown"), this,
				 &VUKBasic::on_actionSceneDown_triggered);
		order->addSeparator();
		order->addAction(LocaleString("Basic.MainMenu.Edit.Order.MoveToTop"), this, &VUKBasic::MoveSceneToTop);
		order->addAction(LocaleString("Basic.MainMenu.Edit.Order.MoveToBottom"), this,
				 &VUKBasic::MoveSceneToBottom);
		popup.addSeparator();
		QMenu *perSceneTransition = CreatePerSceneTransitionMenu();
		// The popup becomes the owner, so this submenu is destroyed along with it. The window
		// flags are passed again because setParent would otherwise clear them and turn the menu
		// into an ordinary child widget.
		perSceneTransition->setParent(&popup, perSceneTransition->windowFlags());
		popup.addMenu(perSceneTransition);
		popup.addSeparator();

		QMenu *projector = popup.addMenu(LocaleString("Projector.Open.Scene"));
		FillProjectorMonitorMenu(projector, this, &VUKBasic::OpenSceneProjector);
		projector->addSeparator();
		projector->addAction(LocaleString("Projector.Window"), this, &VUKBasic::OpenSceneWindow);
		popup.addSeparator();
		popup.addAction(LocaleString("Screenshot.Scene"), this, &VUKBasic::ScreenshotScene);
		popup.addSeparator();
		popup.addAction(LocaleString("Filters"), this, &VUKBasic::OpenSceneFilters);
		popup.addSeparator();

		QAction *multiview = popup.addAction(LocaleString("ShowInMultiview"));
		multiview->setCheckable(true);
		multiview->setChecked(sceneSource && SceneShownInMultiview(sceneSource));
		multiview->setEnabled(sceneSource != nullptr);
		// The lambda holds its own reference to the scene's source, so it acts on the scene the
		// menu was built for. The triggered signal delivers the new state of the tick.
		connect(multiview, &QAction::triggered, this,
			[source = VUKSource(sceneSource)](bool show) { ShowSceneInMultiview(source, show); });
	}
	popup.addSeparator();
	// The text names the mode the click leads to, not the present one.
	popup.addAction(LocaleString(ui->scenes->IsGridMode() ? "Basic.Main.ListMode" : "Basic.Main.GridMode"), this,
			&VUKBasic::GridActionClicked);
}
