// The update check's run: whatever its outcome, the main window's update entries come back on.
#include "app/update/auto-update-thread.hpp"

#include "app/vuk-app.hpp"
#include "main-window/vuk-basic.hpp"

void AutoUpdateThread::run()
{
	if (VUKBasic *main = App()->GetMainWindow())
		QMetaObject::invokeMethod(main, "updateCheckFinished");
}
