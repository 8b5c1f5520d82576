// The thin slots of the main window: each binds a form action, a flag or a short sequence to the
// services behind it.
#include "main-window/vuk-basic.hpp"

#include "app/plugin-manager.hpp"
#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-remux.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/window/log-file-read.hpp"
#include "mixer/vuk-basic-adv-audio.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"

#include "ui_VUKBasic.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QUrl>

namespace {

// Carries out the main window's short actions on the selected scene item, the form's widgets, the
// undo stack and outputHandler. The copy slots leave their result in members that a later paste
// reads. The output notifications emit a Qt signal, change the tray text if there is a tray
// action, and then raise the front-end event. View toggles apply the new state to the widgets and
// set it in the user config, where start-up reads it back. Folders named by the profile go through
// existing_folder before they are used.
void open_url(const QString &url)
{
	QDesktopServices::openUrl(QUrl(url));
}

// Profile paths can come from an imported profile: only an existing folder is used, so that a
// file placed there is never opened or run. Empty otherwise.
QString existing_folder(const char *path)
{
	// A null setting becomes an empty string, so null, empty, missing and plain-file paths all end
	// in the same warning and an empty result.
	const QString folder = QString::fromUtf8(path ? path : "");
	if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
		blog(LOG_WARNING, "Not opening '%s': not an existing folder", folder.toUtf8().constData());
		return QString();
	}
	return folder;
}

void open_folder(const char *path)
{
	const QString folder = existing_folder(path);
	if (!folder.isEmpty())
		QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool advanced_output(config_t *profile)
{
	// The match is exact: a null mode or any text other than "Advanced" counts as simple output.
	const char *mode = config_get_string(profile, "Output", "Mode");
	return mode && strcmp(mode, "Advanced") == 0;
}

} // namespace

VUKSceneItem VUKBasic::GetCurrentSceneItem() const
{
	// Looks up the top selected row in the source list's model. The copy slots test the result
	// before using it, because there may be no selection.
	return VUKSceneItem(ui->sources->GetModel()->Get(GetTopSelectedSourceItem()));
}

void VUKBasic::on_actionCopyFilters_triggered()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	if (!item)
		return;
	// The wrapper drops the reference from vuk_source_get_weak_source when the slot ends. Only a
	// weak reference is kept for the paste, so copying filters does not keep the source alive.
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(vuk_sceneitem_get_source(item));
	copyFiltersSource = weak.Get();
	ui->actionPasteFilters->setEnabled(true);
}

void VUKBasic::on_actionPasteFilters_triggered()
{
	// Turns the weak reference back into a strong one, held until the slot ends, so the source
	// cannot go away during the paste.
	VUKSourceAutoRelease source = vuk_weak_source_get_source(copyFiltersSource);
	SourcePasteFilters(VUKSource(source), VUKSource(vuk_sceneitem_get_source(GetCurrentSceneItem())));
}

void VUKBasic::on_actionCopyTransform_triggered()
{
	const VUKSceneItem item = GetCurrentSceneItem();
	if (!item)
		return;
	// Transform and crop come from separate calls and both go into members, so a paste needs them
	// as a pair. hasCopiedTransform records that they have been filled.
	vuk_sceneitem_get_info2(item, &copiedTransformInfo);
	vuk_sceneitem_get_crop(item, &copiedCropInfo);
	ui->actionPasteTransform->setEnabled(true);
	hasCopiedTransform = true;
}

void VUKBasic::ProcessHotkey(vuk_hotkey_id id, bool pressed)
{
	vuk_hotkey_trigger_routed_callback(id, pressed);
}

void VUKBasic::ResetStatsHotkey()
{
	// findChildren searches the whole child tree, so this reaches the statistics widget inside its
	// dock as well as one parented directly to the window.
	for (VUKBasicStats *stats : findChildren<VUKBasicStats *>())
		stats->Reset();
}

