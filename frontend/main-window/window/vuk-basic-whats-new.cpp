// The what's-new flow of the main window: fetch the list, decide whether its page is due, wait for
// the browser panel library and open the page's window.
#include "main-window/vuk-basic.hpp"

#include "app/update/whats-new-browser-init-thread.hpp"
#include "app/update/whats-new-decision.hpp"
#include "app/update/whats-new-info-thread.hpp"
#include "dialogs/vuk-whats-new.hpp"
#include "common/browser-panel.hpp"

void VUKBasic::StartWhatsNewInfoThread()
{
	auto thread = std::make_unique<WhatsNewInfoThread>();
	connect(thread.get(), &WhatsNewInfoThread::Result, this, &VUKBasic::HandleWhatsNewJson, Qt::QueuedConnection);
	whatsNewInfoThread = std::move(thread);
	whatsNewInfoThread->start();
}

void VUKBasic::HandleWhatsNewJson(const QString &text)
{
	if (shutdownHandled)
		return;
	const std::optional<std::string> page = TakeDueWhatsNewPage(App()->GetAppConfig(), text.toStdString());
	if (!page)
		return;
	if (browserPanel)
		browserPanel->init_browser();
	// A thread object must not go while its thread runs; the earlier wait ends with the library's.
	if (whatsNewBrowserInitThread)
		whatsNewBrowserInitThread->wait();
	auto thread = std::make_unique<WhatsNewBrowserInitThread>(QString::fromStdString(*page));
	connect(thread.get(), &WhatsNewBrowserInitThread::Result, this, &VUKBasic::OpenWhatsNewWindow,
		Qt::QueuedConnection);
	whatsNewBrowserInitThread = std::move(thread);
	whatsNewBrowserInitThread->start();
}

void VUKBasic::OpenWhatsNewWindow(const QString &url)
{
	if (shutdownHandled)
		return;
	if (whatsNewWindow)
		whatsNewWindow->close();
	// The window shows itself once its page is in place; without a page it stays hidden.
	whatsNewWindow = new VUKWhatsNew(this, url.toStdString());
}
