// Windows made with the main window as parent find it without the application object, so they
// work the same under a test's window.
#include "main-window/main-window-of.hpp"

#include "common/main-window-host.hpp"
#include "main-window/vuk-basic.hpp"

VUKBasic *MainWindowOf(const QObject *from)
{
	return HostOf<VUKBasic>(from);
}