void VUKBasic::SetImageIcon(const QIcon &icon)
{
	imageIcon = icon;
}
void VUKBasic::SetColorIcon(const QIcon &icon)
{
	colorIcon = icon;
}
void VUKBasic::SetSlideshowIcon(const QIcon &icon)
{
	slideshowIcon = icon;
}
void VUKBasic::SetAudioInputIcon(const QIcon &icon)
{
	audioInputIcon = icon;
}
void VUKBasic::SetAudioOutputIcon(const QIcon &icon)
{
	audioOutputIcon = icon;
}
void VUKBasic::SetDesktopCapIcon(const QIcon &icon)
{
	desktopCapIcon = icon;
}
void VUKBasic::SetWindowCapIcon(const QIcon &icon)
{
	windowCapIcon = icon;
}
void VUKBasic::SetGameCapIcon(const QIcon &icon)
{
	gameCapIcon = icon;
}
void VUKBasic::SetCameraIcon(const QIcon &icon)
{
	cameraIcon = icon;
}
void VUKBasic::SetTextIcon(const QIcon &icon)
{
	textIcon = icon;
}
void VUKBasic::SetMediaIcon(const QIcon &icon)
{
	mediaIcon = icon;
}
void VUKBasic::SetBrowserIcon(const QIcon &icon)
{
	browserIcon = icon;
}
void VUKBasic::SetGroupIcon(const QIcon &icon)
{
	groupIcon = icon;
}
void VUKBasic::SetSceneIcon(const QIcon &icon)
{
	sceneIcon = icon;
}
void VUKBasic::SetDefaultIcon(const QIcon &icon)
{
	defaultIcon = icon;
}
void VUKBasic::SetAudioProcessOutputIcon(const QIcon &icon)
{
	audioProcessOutputIcon = icon;
}

// These three keep their places in the table, which plug-ins reach by name, and do nothing.
void VUKBasic::on_actionShowMacPermissions_triggered() {}

void VUKBasic::on_ondelPlayground_triggered() {}

void VUKBasic::SetupBroadcast() {}

void VUKBasic::on_actionMainUndo_triggered()
{
	undoStack.undo();
}

void VUKBasic::on_actionMainRedo_triggered()
{
	undoStack.redo();
}

void VUKBasic::on_actionAlwaysOnTop_triggered()
{
	// Queued, so the window flags change only after the menu action has been fully handled.
	QMetaObject::invokeMethod(this, "ToggleAlwaysOnTop", Qt::QueuedConnection);
}

void VUKBasic::ToggleAlwaysOnTop()
{
	// The new state is the opposite of the window's real flag, not of the check mark, which is
	// then set to match. A window without the flag gives true here.
	const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
	ui->actionAlwaysOnTop->setChecked(onTop);
	SetAlwaysOnTop(this, onTop);
	// Qt hides a widget whose window flags change, so it has to be shown again.
	show();
}

void VUKBasic::on_actionFullscreenInterface_triggered()
{
	if (isFullScreen())
		showNormal();
	else
		showFullScreen();
}

void VUKBasic::on_toggleStatusBar_toggled(bool visible)
{
	ui->statusbar->setVisible(visible);
	// Only sets the value; nothing is written to disk here. VUKInit applies it at the next start
	// when a user value exists.
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "ShowStatusBar", visible);
}

void VUKBasic::updateCheckFinished()
{
	ui->actionCheckForUpdates->setEnabled(true);
	ui->actionRepair->setEnabled(true);
}

void VUKBasic::on_actionOpenPluginManager_triggered()
{
	App()->GetPluginManager()->OpenDialog();
}

void VUKBasic::EnablePreview()
{
	// In studio mode neither EnablePreview nor DisablePreview does anything, so previewEnabled
	// keeps its last value there.
	if (previewProgramMode)
		return;
	previewEnabled = true;
	EnablePreviewDisplay(true);
}

void VUKBasic::DisablePreview()
{
	if (previewProgramMode)
		return;
	previewEnabled = false;
	EnablePreviewDisplay(false);
}

void VUKBasic::on_actionLockPreview_triggered()
{
	// The preview widget owns the lock state. The check mark is read back from it, so the two
	// cannot drift apart.
	ui->preview->SetLocked(!ui->preview->Locked());
	ui->actionLockPreview->setChecked(ui->preview->Locked());
}

bool VUKBasic::RecordingActive()
{
	// Without an output handler this and the three queries below answer false, so callers need no
	// null test of their own.
	return outputHandler && outputHandler->RecordingActive();
}

bool VUKBasic::ReplayBufferActive()
{
	return outputHandler && outputHandler->ReplayBufferActive();
}

bool VUKBasic::StreamingActive()
{
	return outputHandler && outputHandler->StreamingActive();
}

bool VUKBasic::VirtualCamActive()
{
	return outputHandler && outputHandler->VirtualCamActive();
}

void VUKBasic::DeferSaveBegin()
{
	// A counter rather than a flag, so deferred sections can nest; each begin needs exactly one
	// DeferSaveEnd.
	disableSaving++;
}

void VUKBasic::DeferSaveEnd()
{
	// fetch_sub returns the value before the decrement. After two begins the count is 2: the first
	// end sees 2 and does not save, the second sees 1 and saves once for both.
	if (disableSaving.fetch_sub(1) == 1)
		SaveProject();
}

