// The core start with the main window, the core's UI tasks, hotkey focus rules, module loading
// and the core's shutdown.
#include "app/vuk-app.hpp"

#include "app/app-paths.hpp"
#include "app/crash-handler.hpp"
#include "app/plugin-manager.hpp"
#include "app/remote-request.hpp"
#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "app/time-texts.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-hotkey.h"
#include "libvuk/vuk.h"
#include "main-window/vuk-basic.hpp"

#include <QMetaObject>
#include <QThread>

namespace {

const char *bool_text(bool value)
{
	return value ? "true" : "false";
}

} // namespace

// The task and its parameter travel in a VoidFunc to VUKApp::Exec on the application object's
// thread. Without wait, a call from that thread runs at once and one from another thread is
// queued. With wait, another thread blocks until Exec returns.
void ui_task_handler(vuk_task_t task, void *param, bool wait)
{
	VUKApp *app = App();
	auto call = [task, param]() { task(param); };
	// A blocking queued call to the caller's own thread would deadlock, so a waiting caller
	// already on the application's thread gets a direct call.
	const Qt::ConnectionType type =
		!wait ? Qt::AutoConnection
		      : (QThread::currentThread() == app->thread() ? Qt::DirectConnection
								   : Qt::BlockingQueuedConnection);
	// Exec is found by name at run time, so it must stay a slot, and a queued call needs the
	// VoidFunc type that VUKInit registers.
	QMetaObject::invokeMethod(app, "Exec", type, Q_ARG(VoidFunc, VoidFunc(call)));
}

bool VUKApp::VUKInit()
{
	profile_start("VUKApp::VUKInit");
	// The destructor closes the profiler section on every return path, the early failures
	// included.
	struct SectionEnd {
		~SectionEnd() { profile_end("VUKApp::VUKInit"); }
	} section_end;

	qRegisterMetaType<VoidFunc>("VoidFunc");

	const std::string root = GetConfigRoot();
	if (root.empty())
		return false;
	const std::string module_config = root + "/vuk-studio/plugin_config";
	if (!vuk_startup(locale.c_str(), module_config.c_str(), profilerNameStore))
		return false;
	// Set only after a successful startup, so a failed one never leads to vuk_shutdown.
	coreInitialized = true;
	vuk_set_ui_task_handler(ui_task_handler);

	const bool browser_acceleration = config_get_bool(GetAppConfig(), "General", "BrowserHWAccel");
	vuk_data *private_settings = vuk_data_create();
	vuk_data_set_bool(private_settings, "BrowserHWAccel", browser_acceleration);
	vuk_apply_private_data(private_settings);
	vuk_data_release(private_settings);

	blog(LOG_INFO, "Current Date/Time: %s", CurrentDateTimeString().c_str());
	blog(LOG_INFO, "Browser Hardware Acceleration: %s", bool_text(browser_acceleration));
	blog(LOG_INFO, "Hide VUK windows from screen capture: %s",
	     bool_text(config_get_bool(GetUserConfig(), "BasicWindow", "HideVUKWindowsFromCapture")));
	blog(LOG_INFO, "Qt Version: %s (runtime), %s (compiled)", qVersion(), QT_VERSION_STR);
	blog(LOG_INFO, "Portable mode: %s", bool_text(startupOptions.portableMode));
	if (startupOptions.safeMode)
		blog(LOG_WARNING, "Safe Mode enabled.");
	else if (startupOptions.onlyBundledPlugins)
		blog(LOG_WARNING, "Third-party plugins disabled.");

	connect(crashHandler.get(), &VUK::CrashHandler::crashLogUploadFailed, this,
		[this](const QString &error) { emit logUploadFailed(VUK::LogFileType::LastCrashLog, error); });
	connect(crashHandler.get(), &VUK::CrashHandler::crashLogUploadFinished, this,
		[this](const QString &url) { emit logUploadFinished(VUK::LogFileType::LastCrashLog, url); });

	// Closing the last window must not end the program by itself; the shutdown below hangs on
	// aboutToQuit.
	setQuitOnLastWindowClosed(false);
	mainWindow = new VUKBasic();
	// Qt deletes the window once its close is accepted. mainWindow is a QPointer and then turns
	// null, which is why its users test it first.
	mainWindow->setAttribute(Qt::WA_DeleteOnClose, true);
	connect(mainWindow, &VUKBasic::mainWindowClosed, crashHandler.get(),
		&VUK::CrashHandler::applicationShutdownHandler);
	// The window shuts down before the core it uses. Both tests matter, because the window may
	// already be deleted and the core already stopped.
	connect(this, &QCoreApplication::aboutToQuit, this, [this]() {
		// Shutdown waits for request threads without a limit; this ends their transfers.
		SetRemoteRequestsAborted(true);
		if (mainWindow)
			mainWindow->Shutdown();
		if (coreInitialized)
			applicationShutdown();
	});
	mainWindow->VUKInit();

	connect(this, &QGuiApplication::applicationStateChanged, this, &VUKApp::ApplyHotkeyBackgroundPress);
	// The signal reports only later changes, so the present state is applied once by hand.
	ApplyHotkeyBackgroundPress(applicationState());
	return true;
}

