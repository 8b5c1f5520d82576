// The window operations behind the plug-in calls: invoked by name on the UI thread (without
// waiting or waiting for the result), or run on the caller's thread.
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include "dialogs/vuk-dock.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/util/calldata.h"
#include "libvuk/util/dstr.h"
#include "libvuk/util/proc.h"
#include "libvuk/vuk.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/frontend-api/saved-projector-info.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QMenu>
#include <QSpinBox>
#include <QThread>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

// The application object lives in the UI thread, so its thread is the one to compare with.
bool on_ui_thread()
{
	return QThread::currentThread() == qApp->thread();
}

// Waiting calls run at once on the UI thread and block any other caller until they ran there.
Qt::ConnectionType waiting_connection()
{
	// The choice is needed because Qt deadlocks when a blocking queued call is made from the
	// receiver's own thread. A caller on another thread must not hold a lock that the UI thread
	// needs to get on.
	return on_ui_thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
}

// The calls that touch widgets or window fields are safe only where the window changes them.
void expect_ui_thread([[maybe_unused]] const char *call)
{
#ifndef NDEBUG
	// This only logs; the call goes ahead. With NDEBUG defined the body is empty, which is why the
	// parameter may be unused.
	if (!on_ui_thread())
		blog(LOG_WARNING, "%s called outside the UI thread", call);
#endif
}

// The copy comes from the library's allocator, so whoever receives it has to free it there. The
// extra byte is the terminator: "abc" takes 4 bytes, and an empty text still gives a valid
// one-byte string.
char *copy_text(const std::string &text)
{
	return static_cast<char *>(bmemdup(text.c_str(), text.size() + 1));
}

// Picks an entry by its visible text. Only actions with a "file_name" property stand for a profile
// or collection; the menu's other commands are passed over even if their text matches. An unknown
// name does nothing.
void trigger_menu_entry(QMenu *menu, const char *name)
{
	const QString wanted = QString::fromUtf8(name);
	for (QAction *action : menu->actions()) {
		if (action->property("file_name").isValid() && action->text() == wanted) {
			action->trigger();
			// The action's handlers have run by now and may have rebuilt the menu, so the loop
			// must not go on to the remaining actions.
			return;
		}
	}
}

// Transitions live in the window's list by identifier.
vuk_source *transition_of_entry(QComboBox *list, int index)
{
	// A combo box reports -1 when nothing is selected.
	if (index < 0)
		return nullptr;
	return vuk_get_transition_by_uuid(list->itemData(index).toString().toUtf8().constData());
}

} // namespace

void *VUKStudioAPI::vuk_frontend_get_main_window()
{
	return main;
}

void *VUKStudioAPI::vuk_frontend_get_main_window_handle()
{
	// Asking a Qt widget for its window id creates the native window if there is none yet.
	return reinterpret_cast<void *>(main->winId());
}

void *VUKStudioAPI::vuk_frontend_get_system_tray()
{
	// Null while the window has no tray icon.
	return main->trayIcon.data();
}

void VUKStudioAPI::vuk_frontend_get_scenes(struct vuk_frontend_source_list *sources)
{
	expect_ui_thread("vuk_frontend_get_scenes");
	SceneTree *list = main->ui->scenes;
	for (int row = 0; row < list->count(); row++) {
		vuk_scene *scene = GetSceneFromListItem(list->item(row));
		if (!scene)
			continue;
		// Each entry carries a reference of its own, which passes to the caller with the list. A
		// source that no longer gives one is left out.
		if (vuk_source *source = vuk_source_get_ref(vuk_scene_get_source(scene)))
			da_push_back(sources->sources, &source);
		// The scene taken from the row is released here whether or not its source was added;
		// skipping this would leak a reference per row.
		vuk_scene_release(scene);
	}
}

// Plug-ins ask from any thread, so the scenes are taken through their locks.
vuk_source *VUKStudioAPI::vuk_frontend_get_current_scene()
{
	// In studio mode this is the scene on program, not the one being edited, which
	// vuk_frontend_get_current_preview_scene returns. The local reference keeps the scene alive
	// until the caller's own has been taken.
	VUKSourceAutoRelease scene =
		main->previewProgramMode ? main->programScene.Source() : main->currentScene.Source();
	return vuk_source_get_ref(scene);
}