void VUKBasic::RecordStopping()
{
	// Directly connected listeners of this signal run before recordingStopping is set, while
	// receivers of the event below find it already true. StreamStopping keeps the same order.
	emit RecordingStopping();
	if (sysTrayRecord)
		sysTrayRecord->setText(LocaleString("Basic.Main.StoppingRecording"));
	recordingStopping = true;
	OnEvent(VUK_FRONTEND_EVENT_RECORDING_STOPPING);
}

void VUKBasic::StreamStopping()
{
	emit StreamingStopping();
	if (sysTrayStream)
		sysTrayStream->setText(LocaleString("Basic.Main.StoppingStreaming"));
	streamingStopping = true;
	OnEvent(VUK_FRONTEND_EVENT_STREAMING_STOPPING);
}

void VUKBasic::ReplayBufferStart()
{
	if (!outputHandler || !outputHandler->HasReplayBuffer())
		return;
	emit ReplayBufStarted();
	if (sysTrayReplayBuffer)
		sysTrayReplayBuffer->setText(LocaleString("Basic.Main.StopReplayBuffer"));
	// Clears what an earlier ReplayBufferStopping set, so the first stop request for this run
	// passes false to the output handler.
	replayBufferStopping = false;
	OnEvent(VUK_FRONTEND_EVENT_REPLAY_BUFFER_STARTED);
	OnActivate();
	blog(LOG_INFO, "==== Replay Buffer Start ===========================================");
}

void VUKBasic::ReplayBufferStopping()
{
	if (!outputHandler || !outputHandler->HasReplayBuffer())
		return;
	emit ReplayBufStopping();
	if (sysTrayReplayBuffer)
		sysTrayReplayBuffer->setText(LocaleString("Basic.Main.StoppingReplayBuffer"));
	replayBufferStopping = true;
	OnEvent(VUK_FRONTEND_EVENT_REPLAY_BUFFER_STOPPING);
}

void VUKBasic::StopReplayBuffer()
{
	if (!outputHandler || !outputHandler->HasReplayBuffer())
		return;
	// The project is saved before the output is asked to stop.
	SaveProject();
	// The argument tells a first request from a repeated one: it is false until
	// ReplayBufferStopping has run and true afterwards.
	if (outputHandler->ReplayBufferActive())
		outputHandler->StopReplayBuffer(replayBufferStopping);
	// Runs even when the buffer was not active and there was nothing to stop.
	OnDeactivate();
}

void VUKBasic::OnVirtualCamStart()
{
	if (!outputHandler || !outputHandler->HasVirtualCam())
		return;
	emit VirtualCamStarted();
	if (sysTrayVirtualCam)
		sysTrayVirtualCam->setText(LocaleString("Basic.Main.StopVirtualCam"));
	OnEvent(VUK_FRONTEND_EVENT_VIRTUALCAM_STARTED);
	OnActivate();
	blog(LOG_INFO, "==== Virtual Camera Start ==========================================");
}

void VUKBasic::on_VUKBasic_customContextMenuRequested(const QPoint &pos)
{
	QWidget *widget = childAt(pos);
	const QPoint globalPos = mapToGlobal(pos);
	// childAt gives null where no child widget lies under the pointer; that bare area offers the
	// docks menu.
	if (!widget) {
		ui->menuDocks->exec(globalPos);
		return;
	}
	// The run-time class name is compared, so any class with "Dock" in its name passes. Clicks on
	// other children, or on a dock without an object name, open nothing here.
	const QString className = QString::fromLatin1(widget->metaObject()->className());
	if (!className.contains("Dock") || widget->objectName().isEmpty())
		return;
	// Emitting the list's own signal makes a click on the dock open the same menu as a click in
	// the list.
	if (widget->objectName() == "scenesDock")
		emit ui->scenes->customContextMenuRequested(globalPos);
	else if (widget->objectName() == "sourcesDock")
		emit ui->sources->customContextMenuRequested(globalPos);
}

void VUKBasic::on_actionHelpPortal_triggered()
{
	// The compiler joins the adjacent literals, so VUK_WEBSITE_URL has to be a string literal
	// macro, not a variable.
	open_url(QStringLiteral(VUK_WEBSITE_URL "/help"));
}

void VUKBasic::on_actionWebsite_triggered()
{
	open_url(QStringLiteral(VUK_WEBSITE_URL));
}

void VUKBasic::on_actionDiscord_triggered()
{
	open_url(QStringLiteral(VUK_WEBSITE_URL "/discord"));
}

void VUKBasic::on_actionReleaseNotes_triggered()
{
	open_url(QString("%1/%2").arg(QStringLiteral(VUK_CODE_HOSTING_URL "/vukproject/vuk-studio/releases"),
				      QString::fromUtf8(vuk_get_version_string())));
}

