// The log viewer's frame, a window of its own: its name, title and size.
#include "dialogs/vuk-log-viewer.hpp"

#include "dialogs/locale-string.hpp"

VUKLogViewer::VUKLogViewer() : QDialog(nullptr)
{
	setObjectName("VUKLogViewer");
	setWindowTitle(LocaleString("LogViewer"));
	resize(805, 300);
	setSizeGripEnabled(true);
}
