// The account login dialog: it shows a service's login page and closes itself once the browser is
// sent back to the authorisation site with a token or a code in the address.
#pragma once

#include <QDialog>
#include <QString>

class OAuthLogin : public QDialog {
	Q_OBJECT

      public:
	// expectToken: the service returns an access token in the address, otherwise an
	// authorisation code. The site is global.ini's General/AuthServiceURL.
	OAuthLogin(QWidget *parent, bool expectToken);

	// Shows the login page in a browser panel of the profile's cookie store; false, showing
	// nothing, without the browser panel library or for a page neither https nor loopback.
	bool OpenLoginPage(const QString &url);

	// The token or code taken from the address, once the dialog was accepted.
	const QString &GetResult() const { return loginResult; }

      public slots:
	void urlChanged(const QString &url);

      private:
	bool expectToken;
	QWidget *loginPage = nullptr;
	// With its trailing "/"; empty without a configured site, so that no address completes.
	QString authSite;
	QString loginResult;
};
