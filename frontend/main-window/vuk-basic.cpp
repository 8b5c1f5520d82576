// The main window's start-up, settings and shutdown.
#include "main-window/vuk-basic.hpp"

#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "dialogs/vuk-event-filter.hpp"
#include "libvuk/vuk-modules.h"

#include <QCloseEvent>

// Brings the main window up, stores its geometry and ends the program once. VUKInit loads the
// modules and restores the geometry before the window is shown. Shutdown and closeEvent are two
// ways to the same end and share the closing flag, so the application's quit is queued only once.
VUKBasic::VUKBasic(QWidget *parent) : QMainWindow(parent)
{
	setWindowTitle("VUK Studio");
	resize(1280, 720);
	VUKEventFilter *shortcut_filter = CreateShortcutFilter();
	shortcut_filter->setParent(this);
	installEventFilter(shortcut_filter);
}

void VUKBasic::VUKInit()
{
	vuk_module_failure_info failures = {};
	App()->LoadModules(&failures);
	vuk_module_failure_info_free(&failures);
	// With no stored geometry the size set in the constructor stays.
	const QByteArray geometry =
		QByteArray::fromBase64(config_get_string(App()->GetUserConfig(), "BasicWindow", "geometry"));
	if (!geometry.isEmpty())
		restoreGeometry(geometry);
	show();
}

void VUKBasic::SaveWindowSettings()
{
	config_t *user = App()->GetUserConfig();
	config_set_string(user, "BasicWindow", "geometry", saveGeometry().toBase64().constData());
	config_save_safe(user, "tmp", nullptr);
}

void VUKBasic::Shutdown()
{
	if (closing)
		return;
	// Set before close(), so closeEvent skips its own save and quit and only emits
	// mainWindowClosed and accepts.
	closing = true;
	close();
	QMetaObject::invokeMethod(App(), "quit", Qt::QueuedConnection);
}

void VUKBasic::closeEvent(QCloseEvent *event)
{
	if (!closing) {
		SaveWindowSettings();
		closing = true;
		// Queued, so quit runs from the event loop after this handler has returned.
		QMetaObject::invokeMethod(App(), "quit", Qt::QueuedConnection);
	}
	emit mainWindowClosed();
	event->accept();
}
