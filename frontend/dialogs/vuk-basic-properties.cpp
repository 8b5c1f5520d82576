// Opening the properties window, its OK, Cancel and restore-defaults buttons, the close question
// and the undo step of an accepted edit.
#include "dialogs/vuk-basic-properties.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "libvuk/vuk.h"
#include "main-window/undo-stack.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasicProperties.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

// Runs an edit of a source's settings from opening to close. The constructor keeps a copy of the
// settings in savedSettings and hands the source's own settings to the view, whose edits go to the
// source through a callback. OK, Cancel and the window's close all pass through reject(), which
// asks about unsaved changes unless changesAccepted is set. FinishClose then stores the window
// size and stops the drawing, and the destructor gives back the showing and active counts before
// it drops the references.
QString properties_title(const char *name)
{
	return LocaleString("Basic.PropertiesWindow").arg(QString::fromUtf8(name));
}

// Settings text with the source's uuid, which the undo step finds the source by after a rename.
std::string undo_settings_json(vuk_data *settings, vuk_source *source)
{
	vuk_data_set_string(settings, "undo_uuid", vuk_source_get_uuid(source));
	return vuk_data_get_json(settings);
}

} // namespace

VUKBasicProperties::VUKBasicProperties(QWidget *parent, VUKSource source_)
    : QDialog(parent), mainWindow(dynamic_cast<SceneHost *>(parent)), ui(std::make_unique<Ui::VUKBasicProperties>()),
      source(source_)
{
	// These signals call static functions with this as their data, so the destructor disconnects
	// them before it lets go of the source.
	signal_handler *handler = vuk_source_get_signal_handler(source);
	removeConnection.Connect(handler, "remove", SourceRemoved, this);
	renameConnection.Connect(handler, "rename", SourceRenamed, this);

	savedSettings = vuk_data_create();
	config_t *appConfig = App()->GetAppConfig();
	const int cx = int(config_get_int(appConfig, "PropertiesWindow", "cx"));
	const int cy = int(config_get_int(appConfig, "PropertiesWindow", "cy"));
	const enum vuk_source_type kind = vuk_source_get_type(source);

	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	ui->buttonBox->button(QDialogButtonBox::Ok)->setFocus();
	// A stored size counts only when both sides exceed 400: 800 by 600 is used, 800 by 400 leaves
	// the size from the form.
	if (cx > 400 && cy > 400)
		resize(cx, cy);

	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	// The view works on the source's own settings, so Cancel, the close question and the undo step
	// need this separate copy of the opening state.
	vuk_data_apply(savedSettings, settings);

	view = new VUKPropertiesView(
		settings, reinterpret_cast<vuk_object *>(source.Get()),
		[](void *object) { return vuk_source_properties(static_cast<vuk_source *>(object)); }, nullptr,
		[](void *object, vuk_data *now) { vuk_source_update(static_cast<vuk_source *>(object), now); });
	view->setMinimumHeight(150);
	ui->propertiesLayout->addWidget(view);

	if (kind == VUK_SOURCE_TYPE_TRANSITION) {
		ui->transitionButton->show();
		connect(ui->transitionButton, &QPushButton::clicked, this,
			&VUKBasicProperties::previewTransitionClicked);
	} else {
		ui->transitionButton->hide();
	}

	view->show();
	shortcutFilter.reset(CreateShortcutFilter());
	installEventFilter(shortcutFilter.get());

	setWindowTitle(properties_title(vuk_source_get_name(source)));

	// Balanced by vuk_source_dec_showing in the destructor.
	vuk_source_inc_showing(source);
	// Connected only after the view exists, because UpdateProperties uses it without a test.
	updatePropertiesConnection.Connect(handler, "update_properties", UpdateProperties, this);

	const bool hasVideo = vuk_source_get_output_flags(source) & VUK_SOURCE_VIDEO;
	if ((kind == VUK_SOURCE_TYPE_INPUT || kind == VUK_SOURCE_TYPE_SCENE) && hasVideo) {
		ui->preview->show();
		// The draw callback is registered on the display itself, so it has to wait until the
		// widget reports that the display was created.
		connect(ui->preview, &VUKQTDisplay::DisplayCreated, this,
			[this] { AddDrawCallback(RenderSourcePreview); });
	} else if (kind == VUK_SOURCE_TYPE_TRANSITION) {
		// The scenes and the copy are made before the callback is connected, so drawing starts
		// with previewTransition already settled.
		CreatePreviewScenes();
		connect(view, &VUKPropertiesView::Changed, this, &VUKBasicProperties::ResyncTransitionPreview);
		ui->preview->show();
		connect(ui->preview, &VUKQTDisplay::DisplayCreated, this,
			[this] { AddDrawCallback(RenderTransitionPreview); });
	} else {
		ui->preview->hide();
	}

	connect(ui->defaultsButton, &QPushButton::clicked, this, &VUKBasicProperties::restoreDefaultsClicked);
}