void VUKBasic::on_actionShowLogs_triggered()
{
	char path[512];
	// A result below 1 means there is no usable path, and the buffer must not be read then.
	if (LogsFolderPath(path, sizeof(path)) < 1)
		return;
	QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path)));
}

void VUKBasic::on_actionShow_Recordings_triggered()
{
	config_t *profile = Config();
	const char *folder = nullptr;
	if (advanced_output(profile)) {
		// Only the exact type "Standard" selects RecFilePath; any other value, or null, selects
		// FFFilePath.
		const char *type = config_get_string(profile, "AdvOut", "RecType");
		folder = config_get_string(profile, "AdvOut",
					   type && strcmp(type, "Standard") == 0 ? "RecFilePath" : "FFFilePath");
	} else {
		folder = config_get_string(profile, "SimpleOutput", "FilePath");
	}
	open_folder(folder);
}

void VUKBasic::on_actionRemux_triggered()
{
	// An existing remux window is brought to the front instead of creating a second one.
	if (remux) {
		remux->show();
		remux->raise();
		return;
	}
	config_t *profile = Config();
	// The custom output's folder is not offered here.
	const QString folder =
		existing_folder(advanced_output(profile) ? config_get_string(profile, "AdvOut", "RecFilePath")
							 : config_get_string(profile, "SimpleOutput", "FilePath"));
	// The UTF-8 bytes live only until this statement ends, so a pointer to them must not be kept
	// beyond the constructor. The text is empty when the folder does not exist.
	remux = new VUKRemux(folder.toUtf8().constData(), this, false);
	remux->show();
}

void VUKBasic::on_resetUI_triggered()
{
	on_resetDocks_triggered(false);
	setPreviewScalingWindow();
	// setChecked emits toggled only if the state changes; the toggled slots then update the
	// widgets and the config.
	ui->toggleListboxToolbars->setChecked(true);
	ui->toggleContextBar->setChecked(true);
	ui->toggleSourceIcons->setChecked(true);
	ui->toggleStatusBar->setChecked(true);
	// setChecked does not emit triggered, so the list mode slot would not run. Its two effects,
	// the view change and the config value, are therefore repeated here.
	ui->scenes->SetGridMode(false);
	ui->actionSceneListMode->setChecked(true);
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "gridMode", false);
}

void VUKBasic::on_toggleSourceIcons_toggled(bool visible)
{
	// Set before SceneChanged, so that whatever it refreshes already sees the new value.
	ui->sources->iconsVisible = visible;
	ui->sources->GetModel()->SceneChanged();
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "ShowSourceIcons", visible);
	if (advAudioWindow)
		advAudioWindow->SetIconsVisible(visible);
}

void VUKBasic::on_actionSceneListMode_triggered()
{
	ui->scenes->SetGridMode(false);
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "gridMode", false);
}

void VUKBasic::on_actionSceneGridMode_triggered()
{
	ui->scenes->SetGridMode(true);
	config_set_bool(App()->GetUserConfig(), "BasicWindow", "gridMode", true);
}

void VUKBasic::on_scenes_itemDoubleClicked(QListWidgetItem *item)
{
	// The item is only tested for null. TransitionClicked receives no scene and works from the
	// window's own state.
	if (item && previewProgramMode &&
	    config_get_bool(App()->GetUserConfig(), "BasicWindow", "TransitionOnDoubleClick"))
		TransitionClicked();
}

void VUKBasic::RecordingFileChanged(const QString &lastRecordingPath)
{
	ShowStatusBarMessage(LocaleString("Basic.StatusBar.RecordingSavedTo").arg(lastRecordingPath));
	AutoRemux(lastRecordingPath, true);
}

void VUKBasic::ReorderSources(const VUKScene &scene)
{
	// The list shows just the current scene, so a reorder elsewhere needs no refresh. Both early
	// exits also skip the save.
	if (scene.Get() != currentScene.load() || ui->sources->ignoreReorder)
		return;
	ui->sources->GetModel()->ReorderItems();
	SaveProject();
}

void VUKBasic::on_transitionAdd_clicked()
{
	QMenu menu(this);
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_transition_types(index, &id); index++) {
		if (!vuk_is_source_configurable(id))
			continue;
		// id is overwritten on every pass, so each action captures its own copy of the type name.
		const std::string type = id;
		QAction *action = menu.addAction(QString::fromUtf8(vuk_source_get_display_name(id)));
		connect(action, &QAction::triggered, this, [this, type] { AddTransition(type.c_str()); });
	}
	// exec returns only when the menu closes, so the menu can live on the stack. With no
	// configurable transition type, no empty menu pops up.
	if (!menu.actions().isEmpty())
		menu.exec(QCursor::pos());
}
