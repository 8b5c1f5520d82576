// The wait runs here so that the UI thread never blocks on the library.
#include "app/update/whats-new-browser-init-thread.hpp"

#include "common/browser-panel.hpp"

void WhatsNewBrowserInitThread::run()
{
	if (browserPanel)
		browserPanel->wait_for_browser_init();
	emit Result(url);
}