VUKBasicProperties::~VUKBasicProperties()
{
	// A window destroyed without a close (with the main window) must not be drawn from any more.
	RemoveDrawCallbacks();
	if (previewTransition)
		vuk_source_dec_active(previewTransition);
	// Has to come before source is cleared below, as must the dec_active call for the transition
	// copy.
	vuk_source_dec_showing(source);
	if (mainWindow) {
		mainWindow->SaveProject();
		mainWindow->UpdateContextBarDeferred(true);
	}
	previewTransition = nullptr;
	previewSceneB = nullptr;
	previewSceneA = nullptr;
	savedSettings = nullptr;
	updatePropertiesConnection.Disconnect();
	renameConnection.Disconnect();
	removeConnection.Disconnect();
	source = nullptr;
}

void VUKBasicProperties::SourceRemoved(void *data, calldata *)
{
	// With AutoConnection the call runs at once on the window's own thread and is queued when the
	// signal comes from another thread, so widgets are touched only on their own thread.
	QMetaObject::invokeMethod(static_cast<VUKBasicProperties *>(data), "close", Qt::AutoConnection);
}

void VUKBasicProperties::SourceRenamed(void *data, calldata *params)
{
	// The title is built here, while params is still valid; a queued call then carries its own
	// QString.
	QMetaObject::invokeMethod(static_cast<VUKBasicProperties *>(data), "setWindowTitle", Qt::AutoConnection,
				  Q_ARG(QString, properties_title(calldata_string(params, "new_name"))));
}

void VUKBasicProperties::UpdateProperties(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKBasicProperties *>(data)->view, "ReloadProperties",
				  Qt::AutoConnection);
}

void VUKBasicProperties::RecordAcceptedEdit()
{
	if (!mainWindow)
		return;
	vuk_source *currentSceneSource = vuk_scene_get_source(mainWindow->CurrentScene());
	const std::string sceneUuid = currentSceneSource ? vuk_source_get_uuid(currentSceneSource) : "";

	// The uuid is written into this copy, which keeps the "undo_uuid" key out of the source's own
	// settings.
	VUKDataAutoRelease current(vuk_data_create());
	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	vuk_data_apply(current, settings);
	const std::string redoData = undo_settings_json(current, source);
	const std::string undoData = undo_settings_json(savedSettings, source);
	// Both texts carry the same uuid, so they are equal only when the settings are, and an OK
	// without changes leaves no undo step.
	if (undoData == redoData)
		return;

	HostPointer<SceneHost> main = mainWindow;
	// One function serves both directions, since only the text it is given differs. It captures
	// the host and the scene's uuid instead of this, because the step outlives the window.
	auto step = [main, sceneUuid](const std::string &data) { UndoRedoSettings(main.get(), sceneUuid, data); };
	mainWindow->UndoStack().add_action(LocaleString("Undo.Properties").arg(vuk_source_get_name(source)), step, step,
					   undoData, redoData, false);
}

