// The custom browser dock: the title it keeps across pages and the release of its page on close.
#include "main-window/docks/browser-dock.hpp"

#include "common/browser-panel.hpp"

#include <QCloseEvent>
#include <QUuid>

BrowserDock::BrowserDock(const QString &dockTitle) : VUKDock(dockTitle), title(dockTitle)
{
	setAttribute(Qt::WA_NativeWindow);
}

void BrowserDock::SetWidget(QCefWidget *widget)
{
	delete browser;
	browser = widget;
	setWidget(widget);
}

void BrowserDock::showEvent(QShowEvent *event)
{
	VUKDock::showEvent(event);
	setWindowTitle(title);
}

void BrowserDock::closeEvent(QCloseEvent *event)
{
	VUKDock::closeEvent(event);
	if (event->isAccepted() && browser && BrowserPanelVersion() >= 2)
		browser->closeBrowser();
}

QString BrowserDockIdentity(const QString &given)
{
	QString identity = given.isEmpty() ? QUuid::createUuid().toString() : given;
	identity.remove('{').remove('}').remove('-');
	return identity;
}
