// The browser widget: its page lives in an engine view that close-browser releases and the next
// show brings back at the last address.
#include "browser-widget.hpp"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>

namespace {

// The name ties the entry to this widget: InstallStartupScript looks it up to drop the previous
// script before adding the next, so scripts do not pile up on the page.
const char *const startup_script_name = "vuk-browser-startup";

// A page that opens its pop-ups in windows of their own when its widget allows them. The flag is
// shared, as a pop-up window may outlive the widget whose page opened it.
class BrowserPage : public QWebEnginePage {
      public:
	BrowserPage(QWebEngineProfile *profile, QObject *parent, std::shared_ptr<const bool> popupsAllowed)
	    : QWebEnginePage(profile, parent), popupsAllowed(std::move(popupsAllowed))
	{
	}

      protected:
	QWebEnginePage *createWindow(WebWindowType) override
	{
		// The flag is read at each request, so a change made by allowAllPopups also counts for
		// pages and pop-ups already open.
		if (!*popupsAllowed)
			return nullptr;
		auto *window = new QWebEngineView();
		// The window has no parent to delete it, so closing it does; the page is its child and
		// goes with it.
		window->setAttribute(Qt::WA_DeleteOnClose);
		auto *page = new BrowserPage(profile(), window, popupsAllowed);
		window->setPage(page);
		connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
		connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
		window->resize(800, 600);
		window->show();
		return page;
	}

      private:
	std::shared_ptr<const bool> popupsAllowed;
};

} // namespace

BrowserWidget::BrowserWidget(QWidget *parent, const QString &pageUrl, QWebEngineProfile *pageProfile)
    : QCefWidget(parent), profile(pageProfile), url(pageUrl)
{
	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	OpenView();
}

void BrowserWidget::OpenView()
{
	// The constructor and each show come here, so an existing view must be kept. The profile
	// pointer turns null once the profile is deleted, and then no view is made.
	if (view || !profile)
		return;
	view = new QWebEngineView(this);
	auto *page = new BrowserPage(profile, view, popupsAllowed);
	view->setPage(page);
	// This comes before setUrl, as a script run at document creation misses a document that
	// already exists.
	InstallStartupScript();
	connect(view, &QWebEngineView::titleChanged, this, &BrowserWidget::titleChanged);
	// Links and redirects are remembered too, so a rebuilt view loads the last page reached, not
	// the first one asked for.
	connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl &address) {
		url = address.toString();
		emit urlChanged(url);
	});
	layout()->addWidget(view);
	view->setUrl(QUrl(url));
}

void BrowserWidget::setURL(const std::string &address)
{
	url = QString::fromStdString(address);
	// Without a view the address just waits in url for OpenView.
	if (view)
		view->setUrl(QUrl(url));
}

void BrowserWidget::setStartupScript(const std::string &script)
{
	startupScript = QString::fromStdString(script);
	InstallStartupScript();
}

void BrowserWidget::InstallStartupScript()
{
	if (!view)
		return;
	QWebEngineScriptCollection &scripts = view->page()->scripts();
	for (const QWebEngineScript &old : scripts.find(startup_script_name))
		scripts.remove(old);
	if (startupScript.isEmpty())
		return;
	QWebEngineScript entry;
	entry.setName(startup_script_name);
	entry.setSourceCode(startupScript);
	entry.setInjectionPoint(QWebEngineScript::DocumentCreation);
	entry.setWorldId(QWebEngineScript::MainWorld);
	entry.setRunsOnSubFrames(false);
	scripts.insert(entry);
}

void BrowserWidget::allowAllPopups(bool allow)
{
	*popupsAllowed = allow;
}

void BrowserWidget::closeBrowser()
{
	// The QPointer reads null after this, which is what lets OpenView build a new view.
	delete view;
}

void BrowserWidget::showEvent(QShowEvent *event)
{
	QCefWidget::showEvent(event);
	OpenView();
}
