// The stream-key rows that the settings dialog's Stream page and the configuration wizard share:
// a secret field's show/hide button, labels with a help icon, and the service's link buttons.
#pragma once

#include <QString>

#include <string>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class UrlPushButton;

// The key and account rows of a stream page.
struct AccountRows {
	QStackedWidget *stack;
	QWidget *loginPage;
	QWidget *keyPage;
	QWidget *streamKeyWidget;
	QWidget *streamKeyLabel;
	QWidget *connectAccount2;
	QWidget *useStreamKeyAdv;
	QWidget *connectedAccountLabel;
	QWidget *connectedAccountText;
	QWidget *disconnectAccount;
};

// Switches the field between masked and plain text and names the other state on the button.
void ToggleSecretEcho(QLineEdit *field, QPushButton *button);
// A label text followed by the help icon of the current theme.
QString HelpIconLabel(const QString &text);
// A custom server on one platform's content-delivery hosts takes its key from that platform's live
// producer page: the page's address, or empty for any other server.
std::string CustomServerKeyLink(const QString &server);
// Points the button at the link and shows it; an empty link hides it.
void ShowLinkButton(UrlPushButton *button, const std::string &link);
// The key and account rows for a newly chosen service: the login page when the service has an
// account login, the browser panel library is present and the caller has no reason to keep the key
// page; the key page otherwise.
void ResetAccountRows(const AccountRows &rows, const std::string &service, bool keepKeyPage);