void VUKStudioAPI::vuk_frontend_set_current_scene(vuk_source *scene)
{
	// In studio mode the scene is brought to program through a transition; otherwise it becomes
	// the current scene directly. Either way the slot has run when this returns. Slots are looked
	// up by name and argument types at run time, so renaming one in the window still compiles but
	// makes the call fail.
	if (main->previewProgramMode)
		QMetaObject::invokeMethod(main, "TransitionToScene", waiting_connection(),
					  Q_ARG(VUKSource, VUKSource(scene)));
	else
		QMetaObject::invokeMethod(main, "SetCurrentScene", waiting_connection(),
					  Q_ARG(VUKSource, VUKSource(scene)), Q_ARG(bool, false));
}

void VUKStudioAPI::vuk_frontend_get_transitions(struct vuk_frontend_source_list *sources)
{
	expect_ui_thread("vuk_frontend_get_transitions");
	QComboBox *list = main->ui->transitions;
	// Entries whose identifier finds no transition are skipped, so the result can be shorter than
	// the combo box.
	for (int index = 0; index < list->count(); index++)
		if (vuk_source *transition = transition_of_entry(list, index))
			da_push_back(sources->sources, &transition);
}

vuk_source *VUKStudioAPI::vuk_frontend_get_current_transition()
{
	expect_ui_thread("vuk_frontend_get_current_transition");
	// Null when no entry is selected. What the lookup returns goes to the plug-in as it is, with
	// no further reference taken here.
	return transition_of_entry(main->ui->transitions, main->ui->transitions->currentIndex());
}

void VUKStudioAPI::vuk_frontend_set_current_transition(vuk_source *transition)
{
	// Without a connection type Qt calls the slot directly on the UI thread and queues it from any
	// other. A plug-in on another thread may therefore still read the old transition right after
	// this returns. The same goes for the other calls here that name no connection type.
	QMetaObject::invokeMethod(main, "SetTransition", Q_ARG(VUKSource, VUKSource(transition)));
}

int VUKStudioAPI::vuk_frontend_get_transition_duration()
{
	return main->ui->transitionDuration->value();
}

void VUKStudioAPI::vuk_frontend_set_transition_duration(int duration)
{
	QMetaObject::invokeMethod(main, "SetTransitionDuration", Q_ARG(int, duration));
}

void VUKStudioAPI::vuk_frontend_release_tbar()
{
	QMetaObject::invokeMethod(main, "TBarReleased");
}

// Outside studio mode there is no T-bar to read.
int VUKStudioAPI::vuk_frontend_get_tbar_position()
{
	return main->tBar ? main->tBar->value() : 0;
}

void VUKStudioAPI::vuk_frontend_set_tbar_position(int position)
{
	QMetaObject::invokeMethod(main, "TBarChanged", Q_ARG(int, position));
}

void VUKStudioAPI::vuk_frontend_get_scene_collections(std::vector<std::string> &strings)
{
	expect_ui_thread("vuk_frontend_get_scene_collections");
	for (QAction *action : main->ui->sceneCollectionMenu->actions())
		if (action->property("file_name").isValid())
			strings.push_back(action->text().toStdString());
}

char *VUKStudioAPI::vuk_frontend_get_current_scene_collection()
{
	expect_ui_thread("vuk_frontend_get_current_scene_collection");
	// The checked entry is the current collection, so the answer follows the menu's state. With
	// none checked the failure is logged and the caller gets null.
	for (QAction *action : main->ui->sceneCollectionMenu->actions())
		if (action->property("file_name").isValid() && action->isChecked())
			return copy_text(action->text().toStdString());
	blog(LOG_ERROR, "Failed to get current scene collection name");
	return nullptr;
}

void VUKStudioAPI::vuk_frontend_set_current_scene_collection(const char *collection)
{
	expect_ui_thread("vuk_frontend_set_current_scene_collection");
	// A name that matches no entry is ignored, and the caller isn't told.
	trigger_menu_entry(main->ui->sceneCollectionMenu, collection);
}

