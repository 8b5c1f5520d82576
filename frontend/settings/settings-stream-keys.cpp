// The Stream page's credentials: the key field and its label, the service's key and information
// links, the custom server's user name and password. The account rows live beside them.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "settings/service-item-data.hpp"
#include "settings/stream-key-fields.hpp"
#include "ui_VUKBasicSettingsStream.h"
#include "wizards/service-type-query.hpp"

#include "libvuk/util/config-file.h"
#include "libvuk/vuk-data.h"

void VUKBasicSettings::UpdateKeyLink()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const QString name = s.service->currentText();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(name.toStdString());

	// The cases are tried in order, so WHIP is handled before the custom service. Each resets or
	// replaces the key label's tooltip, so none is left over from the previous service.
	if (name == QStringLiteral("Dacast")) {
		s.streamKeyLabel->setText(LocaleString("Basic.AutoConfig.StreamPage.EncoderKey"));
		s.streamKeyLabel->setToolTip(QString());
	} else if (IsWHIP()) {
		s.streamKeyLabel->setText(LocaleString("Basic.AutoConfig.StreamPage.BearerToken"));
		s.streamKeyLabel->setToolTip(QString());
	} else if (IsCustomService()) {
		const std::pair<QLabel *, const char *> labels[] = {
			{s.streamKeyLabel, "Basic.AutoConfig.StreamPage.StreamKey"},
			{s.authUsernameLabel, "Basic.Settings.Stream.Custom.Username"},
			{s.authPwLabel, "Basic.Settings.Stream.Custom.Password"},
		};
		for (const auto &[label, key] : labels) {
			label->setText(HelpIconLabel(LocaleString(key)));
			// The tooltip key is the label's key plus ".ToolTip", so each of these labels needs
			// both translations.
			label->setToolTip(LocaleString((std::string(key) + ".ToolTip").c_str()));
		}
	} else {
		s.streamKeyLabel->setText(LocaleString("Basic.AutoConfig.StreamPage.StreamKey"));
		s.streamKeyLabel->setToolTip(QString());
	}
	std::string link = query.Setting("stream_key_link");
	// A custom service takes its link from the typed server address, replacing what the query
	// found.
	if (IsCustomService())
		link = CustomServerKeyLink(s.customServer->text());
	ShowLinkButton(s.getStreamKeyButton, link);
}

void VUKBasicSettings::UpdateMoreInfoLink()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	// These entries get no information link, and returning early also skips the query.
	if (IsCustomService() || IsServiceTypeItem()) {
		s.moreInfoButton->hide();
		return;
	}
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(s.service->currentText().toStdString());
	ShowLinkButton(s.moreInfoButton, query.Setting("more_info_link"));
}

void VUKBasicSettings::on_show_clicked()
{
	ToggleSecretEcho(streamUi->key, streamUi->show);
}

void VUKBasicSettings::on_authPwShow_clicked()
{
	ToggleSecretEcho(streamUi->authPw, streamUi->authPwShow);
}

void VUKBasicSettings::on_useStreamKey_clicked()
{
	// Only switches to the key page; the account, if any, is left alone.
	streamUi->streamStackWidget->setCurrentIndex(1);
}

// Brings back the key row that a connected account hides, then hides the button, which has nothing
// more to reveal.
void VUKBasicSettings::UseStreamKeyAdvClicked()
{
	streamUi->streamKeyWidget->setVisible(true);
	streamUi->streamKeyLabel->setVisible(true);
	streamUi->useStreamKeyAdv->setVisible(false);
}

void VUKBasicSettings::on_useAuth_toggled(bool checked)
{
	// The rows belong to the custom server, so toggling the box for another service must not show
	// them.
	if (!IsCustomService())
		return;
	Ui::VUKBasicSettingsStream &s = *streamUi;
	for (QWidget *widget :
	     std::initializer_list<QWidget *>{s.authUsernameLabel, s.authUsername, s.authPwLabel, s.authPwWidget})
		widget->setVisible(checked);
}
