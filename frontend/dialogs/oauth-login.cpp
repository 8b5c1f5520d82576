// Picking the login's result out of the redirect address.
#include "dialogs/oauth-login.hpp"

#include "app/service-urls.hpp"

OAuthLogin::OAuthLogin(QWidget *parent, bool expectToken)
    : QDialog(parent), expectToken(expectToken), authSite(QString::fromStdString(ServiceURL("AuthServiceURL", "/")))
{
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
	const qsizetype start = found + marker.size();
	const qsizetype end = url.indexOf('&', start);
	loginResult = url.mid(start, end < 0 ? -1 : end - start);
	accept();
}