bool VUKStudioAPI::vuk_frontend_add_scene_collection(const char *name)
{
	// Waiting is required here: the slot writes its result into this local variable, and Qt can't
	// return a value from a call that is merely queued. If the call can't be made, the result is
	// false.
	bool created = false;
	if (!QMetaObject::invokeMethod(main, "CreateNewSceneCollection", waiting_connection(),
				       Q_RETURN_ARG(bool, created), Q_ARG(QString, QString::fromUtf8(name))))
		return false;
	return created;
}

void VUKStudioAPI::vuk_frontend_get_profiles(std::vector<std::string> &strings)
{
	expect_ui_thread("vuk_frontend_get_profiles");
	// The table is ordered by name.
	for (const auto &[name, profile] : main->profiles)
		strings.push_back(name);
}

char *VUKStudioAPI::vuk_frontend_get_current_profile()
{
	// Exceptions stop here and become null, so that none passes into the plug-in that called.
	try {
		return copy_text(main->GetCurrentProfile().name);
	} catch (const std::exception &) {
		return nullptr;
	}
}

char *VUKStudioAPI::vuk_frontend_get_current_profile_path()
{
	try {
		// The path is handed out as UTF-8 on every platform. Its characters are of type char8_t,
		// so they are copied one by one into an ordinary string.
		const std::u8string path = main->GetCurrentProfile().folderPath.u8string();
		return copy_text(std::string(path.begin(), path.end()));
	} catch (const std::exception &) {
		return nullptr;
	}
}

void VUKStudioAPI::vuk_frontend_set_current_profile(const char *profile)
{
	expect_ui_thread("vuk_frontend_set_current_profile");
	trigger_menu_entry(main->ui->profileMenu, profile);
}

void VUKStudioAPI::vuk_frontend_create_profile(const char *name)
{
	// The name is converted to a QString first, so a queued call carries its own copy and the
	// plug-in may free its text at once. Whether a profile was created isn't reported.
	QMetaObject::invokeMethod(main, "CreateNewProfile", Q_ARG(QString, QString::fromUtf8(name)));
}

void VUKStudioAPI::vuk_frontend_duplicate_profile(const char *name)
{
	QMetaObject::invokeMethod(main, "CreateDuplicateProfile", Q_ARG(QString, QString::fromUtf8(name)));
}

void VUKStudioAPI::vuk_frontend_delete_profile(const char *profile)
{
	QMetaObject::invokeMethod(main, "DeleteProfile", Q_ARG(QString, QString::fromUtf8(profile)));
}

void VUKStudioAPI::vuk_frontend_streaming_start()
{
	// This is only a request. The active flag follows the output's start signal, so
	// vuk_frontend_streaming_active can still be false right after this returns.
	QMetaObject::invokeMethod(main, "StartStreaming");
}

void VUKStudioAPI::vuk_frontend_streaming_stop()
{
	QMetaObject::invokeMethod(main, "StopStreaming");
}

bool VUKStudioAPI::vuk_frontend_streaming_active()
{
	// The flag is atomic, so this and the similar queries may be called from any thread.
	return OutputFlags().streamingActive;
}

void VUKStudioAPI::vuk_frontend_recording_start()
{
	QMetaObject::invokeMethod(main, "StartRecording");
}

void VUKStudioAPI::vuk_frontend_recording_stop()
{
	QMetaObject::invokeMethod(main, "StopRecording");
}

bool VUKStudioAPI::vuk_frontend_recording_active()
{
	return OutputFlags().recordingActive;
}

void VUKStudioAPI::vuk_frontend_recording_pause(bool pause)
{
	QMetaObject::invokeMethod(main, pause ? "PauseRecording" : "UnpauseRecording");
}

bool VUKStudioAPI::vuk_frontend_recording_paused()
{
	return OutputFlags().recordingPaused;
}

namespace {

using OutputOfCall = VUKOwnedRef<vuk_output, vuk_output_release>;

// Splitting and adding a chapter both need a running, unpaused recording, and they check this
// before they ask for the output.
bool recording_unpaused()
{
	return OutputFlags().recordingActive && !OutputFlags().recordingPaused;
}

} // namespace

