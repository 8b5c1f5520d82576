// The dock's close handling: the hint comes after the dock has closed, from the event loop.
#include "dialogs/vuk-dock.hpp"

#include "app/vuk-app.hpp"
#include "dialogs/do-not-show-again-hint.hpp"
#include "common/locale-string.hpp"
#include "common/dialog-host.hpp"
#include "common/main-window-host.hpp"

#include <QCloseEvent>
#include <QCoreApplication>

// Queues the closing hint, lets QDockWidget settle the close, then tells the content about it. The
// hint is skipped once its flag is set in the user configuration, or while the main window shuts
// down.
void VUKDock::closeEvent(QCloseEvent *event)
{
	VUKApp *app = App();
	if (app) {
		const bool warned = config_get_bool(app->GetUserConfig(), "General", "WarnedAboutClosingDocks");
		DialogHost *main = ProgramHost<DialogHost>();
		const bool mainClosing = main && main->ShutdownHandled();
		if (!mainClosing && !warned) {
			qRegisterMetaType<VoidFunc>("VoidFunc");
			QMetaObject::invokeMethod(app, "Exec", Qt::QueuedConnection,
						  Q_ARG(VoidFunc, VoidFunc([] {
								ShowDoNotShowAgainHint(
									"WarnedAboutClosingDocks",
									LocaleString("DockCloseWarning.Title"),
									LocaleString("DockCloseWarning.Text"));
							})));
		}
	}
	QDockWidget::closeEvent(event);
	// Acceptance is known only after the base handler has run. sendEvent delivers before it
	// returns, so the event can live on the stack.
	if (widget() && event->isAccepted()) {
		QEvent closed{QEvent::Type(dockClosedEventType)};
		QCoreApplication::sendEvent(widget(), &closed);
	}
}

void VUKDock::showEvent(QShowEvent *event)
{
	QDockWidget::showEvent(event);
}