// Both flags start as true, so a missing or unknown value leaves hotkeys on everywhere.
// "DisableHotkeysInFocus", in any letter case, gives in focus false and out of focus true.
void VUKApp::UpdateHotkeyFocusSetting(bool apply)
{
	hotkeysEnabledInFocus = true;
	hotkeysEnabledOutOfFocus = true;
	const char *focus_type = config_get_string(GetUserConfig(), "General", "HotkeyFocusType");
	if (focus_type && astrcmpi(focus_type, "DisableHotkeysInFocus") == 0)
		hotkeysEnabledInFocus = false;
	else if (focus_type && astrcmpi(focus_type, "DisableHotkeysOutOfFocus") == 0)
		hotkeysEnabledOutOfFocus = false;
	if (apply)
		ApplyHotkeyBackgroundPress(applicationState());
}

void VUKApp::DisableHotkeys()
{
	// The out-of-focus flag keeps its value; UpdateHotkeyFocusSetting sets both again from the
	// configuration.
	hotkeysEnabledInFocus = false;
	ApplyHotkeyBackgroundPress(applicationState());
}

void VUKApp::ApplyHotkeyBackgroundPress(Qt::ApplicationState state)
{
	// Every state but ApplicationActive, such as inactive or hidden, counts as out of focus.
	vuk_hotkey_enable_background_press(state == Qt::ApplicationActive ? hotkeysEnabledInFocus
									  : hotkeysEnabledOutOfFocus);
}

// The plugin manager's two steps enclose the whole load, and the post-load call comes after all
// modules were loaded and logged.
void VUKApp::LoadModules(vuk_module_failure_info *failures)
{
	constexpr const char *separator = "---------------------------------";
	pluginManager->PreLoad();
	blog(LOG_INFO, "%s", separator);
	vuk_load_all_modules2(failures);
	blog(LOG_INFO, "%s", separator);
	vuk_log_loaded_modules();
	blog(LOG_INFO, "%s", separator);
	vuk_post_load_modules();
	pluginManager->PostLoad();
}

// Runs from aboutToQuit or from the destructor. The cleared pointer and flag make a second call
// skip what is already released.
void VUKApp::applicationShutdown() noexcept
{
	if (config_get_bool(GetAppConfig(), "Audio", "DisableAudioDucking"))
		DisableAudioDucking(false);
	if (sleepInhibitor) {
		os_inhibit_sleep_set_active(sleepInhibitor, false);
		os_inhibit_sleep_destroy(sleepInhibitor);
		// The destructor destroys a non-null inhibitor too, so a pointer left here would be freed
		// twice.
		sleepInhibitor = nullptr;
	}
	if (coreInitialized) {
		vuk_shutdown();
		coreInitialized = false;
	}
}