bool VUKStudioAPI::vuk_frontend_recording_split_file()
{
	if (!recording_unpaused())
		return false;
	// The getter returns a new reference, which this owner gives back on every way out of the
	// method.
	const OutputOfCall output(vuk_frontend_get_recording_output());
	if (!output)
		return false;
	// The parameters live in this fixed buffer on the stack, so there is nothing to free
	// afterwards. The result is what the output's procedure writes to "split_file_enabled", not
	// whether the call was made.
	uint8_t stack[128];
	calldata params;
	calldata_init_fixed(&params, stack, sizeof(stack));
	proc_handler_call(vuk_output_get_proc_handler(output), "split_file", &params);
	return calldata_bool(&params, "split_file_enabled");
}

bool VUKStudioAPI::vuk_frontend_recording_add_chapter(const char *name)
{
	if (!recording_unpaused())
		return false;
	const OutputOfCall output(vuk_frontend_get_recording_output());
	if (!output)
		return false;
	// A chapter name can have any length, so these parameters use growing storage and have to be
	// freed after the call.
	calldata params;
	calldata_init(&params);
	// The size counts the terminator: "Intro" is passed as 6 bytes. A null name is passed with
	// size 0, which keeps strlen away from it.
	calldata_set_data(&params, "chapter_name", name, name ? strlen(name) + 1 : 0);
	const bool offered = proc_handler_call(vuk_output_get_proc_handler(output), "add_chapter", &params);
	calldata_free(&params);
	return offered;
}

void VUKStudioAPI::vuk_frontend_replay_buffer_start()
{
	QMetaObject::invokeMethod(main, "StartReplayBuffer");
}

void VUKStudioAPI::vuk_frontend_replay_buffer_save()
{
	QMetaObject::invokeMethod(main, "ReplayBufferSave");
}

void VUKStudioAPI::vuk_frontend_replay_buffer_stop()
{
	QMetaObject::invokeMethod(main, "StopReplayBuffer");
}

bool VUKStudioAPI::vuk_frontend_replay_buffer_active()
{
	return OutputFlags().replayBufferActive;
}

void *VUKStudioAPI::vuk_frontend_add_tools_menu_action(const char *name)
{
	expect_ui_thread("vuk_frontend_add_tools_menu_action");
	QMenu *tools = main->ui->menuTools;
	// An empty tools menu may be disabled, so each addition enables it.
	tools->setEnabled(true);
	QAction *action = tools->addAction(QString::fromUtf8(name));
	// On macOS, Qt moves actions with texts such as "Settings" or "About" into the application
	// menu; without a role the entry stays where it was added.
	action->setMenuRole(QAction::NoRole);
	return action;
}

void VUKStudioAPI::vuk_frontend_add_tools_menu_item(const char *name, vuk_frontend_cb callback, void *private_data)
{
	auto *action = static_cast<QAction *>(vuk_frontend_add_tools_menu_action(name));
	// The action is also the connection's context, so the connection ends with it. Until then the
	// plug-in has to keep the callback and its private data valid.
	QObject::connect(action, &QAction::triggered, action, [callback, private_data] { callback(private_data); });
}

namespace {

// Both ways of adding a dock ask this first, so a refused widget hasn't been touched and stays
// with the plug-in.
bool refuse_taken_dock_name(const VUKBasic *main, const char *id)
{
	if (!main->IsDockNameTaken(QString::fromUtf8(id)))
		return false;
	blog(LOG_WARNING, "Dock id '%s' already used!  Duplicate library?", id);
	return true;
}

} // namespace

bool VUKStudioAPI::vuk_frontend_add_dock_by_id(const char *id, const char *title, void *widget)
{
	expect_ui_thread("vuk_frontend_add_dock_by_id");
	if (refuse_taken_dock_name(main, id))
		return false;
	auto *dock = new VUKDock(main);
	// The dock becomes the widget's parent and from then on owns it. The pointer must be that of a
	// QWidget, since nothing can check the cast from void.
	dock->setWidget(static_cast<QWidget *>(widget));
	dock->setWindowTitle(QString::fromUtf8(title));
	// The id becomes the object name before the dock is attached, so the window knows it by that
	// name from the start.
	dock->setObjectName(QString::fromUtf8(id));
	main->AttachDock(dock, false);
	// Hidden first and floated second, so that the new dock doesn't flash up as a window of its
	// own.
	dock->setVisible(false);
	dock->setFloating(true);
	return true;
}

