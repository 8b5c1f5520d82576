// The scene list's helpers around sources: the removal question, renames reaching the list and the
// virtual camera's choice, and the sources list rebuilt when a scene asks.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/studio/vuk-projector.hpp"

#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QListWidgetItem>

// Keeps a removal from going ahead without consent and keeps names in step after a rename.
// RemoveSelectedScene asks here before it records or removes anything. A new name is carried to
// list entries and to the virtual camera's settings, which refer to sources by name, and the
// project is saved afterwards. A refresh request rebuilds the sources view for the current scene
// alone.
bool VUKBasic::QueryRemoveSource(vuk_source *source)
{
	if (vuk_source_get_type(source) == VUK_SOURCE_TYPE_SCENE && !vuk_source_is_group(source) &&
	    ui->scenes->count() == 1) {
		VUKMessageBox::information(this, LocaleString("FinalScene.Title"), LocaleString("FinalScene.Text"));
		return false;
	}
	MessageBoxRequest request;
	request.parent = this;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("ConfirmRemove.Title");
	// Only the Yes button gives true; any other result of the dialog leaves the source in place.
	request.text = LocaleString("ConfirmRemove.Text").arg(QString::fromUtf8(vuk_source_get_name(source)));
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Yes;
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

void VUKBasic::RenameSources(const VUKSource &source, const QString &newName, const QString &prevName)
{
	// An entry that already shows the new text no longer matches and is left alone.
	for (int row = 0; row < ui->scenes->count(); row++) {
		QListWidgetItem *entry = ui->scenes->item(row);
		if (entry->text() == prevName)
			entry->setText(newName);
	}
	const std::string previous = prevName.toStdString();
	// The kind is checked with the name, so a stored scene name is not changed while the camera
	// shows a single source.
	if (vcamConfig.type == VCamOutputKind::Source && vcamConfig.source == previous)
		vcamConfig.source = newName.toStdString();
	else if (vcamConfig.type == VCamOutputKind::Scene && vcamConfig.scene == previous)
		vcamConfig.scene = newName.toStdString();

	SaveProject();
	if (vuk_scene_from_source(source))
		VUKProjector::UpdateMultiviewProjectors();
	UpdateContextBar();
	UpdatePreviewProgramIndicators();
}

void VUKBasic::RefreshSources(const VUKScene &scene)
{
	// Requests from other scenes are dropped, as the list shows the current one, and so are
	// requests made while ignoreReorder is set.
	if (scene.Get() != currentScene.load() || ui->sources->ignoreReorder)
		return;
	ui->sources->GetModel()->SceneChanged();
	SaveProject();
}
