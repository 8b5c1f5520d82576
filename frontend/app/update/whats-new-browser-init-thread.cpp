// The wait runs here so that the UI thread never blocks on the library.
#include "app/update/whats-new-browser-init-thread.hpp"

#include "main-window/docks/browser-panel.hpp"

void WhatsNewBrowserInitThread::run()
{
	if (browserPanel)
		browserPanel->wait_for_browser_init();
	emit Result(url);
}
