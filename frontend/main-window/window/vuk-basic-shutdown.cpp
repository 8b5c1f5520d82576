// When the main window may close, the window settings it keeps, and the one shutdown sequence
// that ends the event loop; also the reaction to minimising.
#include "main-window/vuk-basic.hpp"

#include "app/remote-request.hpp"
#include "app/remote-text.hpp"
#include "common/vuk-event-filter.hpp"
#include "app/startup-options.hpp"
#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-view.h"
#include "main-window/auth/auth.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "common/browser-panel.hpp"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "common/vuk-qt-display.hpp"

#include "ui_VUKBasic.h"

#include <QCloseEvent>
#include <QThread>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <chrono>

namespace {

// 32.1.0, packed as the configuration stores versions.
constexpr uint32_t saved_program_version = MakeVersion(32, 1, 0);

// A hidden window is skipped: SetShowing stored its geometry before hiding it.
void save_geometry_of(QWidget *window, config_t *user)
{
	if (window->isVisible())
		config_set_string(user, "BasicWindow", "geometry", window->saveGeometry().toBase64().constData());
}

// valid() is asked first, since waiting on a future without a state is undefined. The zero timeout
// makes this a poll that does not block.
bool stream_setup_pending(const std::shared_future<void> &setup)
{
	return setup.valid() && setup.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void wait_for(const std::unique_ptr<QThread> &thread)
{
	if (thread)
		thread->wait();
}

void destroy_display_of(VUKQTDisplay *display)
{
	if (display)
		display->DestroyDisplay();
}

} // namespace

// Keeps a second close from starting while the exit question is open or after shutdown has begun.
// A close that comes from the window system does not pass here, so closeEvent repeats the test.
void VUKBasic::close()
{
	if (confirmingExit || shutdownHandled)
		return;
	QWidget::close();
}

// Asks only if the setting is on and an output is active, and not after clearing the scene data
// has failed.
bool VUKBasic::ShouldConfirmExit() const
{
	if (!config_get_bool(App()->GetUserConfig(), "General", "ConfirmOnExit"))
		return false;
	if (!outputHandler || !outputHandler->Active())
		return false;
	return !clearingFailed;
}

// Goes through the reasons to stay open in turn: busy scene data, a running stream setup or
// blocking wait, a remux that will not close, and the exit question. Only when none holds does the
// base class decide, and an accepted event leads to Shutdown.
void VUKBasic::closeEvent(QCloseEvent *event)
{
	if (confirmingExit || shutdownHandled)
		return;
	if (sceneDataBusy > 0) {
		event->ignore();
		// Remembers that the close is still wanted once the scene data is free.
		closePostponed = true;
		return;
	}
	save_geometry_of(this, App()->GetUserConfig());

	// Tearing the window down under a running wait would pull its objects from under it.
	if (stream_setup_pending(pendingStreamSetup) || blockingLoopDepth.load() != 0) {
		event->ignore();
		// Tries again in a second through close(), and goes on doing so as long as the wait lasts.
		QTimer::singleShot(1000, this, &VUKBasic::close);
		return;
	}
	if (remux && !remux->close()) {
		event->ignore();
		// The exit was refused, so the restart request is dropped; left set, it would turn a later
		// ordinary exit into a restart.
		startupOptions.restartRequested = false;
		return;
	}
	if (ShouldConfirmExit()) {
		event->ignore();
		startupOptions.restartRequested = false;
		if (confirmingExit)
			return;
		// The question runs an event loop of its own, in which another close can arrive; the flag
		// makes it return early instead of opening a second question.
		confirmingExit = true;
		// The window may be in the tray, and the question needs a visible parent.
		SetShowing(true);
		const QMessageBox::StandardButton answer = VUKMessageBox::question(
			this, LocaleString("ConfirmExit.Title"), LocaleString("ConfirmExit.Text"),
			QMessageBox::Ok | QMessageBox::Cancel);
		confirmingExit = false;
		// The event was already ignored, so shutdown is started directly and not through the base
		// class.
		if (answer != QMessageBox::Cancel)
			Shutdown();
		return;
	}
	QMainWindow::closeEvent(event);
	if (event->isAccepted())
		Shutdown();
}

// Has to run while the docks, the scene data and auth still exist, since their state is written
// here. Shutdown calls it before it clears them.
void VUKBasic::SaveWindowSettings()
{
	config_t *user = App()->GetUserConfig();
	save_geometry_of(this, user);
	// Written whether or not a save is pending: what was made while saving was suspended has none.
	SaveProjectNow();
	config_set_string(user, "BasicWindow", "DockState", saveState().toBase64().constData());

	config_t *global = App()->GetAppConfig();
	config_set_int(global, "General", "LastVersion", saved_program_version);
	config_save_safe(global, "tmp", nullptr);

	config_set_bool(user, "BasicWindow", "PreviewEnabled", previewEnabled);
	config_set_bool(user, "BasicWindow", "AlwaysOnTop", ui->actionAlwaysOnTop->isChecked());
	config_set_bool(user, "BasicWindow", "SceneDuplicationMode", sceneDuplicationMode);
	config_set_bool(user, "BasicWindow", "SwapScenesMode", swapScenesMode);
	config_set_bool(user, "BasicWindow", "EditPropertiesMode", editPropertiesMode);
	config_set_bool(user, "BasicWindow", "PreviewProgramMode", previewProgramMode);
	config_set_bool(user, "BasicWindow", "DocksLocked", ui->lockDocks->isChecked());
	config_set_bool(user, "BasicWindow", "SideDocks", ui->sideDocks->isChecked());
	// A list kept while the library was present survives runs without it.
	if (browserPanel)
		SaveExtraBrowserDocks();
	// Comes after the settings above, which until now were changed only in memory.
	config_save_safe(user, "tmp", nullptr);
	Auth::Save();
}

// Runs once. The order matters: stop requests and displays, wait for the threads, save, clear the
// scene data, cut off the front-end callbacks, then destroy what is left and ask the application
// to quit.
void VUKBasic::Shutdown()
{
	if (shutdownHandled)
		return;
	if (sceneDataBusy > 0) {
		// Only notes the wish to shut down; nothing has been torn down at this point.
		shutdownPostponed = true;
		return;
	}
	blog(LOG_INFO, "==== Shutting down ==================================================");
	// Set before anything below can deliver events, so that a close or a second Shutdown arriving
	// in between returns at once.
	shutdownHandled = true;
	// The waits below have no limit: request threads must end their transfers now.
	SetRemoteRequestsAborted(true);

	destroy_display_of(ui->preview);
	DestroyPrimitives();
	destroy_display_of(program);
	if (outputHandler && outputHandler->VirtualCamActive())
		StopVirtualCam();

	wait_for(whatsNewInfoThread);
	wait_for(whatsNewBrowserInitThread);
	wait_for(updateCheckThread);
	if (logUploadThread)
		logUploadThread->wait();
	if (patronJsonThread)
		patronJsonThread->wait();
	if (extraWorkerThread && extraWorkerThread->isRunning()) {
		extraWorkerThread->wait();
		extraWorkerThread.reset();
	}

	// Delivers what the finished threads queued for the window while the objects it refers to
	// still exist.
	QCoreApplication::sendPostedEvents();
	signalHandlers.clear();

	SaveWindowSettings();
	browserDockUrls.clear();
	browserDockTitles.clear();
	browserDocks.clear();
	auth.reset();
	pluginDockNames.clear();
	customDockNames.clear();
	pluginDocks.clear();

	// Sent while the scene data is still there, so listeners can use it; the exit event follows
	// once it is cleared.
	OnEvent(VUK_FRONTEND_EVENT_SHUTTING_DOWN);
	// Raised after the last save, so that clearing the scenes is not stored as an empty
	// collection.
	disableSaving++;
	ClearSceneData();
	OnEvent(VUK_FRONTEND_EVENT_EXIT);
	// The library holds no table from here on; plug-ins may still hold the object, so it stays.
	vuk_frontend_set_callbacks_internal(nullptr);
	api = nullptr;
	applicationShutdown();
	// Deletion waits for the event loop, so the window still exists for the signal below. The quit
	// call is queued for the same loop.
	deleteLater();
	emit mainWindowClosed();
	QMetaObject::invokeMethod(App(), "quit", Qt::QueuedConnection);
}

void VUKBasic::changeEvent(QEvent *event)
{
	if (event->type() != QEvent::WindowStateChange)
		return;
	auto *stateEvent = static_cast<QWindowStateChangeEvent *>(event);
	if (isMinimized()) {
		if (trayIcon && trayIcon->isVisible() &&
		    config_get_bool(App()->GetUserConfig(), "BasicWindow", "SysTrayMinimizeToTray")) {
			// SetShowing turns the preview display off when it hides the window, so this path
			// returns without doing it.
			ToggleShowHide();
			return;
		}
		if (previewEnabled)
			EnablePreviewDisplay(false);
	} else if ((stateEvent->oldState() & Qt::WindowMinimized) && isVisible() && previewEnabled) {
		// Reached only on coming back from the minimised state; maximising, for instance, leaves
		// the display as it is.
		EnablePreviewDisplay(true);
	}
}

void VUKBasic::applicationShutdown()
{
	QCoreApplication::sendPostedEvents();
	// Deferred deletions are asked for by type, because the plain call above can leave them
	// waiting.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	if (updateCheckThread && updateCheckThread->isRunning())
		updateCheckThread->wait();

	delete hotkeyEventFilter;
	delete trayIcon;
	delete program;
	delete cpuUsageTimer;
	os_cpu_usage_info_destroy(cpuUsageInfo);
	cpuUsageInfo = nullptr;
	// Taken away before the hotkeys are unregistered, so a key pressed meanwhile is not queued to
	// a window that is going away.
	vuk_hotkey_set_callback_routing_func(nullptr, nullptr);
	ClearHotkeys();

	service = VUKService();
	outputHandler.reset();
	ReleaseBrowserPanel();
	// Delivers what the teardown above has posted while the window is still alive to receive it.
	QCoreApplication::sendPostedEvents();
}