void VUKBasicProperties::UndoRedoSettings(SceneHost *main, const std::string &sceneUuid, const std::string &data)
{
	VUKDataAutoRelease settings(vuk_data_create_from_json(data.c_str()));
	VUKSourceAutoRelease target(vuk_get_source_by_uuid(vuk_data_get_string(settings, "undo_uuid")));
	vuk_source_reset_settings(target, settings);
	vuk_source_update_properties(target);

	VUKSourceAutoRelease scene(vuk_get_source_by_uuid(sceneUuid.c_str()));
	// The settings are put back even when the scene is gone; only the switch to it is skipped.
	if (main && scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
}

// Qt connects this slot by its name during setupUi, so renaming it or the buttonBox widget breaks
// the link.
void VUKBasicProperties::on_buttonBox_clicked(QAbstractButton *button)
{
	const QDialogButtonBox::ButtonRole role = ui->buttonBox->buttonRole(button);
	if (role == QDialogButtonBox::AcceptRole) {
		RecordAcceptedEdit();
		// Must be set before close(), which leads through QDialog::closeEvent to reject() and
		// would otherwise ask about the changes just accepted.
		changesAccepted = true;
		close();
		if (view->UpdatesDeferred())
			view->ApplySettingsNow();
	} else if (role == QDialogButtonBox::RejectRole) {
		VUKDataAutoRelease settings(vuk_source_get_settings(source));
		// Applying only merges keys, so the settings are emptied first. Opened as a=1 and edited
		// to a=2, b=3, they return to a=1; without the clear b=3 would remain.
		vuk_data_clear(settings);
		if (view->UpdatesDeferred())
			vuk_data_apply(settings, savedSettings);
		else
			vuk_source_update(source, savedSettings);
		// reject() compares the settings with the opening state again, so they have to be put back
		// before this call.
		close();
	}
}

void VUKBasicProperties::restoreDefaultsClicked()
{
	const QMessageBox::StandardButton answer =
		VUKMessageBox::question(this, LocaleString("ConfirmReset.Title"), LocaleString("ConfirmReset.Text"),
					QMessageBox::Yes | QMessageBox::No);
	if (answer != QMessageBox::Yes)
		return;
	VUKDataAutoRelease settings(vuk_source_get_settings(source));
	vuk_data_clear(settings);
	// The null settings make the source update from its emptied settings. With deferred updates
	// the source is left alone until the view applies them.
	if (!view->UpdatesDeferred())
		vuk_source_update(source, nullptr);
	// The widgets still show the old values until the view is rebuilt. savedSettings is untouched,
	// so Cancel can still undo the reset.
	view->ReloadProperties();
}

// Returns whether the close may go on; false, from the Cancel answer, keeps the window open.
bool VUKBasicProperties::AskToKeepChanges()
{
	const QMessageBox::StandardButton answer =
		VUKMessageBox::question(this, LocaleString("Basic.PropertiesWindow.ConfirmTitle"),
					LocaleString("Basic.PropertiesWindow.Confirm"),
					QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
	switch (answer) {
	case QMessageBox::Save:
		changesAccepted = true;
		if (view->UpdatesDeferred())
			view->ApplySettingsNow();
		return true;
	case QMessageBox::Discard:
		vuk_source_update(source, savedSettings);
		return true;
	case QMessageBox::Cancel:
		return false;
	default:
		return true;
	}
}

// Escape comes here directly, and close() comes here through QDialog::closeEvent. Returning early
// leaves the window visible, which makes QDialog::closeEvent ignore the close.
void VUKBasicProperties::reject()
{
	if (!changesAccepted) {
		VUKDataAutoRelease settings(vuk_source_get_settings(source));
		const std::string opened = vuk_data_get_json(savedSettings);
		if (opened != vuk_data_get_json(settings) && !AskToKeepChanges())
			return;
	}
	FinishClose();
	done(0);
}

void VUKBasicProperties::closeEvent(QCloseEvent *event)
{
	// The base class goes first because it calls reject() and settles whether the event is
	// accepted. After an accepted close FinishClose runs a second time, so it must stay
	// repeatable.
	QDialog::closeEvent(event);
	if (event->isAccepted())
		FinishClose();
}

void VUKBasicProperties::moveEvent(QMoveEvent *event)
{
	QDialog::moveEvent(event);
	UpdateChildDisplayColorSpaces(this);
}

void VUKBasicProperties::FinishClose()
{
	config_t *appConfig = App()->GetAppConfig();
	config_set_int(appConfig, "PropertiesWindow", "cx", width());
	config_set_int(appConfig, "PropertiesWindow", "cy", height());
	// A closed window may exist for a while before it is destroyed, so drawing stops here and not
	// only in the destructor.
	RemoveDrawCallbacks();
}
