// The main window's slots of the scene and source lists, the preview's menu, studio mode and the
// projector windows: each binds a list action or a selection change to the scene, source and
// preview code behind it.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "ui_VUKBasic.h"

#include <QCursor>
#include <QGuiApplication>
#include <QItemSelectionModel>

namespace {

// The four movements of the selected scene items, as the scene code numbers them.
enum SceneItemMovement { MoveItemUp = 0, MoveItemDown = 1, MoveItemToTop = 2, MoveItemToBottom = 3 };

} // namespace

int VUKBasic::GetTopSelectedSourceItem() const
{
	const QModelIndexList selected = ui->sources->selectionModel()->selectedIndexes();
	return selected.isEmpty() ? -1 : selected.first().row();
}

void VUKBasic::on_preview_customContextMenuRequested()
{
	CreateSourcePopupMenu(GetTopSelectedSourceItem(), true);
}

void VUKBasic::on_sources_customContextMenuRequested(const QPoint &pos)
{
	if (ui->scenes->count())
		CreateSourcePopupMenu(ui->sources->indexAt(pos).row(), false);
}

void VUKBasic::on_sourcePropertiesButton_clicked()
{
	on_actionSourceProperties_triggered();
}

void VUKBasic::on_sourceFiltersButton_clicked()
{
	OpenFilters();
}

void VUKBasic::on_sourceInteractButton_clicked()
{
	on_actionInteract_triggered();
}

void VUKBasic::on_actionAddSource_triggered()
{
	AddSourcePopupMenu(QCursor::pos());
}

void VUKBasic::on_actionEditTransform_triggered()
{
	if (const VUKSceneItem item = GetCurrentSceneItem())
		CreateEditTransformWindow(item);
}

// The list's tool bar buttons and the Edit menu's order entries move the same way.
void VUKBasic::on_actionSourceUp_triggered()
{
	on_actionMoveUp_triggered();
}

void VUKBasic::on_actionSourceDown_triggered()
{
	on_actionMoveDown_triggered();
}

void VUKBasic::on_actionMoveUp_triggered()
{
	MoveSceneItem(MoveItemUp, LocaleString("Undo.MoveUp"));
}

void VUKBasic::on_actionMoveDown_triggered()
{
	MoveSceneItem(MoveItemDown, LocaleString("Undo.MoveDown"));
}

void VUKBasic::on_actionMoveToTop_triggered()
{
	MoveSceneItem(MoveItemToTop, LocaleString("Undo.MoveToTop"));
}

void VUKBasic::on_actionMoveToBottom_triggered()
{
	MoveSceneItem(MoveItemToBottom, LocaleString("Undo.MoveToBottom"));
}

void VUKBasic::on_actionSceneFilters_triggered()
{
	OpenSceneFilters();
}

void VUKBasic::on_scenes_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
	VUKSource source;
	bool removed = false;
	if (current) {
		VUKSceneAutoRelease scene(GetSceneFromListItem(current));
		source = vuk_scene_get_source(scene);
		vuk_scene *previous = currentScene.exchange(scene);
		removed = previous && vuk_source_removed(vuk_scene_get_source(previous));
	} else {
		currentScene = nullptr;
	}
	// A removed scene cannot be switched away from by the usual comparison.
	SetCurrentScene(source, removed);
	if (vcamEnabled && vcamConfig.type == VCamOutputKind::Preview && outputHandler)
		outputHandler->UpdateVirtualCamOutputSource();
	OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
	UpdateContextBar();
}

void VUKBasic::on_actionRemoveScene_triggered()
{
	RemoveSelectedScene();
}

void VUKBasic::on_actionSceneUp_triggered()
{
	ChangeSceneIndex(true, -1, 0);
}

void VUKBasic::MoveSceneToTop()
{
	ChangeSceneIndex(false, 0, 0);
}

void VUKBasic::EnablePreviewProgram()
{
	SetPreviewProgramMode(true);
}

void VUKBasic::DisablePreviewProgram()
{
	SetPreviewProgramMode(false);
}

void VUKBasic::TransitionStarted()
{
	EnableTransitionWidgets(false);
}

void VUKBasic::OpenPreviewWindow()
{
	OpenProjector(nullptr, -1, ProjectorType::Preview);
}

void VUKBasic::OpenStudioProgramWindow()
{
	OpenProjector(nullptr, -1, ProjectorType::StudioProgram);
}

void VUKBasic::openMultiviewWindow()
{
	OpenProjector(nullptr, -1, ProjectorType::Multiview);
}