void VUKStudioAPI::vuk_frontend_remove_dock(const char *id)
{
	expect_ui_thread("vuk_frontend_remove_dock");
	main->DetachDock(QString::fromUtf8(id));
}

bool VUKStudioAPI::vuk_frontend_add_custom_dock(const char *id, void *dock)
{
	expect_ui_thread("vuk_frontend_add_custom_dock");
	if (refuse_taken_dock_name(main, id))
		return false;
	// Here the plug-in brings a finished dock, so the pointer has to be that of a QDockWidget and
	// no VUKDock is put around it.
	auto *widget = static_cast<QDockWidget *>(dock);
	widget->setObjectName(QString::fromUtf8(id));
	// While the docks are locked, the new one gets no features either; otherwise it alone could be
	// moved or closed.
	widget->setFeatures(main->ui->lockDocks->isChecked()
				    ? QDockWidget::NoDockWidgetFeatures
				    : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
					      QDockWidget::DockWidgetFloatable);
	main->addDockWidget(Qt::RightDockWidgetArea, widget);
	main->RegisterCustomDock(widget);
	return true;
}

// A multitrack stream carries the stream while its output exists, prepared or running.
vuk_output *VUKStudioAPI::vuk_frontend_get_streaming_output()
{
	// There may be no output handler, and then all three output getters return null.
	BasicOutputHandler *handler = main->outputHandler.get();
	if (!handler)
		return nullptr;
	if (MultitrackVideoOutput *multitrack = handler->multitrackVideo.get()) {
		// The lock covers both the test and the taking of the reference, so the multitrack output
		// can't be swapped in between. The caller's reference keeps the output alive after the
		// lock is gone.
		std::lock_guard lock(multitrack->currentMutex);
		if (multitrack->current && multitrack->current->output)
			return vuk_output_get_ref(multitrack->current->output);
	}
	// With no multitrack output the ordinary stream output is returned, again with a reference for
	// the caller.
	return vuk_output_get_ref(handler->streamOutput);
}

vuk_output *VUKStudioAPI::vuk_frontend_get_recording_output()
{
	BasicOutputHandler *handler = main->outputHandler.get();
	return handler ? vuk_output_get_ref(handler->fileOutput) : nullptr;
}

vuk_output *VUKStudioAPI::vuk_frontend_get_replay_buffer_output()
{
	BasicOutputHandler *handler = main->outputHandler.get();
	return handler ? vuk_output_get_ref(handler->replayBuffer) : nullptr;
}

config_t *VUKStudioAPI::vuk_frontend_get_profile_config()
{
	return main->Config();
}

config_t *VUKStudioAPI::vuk_frontend_get_app_config()
{
	return App()->GetAppConfig();
}

config_t *VUKStudioAPI::vuk_frontend_get_user_config()
{
	return App()->GetUserConfig();
}

ProjectorType ProjectorTypeOfName(const char *type)
{
	const std::pair<const char *, ProjectorType> names[] = {
		{"Source", ProjectorType::Source},
		{"Scene", ProjectorType::Scene},
		{"StudioProgram", ProjectorType::StudioProgram},
		{"Multiview", ProjectorType::Multiview},
	};
	if (type)
		for (const auto &[name, kind] : names)
			if (astrcmpi(type, name) == 0)
				return kind;
	return ProjectorType::Preview;
}

void VUKStudioAPI::vuk_frontend_open_projector(const char *type, int monitor, const char *geometry, const char *name)
{
	SavedProjectorInfo info;
	info.type = ProjectorTypeOfName(type);
	info.monitor = monitor;
	// A std::string can't be built from a null pointer, so missing texts become empty ones.
	info.geometry = geometry ? geometry : "";
	info.name = name ? name : "";
	// The slot receives a pointer to this method's local variable, so the call has to wait; a
	// queued call would find it gone. For the same reason the slot must not keep the pointer.
	QMetaObject::invokeMethod(main, "OpenSavedProjector", waiting_connection(), Q_ARG(SavedProjectorInfo *, &info));
}

