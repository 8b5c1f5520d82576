// Windows made with the main window as parent find it without the application object, so they
// work the same under a test's window.
#include "main-window/main-window-of.hpp"

#include "app/vuk-app.hpp"
#include "main-window/vuk-basic.hpp"

VUKBasic *MainWindowOf(const QObject *from)
{
	for (const QObject *object = from; object; object = object->parent())
		if (auto *main = qobject_cast<VUKBasic *>(const_cast<QObject *>(object)))
			return main;
	VUKApp *app = App();
	return app ? app->GetMainWindow() : nullptr;
}
