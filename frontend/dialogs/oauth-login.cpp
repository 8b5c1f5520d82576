// Picking the login's result out of the redirect address.
#include "dialogs/oauth-login.hpp"

#include "app/service-urls.hpp"
#include "libvuk/util/base.h"
#include "main-window/auth/oauth.hpp"
#include "common/browser-panel.hpp"

#include <QVBoxLayout>

// Watches the addresses an embedded browser visits until one carries the login result.
// OpenLoginPage has to succeed first, since it creates the browser and connects its address
// changes to urlChanged, which stores the result and accepts the dialog.
OAuthLogin::OAuthLogin(QWidget *parent, bool expectToken)
    : QDialog(parent), expectToken(expectToken), authSite(QString::fromStdString(ServiceURL("AuthServiceURL", "/")))
{
}

bool OAuthLogin::OpenLoginPage(const QString &url)
{
	// One dialog opens one page: a second call after a success is refused.
	if (!browserPanel || loginPage)
		return false;
	if (!OAuth::LoginPageAllowed(url)) {
		blog(LOG_WARNING, "Login page refused: it is neither https nor on a loopback address");
		return false;
	}
	InitBrowserPanelSafeBlock();
	QCefWidget *browser = browserPanel->create_widget(this, url.toStdString(), panelCookieStore);
	if (!browser)
		return false;
	loginPage = browser;
	connect(browser, SIGNAL(urlChanged(const QString &)), this, SLOT(urlChanged(const QString &)));
	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(browser);
	resize(700, 700);
	return true;
}

void OAuthLogin::urlChanged(const QString &url)
{
	const QString marker = expectToken ? QStringLiteral("access_token=") : QStringLiteral("code=");
	const qsizetype found = url.indexOf(marker, 0, Qt::CaseSensitive);
	if (found < 0)
		return;
	// A marker on any other site never completes the login.
	if (authSite.isEmpty() || !url.startsWith(authSite, Qt::CaseSensitive))
		return;
	// The value runs to the next "&", or to the end without one: "code=abc&state=x" gives "abc".
	// It is taken as it stands, with no percent decoding.
	const qsizetype start = found + marker.size();
	const qsizetype end = url.indexOf('&', start);
	loginResult = url.mid(start, end < 0 ? -1 : end - start);
	accept();
}