void VUKStudioAPI::vuk_frontend_save()
{
	main->SaveProject();
}

void VUKStudioAPI::vuk_frontend_defer_save_begin()
{
	// While saving is deferred, on_event holds back all events but the exit and the collection's
	// cleanup. A begin without its end would leave plug-ins without the rest.
	QMetaObject::invokeMethod(main, "DeferSaveBegin");
}

void VUKStudioAPI::vuk_frontend_defer_save_end()
{
	QMetaObject::invokeMethod(main, "DeferSaveEnd");
}

void VUKStudioAPI::vuk_frontend_push_ui_translation(vuk_frontend_translate_ui_cb translate)
{
	App()->PushUITranslation(translate);
}

void VUKStudioAPI::vuk_frontend_pop_ui_translation()
{
	App()->PopUITranslation();
}

vuk_service *VUKStudioAPI::vuk_frontend_get_streaming_service()
{
	return main->GetService();
}

void VUKStudioAPI::vuk_frontend_set_streaming_service(vuk_service *service)
{
	// A null service is ignored and the present one stays.
	if (service)
		main->service = VUKService(service);
}

void VUKStudioAPI::vuk_frontend_save_streaming_service()
{
	main->SaveService();
}

bool VUKStudioAPI::vuk_frontend_preview_program_mode_active()
{
	return main->previewProgramMode;
}

void VUKStudioAPI::vuk_frontend_set_preview_program_mode(bool enable)
{
	main->SetPreviewProgramMode(enable);
}

void VUKStudioAPI::vuk_frontend_trigger_transition()
{
	QMetaObject::invokeMethod(main, "TransitionClicked");
}

bool VUKStudioAPI::vuk_frontend_preview_enabled()
{
	return main->previewEnabled;
}

void VUKStudioAPI::vuk_frontend_set_preview_enabled(bool enable)
{
	// Asking for the state that already holds does nothing, so the display isn't set up again.
	if (main->previewEnabled != enable)
		main->EnablePreviewDisplay(enable);
}

vuk_source *VUKStudioAPI::vuk_frontend_get_current_preview_scene()
{
	// Outside studio mode there is no separate preview scene, so the answer is null and not the
	// current scene.
	if (!main->previewProgramMode)
		return nullptr;
	VUKSourceAutoRelease scene = main->currentScene.Source();
	return vuk_source_get_ref(scene);
}

void VUKStudioAPI::vuk_frontend_set_current_preview_scene(vuk_source *scene)
{
	// Outside studio mode the request is dropped. Unlike vuk_frontend_set_current_scene this
	// doesn't wait, so from another thread the change may come after the return.
	if (main->previewProgramMode)
		QMetaObject::invokeMethod(main, "SetCurrentScene", Q_ARG(VUKSource, VUKSource(scene)),
					  Q_ARG(bool, false));
}

void VUKStudioAPI::vuk_frontend_take_screenshot()
{
	QMetaObject::invokeMethod(main, "Screenshot");
}

void VUKStudioAPI::vuk_frontend_take_source_screenshot(vuk_source *source)
{
	QMetaObject::invokeMethod(main, "Screenshot", Q_ARG(VUKSource, VUKSource(source)));
}

vuk_output *VUKStudioAPI::vuk_frontend_get_virtualcam_output()
{
	return nullptr;
}

void VUKStudioAPI::vuk_frontend_start_virtualcam()
{
	QMetaObject::invokeMethod(main, "StartVirtualCam");
}

void VUKStudioAPI::vuk_frontend_stop_virtualcam()
{
	QMetaObject::invokeMethod(main, "StopVirtualCam");
}

bool VUKStudioAPI::vuk_frontend_virtualcam_active()
{
	return OutputFlags().virtualCamActive;
}

int VUKStudioAPI::vuk_frontend_reset_video()
{
	return main->ResetVideo();
}

void VUKStudioAPI::vuk_frontend_open_source_properties(vuk_source *source)
{
	// A null source isn't an error: OpenProperties then takes the current item's source, and does
	// nothing if there is no such item.
	QMetaObject::invokeMethod(main, "OpenProperties", Q_ARG(VUKSource, VUKSource(source)));
}

