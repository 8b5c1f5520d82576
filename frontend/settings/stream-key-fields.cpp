// The shared stream-key rows: texts come from the locale, icons from the current theme.
#include "settings/stream-key-fields.hpp"

#include "app/themes/theme-types.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/url-push-button.hpp"
#include "main-window/auth/auth.hpp"
#include "common/browser-panel.hpp"

#include <QLineEdit>
#include <QStackedWidget>

namespace {

// Supplies the behaviour of the stream-key rows through free functions that keep no state and work
// on the widgets passed in. CustomServerKeyLink yields a link or an empty string, and
// ShowLinkButton turns that into a visible or hidden button. ResetAccountRows picks the page and
// rows that suit a service's kind of login.
constexpr char LiveProducerHost[] = "fbcdn.net";
constexpr char LiveProducerLink[] = "https://www.facebook.com/live/producer";

} // namespace

std::string CustomServerKeyLink(const QString &server)
{
	return server.trimmed().contains(LiveProducerHost) ? LiveProducerLink : "";
}

void ToggleSecretEcho(QLineEdit *field, QPushButton *button)
{
	if (field->echoMode() == QLineEdit::Password) {
		field->setEchoMode(QLineEdit::Normal);
		button->setText(LocaleString("Hide"));
	} else {
		field->setEchoMode(QLineEdit::Password);
		button->setText(LocaleString("Show"));
	}
}

QString HelpIconLabel(const QString &text)
{
	// A missing theme counts as a light one. Both values go into a single arg call, so a "%2"
	// inside the text is not taken for the icon's place.
	const ThemeEntry *theme = App()->GetTheme();
	const char *icon = theme && theme->isDark ? ":/res/images/help_light.svg" : ":/res/images/help.svg";
	return QStringLiteral("<html>%1 <img src='%2' style=' \t\t\t\tvertical-align: bottom;  \t\t\t\t' /></html>")
		.arg(text, QString::fromUtf8(icon));
}

void ShowLinkButton(UrlPushButton *button, const std::string &link)
{
	if (link.empty()) {
		button->hide();
		return;
	}
	button->setTargetUrl(QUrl(QString::fromStdString(link), QUrl::TolerantMode));
	button->show();
}

void ResetAccountRows(const AccountRows &rows, const std::string &service, bool keepKeyPage)
{
	// An external login shows its connect button on the key page, with the key itself hidden until
	// asked for. The embedded login page is used only when the browser panel exists.
	if (Auth::External(service)) {
		rows.streamKeyWidget->setVisible(false);
		rows.streamKeyLabel->setVisible(false);
		rows.connectAccount2->setVisible(true);
		rows.useStreamKeyAdv->setVisible(true);
		rows.stack->setCurrentWidget(rows.keyPage);
	} else if (browserPanel) {
		const int kind = Auth::AuthType(service);
		rows.stack->setCurrentWidget(kind == authKindNone || keepKeyPage ? rows.keyPage : rows.loginPage);
		rows.streamKeyWidget->setVisible(true);
		rows.streamKeyLabel->setVisible(true);
		rows.connectAccount2->setVisible(kind != authKindNone);
		rows.useStreamKeyAdv->setVisible(false);
	} else {
		rows.connectAccount2->setVisible(false);
		rows.useStreamKeyAdv->setVisible(false);
		rows.stack->setCurrentWidget(rows.keyPage);
	}
	// A newly chosen service starts with no account shown as connected, whichever branch ran.
	rows.connectedAccountLabel->setVisible(false);
	rows.connectedAccountText->setVisible(false);
	rows.disconnectAccount->setVisible(false);
}
