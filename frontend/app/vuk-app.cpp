// Construction and destruction of the application object, its text lookup and its slots.
#include "app/vuk-app.hpp"

#include "common/dialog-provider.hpp"
#include "common/main-window-host.hpp"

#include "app/crash-handler.hpp"
#include "app/plugin-manager.hpp"
#include "app/session-end.hpp"
#include "app/startup-options.hpp"
#include "app/unix-signals.hpp"
#include "main-window/vuk-basic.hpp"
#include "app/vuk-proxy-style.hpp"
#include "app/window-display-affinity.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QSessionManager>
#include <QWidget>

// The main window as the session end sees it; it may be gone when a deferred close runs.
class MainWindowSessionHost final : public SessionEndHost {
      public:
	explicit MainWindowSessionHost(const QPointer<VUKBasic> &window) : window(window) {}
	void SaveWindowSettings() override
	{
		if (window)
			window->SaveWindowSettings();
	}
	bool ShouldConfirmExit() override { return window && window->ShouldConfirmExit(); }
	void close() override
	{
		if (window)
			window->close();
	}
	void Shutdown() override
	{
		if (window)
			window->Shutdown();
	}

      private:
	const QPointer<VUKBasic> &window;
};

// The resources live in a static library: naming them here keeps them in every program.
static void register_resources()
{
	Q_INIT_RESOURCE(vuk64);
	Q_INIT_RESOURCE(fonts);
}

void VUKApp::SetCreationAttributes()
{
	QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

VUKApp::VUKApp(int &argc, char **argv, profiler_name_store *store)
    : QApplication(argc, argv), uuid(QUuid::createUuid()), profilerNameStore(store)
{
	register_resources();
	nativeEventFilter = std::make_unique<VUK::NativeEventFilter>();
	installNativeEventFilter(nativeEventFilter.get());
	sessionHost = std::make_unique<MainWindowSessionHost>(mainWindow);
	// Session-end messages of the desktop arrive as signals here; see InstallUnixSignalHandlers.
	InstallUnixSignalHandlers(this);
	connect(this, &QGuiApplication::commitDataRequest, this, &VUKApp::commitData);
	crashHandler = startupOptions.multiInstance ? std::make_unique<VUK::CrashHandler>()
						    : std::make_unique<VUK::CrashHandler>(uuid);
	sleepInhibitor = os_inhibit_sleep_create("VUK Video/audio");
	setWindowIcon(QIcon::fromTheme("vuk", QIcon(":/res/images/vuk.png")));
	setDesktopFileName("com.vukproject.Studio");
	pluginManager = std::make_unique<PluginManager>();
}

VUKApp::~VUKApp()
{
	// A main window that did not close by itself goes before the core it uses.
	delete mainWindow.data();
	if (coreInitialized)
		applicationShutdown();
	pluginManager.reset();
	invisibleCursorStyle.reset();
	if (sleepInhibitor)
		os_inhibit_sleep_destroy(sleepInhibitor);
	text_lookup_destroy(textLookup);
	userConfig.reset();
	appConfig.reset();
	crashHandler.reset();
	removeNativeEventFilter(nativeEventFilter.get());
	RemoveUnixSignalHandlers();
}

const char *VUKApp::GetString(const char *key) const
{
	const char *text = nullptr;
	return text_lookup_getstr(textLookup, key, &text) ? text : key;
}

bool VUKApp::TranslateString(const char *key, const char **out) const
{
	for (TranslateUiCallback hook : translationHooks)
		if (hook(key, out))
			return true;
	return text_lookup_getstr(textLookup, key, out);
}

VUKBasic *VUKApp::GetMainWindow() const
{
	return mainWindow.data();
}

QObject *ProgramMainWindow()
{
	VUKApp *app = App();
	return app ? app->GetMainWindow() : nullptr;
}

QStyle *VUKApp::GetInvisibleCursorStyle()
{
	if (!invisibleCursorStyle)
		invisibleCursorStyle = std::make_unique<VUKInvisibleCursorProxyStyle>();
	return invisibleCursorStyle.get();
}

void VUKApp::addLogLine(int logLevel, const QString &message)
{
	emit logLineAdded(logLevel, message);
}

void VUKApp::Exec(VoidFunc func)
{
	func();
}

// The desktop asks before it ends the session; with no way to ask the user the end is critical.
void VUKApp::commitData(QSessionManager &manager)
{
	if (!mainWindow)
		return;
	if (HandleQueryEndSession(sessionHost.get(), !manager.allowsInteraction()))
		manager.cancel();
}

// A signal ends the session without asking: nobody is there to answer.
void VUKApp::EndSessionWithoutConfirmation()
{
	// A box open now (a start's message, a load's report) would hold the end until answered.
	SetDialogsCancelledForShutdown(true);
	if (!mainWindow) {
		// A question before the start runs a loop of its own, which quit() leaves running.
		endedBeforeStart = true;
		exit(0);
		return;
	}
	// A window still starting has read none of the settings this would write; its shutdown, which
	// waits for the start to return, saves them.
	if (mainWindow->loaded)
		HandleQueryEndSession(sessionHost.get(), true);
	HandleEndSession(sessionHost.get(), true);
}

void VUKApp::processSigInt()
{
	EndSessionWithoutConfirmation();
}

void VUKApp::processSigTerm()
{
	EndSessionWithoutConfirmation();
}

void VUKApp::processSigAbrt() {}

void VUKApp::processSigQuit() {}

bool VUKApp::notify(QObject *receiver, QEvent *event)
{
	if (event->type() == QEvent::Show && mainWindow && receiver->isWidgetType()) {
		auto *widget = static_cast<QWidget *>(receiver);
		const Qt::WindowType type = widget->windowType();
		if (widget->isWindow() && widget->windowHandle() &&
		    (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
			SetWindowDisplayAffinity(widget->windowHandle());
	}
	return QApplication::notify(receiver, event);
}

const char *LookupText(const char *key)
{
	VUKApp *app = App();
	return app ? app->GetString(key) : key;
}

QString LookupQText(const char *key)
{
	return QString::fromUtf8(LookupText(key));
}