void VUKStudioAPI::vuk_frontend_open_source_filters(vuk_source *source)
{
	QMetaObject::invokeMethod(main, "OpenFilters", Q_ARG(VUKSource, VUKSource(source)));
}

void VUKStudioAPI::vuk_frontend_open_source_interaction(vuk_source *source)
{
	// Null falls back to the current item's source, as with the properties window.
	QMetaObject::invokeMethod(main, "OpenInteraction", Q_ARG(VUKSource, VUKSource(source)));
}

void VUKStudioAPI::vuk_frontend_open_sceneitem_edit_transform(vuk_sceneitem *item)
{
	// This takes a scene item and not a source, because the transform belongs to the item; null
	// stands for the current item.
	QMetaObject::invokeMethod(main, "OpenEditTransform", Q_ARG(VUKSceneItem, VUKSceneItem(item)));
}

// No recording has a path of its own until the output handler records.
char *VUKStudioAPI::vuk_frontend_get_current_record_output_path()
{
	return nullptr;
}

const char *VUKStudioAPI::vuk_frontend_get_locale_string(const char *key)
{
	// The text isn't copied, so the plug-in must not free it, unlike the texts made with
	// copy_text.
	return App()->GetString(key);
}

bool VUKStudioAPI::vuk_frontend_is_theme_dark()
{
	const ThemeEntry *theme = App()->GetTheme();
	// With no theme loaded the answer is false.
	return theme && theme->isDark;
}

char *VUKStudioAPI::vuk_frontend_get_last_recording()
{
	return copy_text("");
}

char *VUKStudioAPI::vuk_frontend_get_last_screenshot()
{
	return copy_text("");
}

char *VUKStudioAPI::vuk_frontend_get_last_replay()
{
	return copy_text("");
}

void VUKStudioAPI::vuk_frontend_add_undo_redo_action(const char *name, const vuk_frontend_undo_redo_cb undo,
						     const vuk_frontend_undo_redo_cb redo, const char *undo_data,
						     const char *redo_data, bool repeatable)
{
	// The stack keeps both callbacks, so they must stay callable as long as the action can be
	// undone or redone. The text they receive belongs to the stack's call; a callback that needs
	// it later has to copy it.
	expect_ui_thread("vuk_frontend_add_undo_redo_action");
	// A missing text stands for an empty one.
	main->undoStack.add_action(
		QString::fromUtf8(name), [undo](const std::string &data) { undo(data.c_str()); },
		[redo](const std::string &data) { redo(data.c_str()); }, undo_data ? undo_data : "",
		redo_data ? redo_data : "", repeatable);
}

vuk_canvas *VUKStudioAPI::vuk_frontend_add_canvas(const char *name, struct vuk_video_info *ovi, int flags)
{
	expect_ui_thread("vuk_frontend_add_canvas");
	vuk_canvas *canvas = vuk_canvas_create(name, ovi, uint32_t(flags));
	// A canvas that can't be created is neither listed nor announced.
	if (!canvas)
		return nullptr;
	// The window's list takes over the reference from the creation. The canvas is listed before
	// the event goes out, so a plug-in that asks for the canvases in its handler finds the new
	// one.
	main->canvases.emplace_back(canvas);
	if (main->api)
		main->api->on_event(VUK_FRONTEND_EVENT_CANVAS_ADDED);
	// The caller gets a second reference, independent of the one in the window's list, and has to
	// release it.
	return vuk_canvas_get_ref(canvas);
}

bool VUKStudioAPI::vuk_frontend_remove_canvas(vuk_canvas *canvas)
{
	expect_ui_thread("vuk_frontend_remove_canvas");
	return main->RemoveCanvas(VUKCanvas(canvas));
}

void VUKStudioAPI::vuk_frontend_get_canvases(struct vuk_frontend_canvas_list *canvases)
{
	expect_ui_thread("vuk_frontend_get_canvases");
	// Each listed canvas carries a reference that the caller must release; one that no longer
	// gives a reference is left out.
	for (const auto &owned : main->canvases)
		if (vuk_canvas *canvas = vuk_canvas_get_ref(owned))
			da_push_back(canvases->canvases, &canvas);
}
