// The Stream page's account: resetting the key and account rows for a service, connecting and
// disconnecting an account, and handing the saved service's account to the main window.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/auth/oauth.hpp"
#include "common/settings-host.hpp"
#include "settings/stream-key-fields.hpp"
#include "ui_VUKBasicSettingsStream.h"

#include <initializer_list>

void VUKBasicSettings::ResetServiceUiFields(const QString &serviceName, bool loadingPage)
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	// The last argument is true only while the page loads with a key already in the field; a
	// service change made by the user passes false even if a key is there.
	ResetAccountRows({s.streamStackWidget, s.loginPage, s.streamKeyScrollArea, s.streamKeyWidget, s.streamKeyLabel,
			  s.connectAccount2, s.useStreamKeyAdv, s.connectedAccountLabel, s.connectedAccountText,
			  s.disconnectAccount},
			 serviceName.toStdString(), loadingPage && !s.key->text().isEmpty());
}

void VUKBasicSettings::on_connectAccount_clicked()
{
	auth = OAuth::Login(this, streamUi->service->currentText().toStdString());
	// A login that yields no account leaves the rows as they were. The old account has already
	// been replaced by then, so `auth` is null.
	if (!auth)
		return;
	OnAuthConnected();
	// OnAuthConnected hides this button only for the two OAuth kinds, so it is hidden here for any
	// other kind.
	streamUi->useStreamKeyAdv->setVisible(false);
}

void VUKBasicSettings::OnAuthConnected()
{
	const int kind = Auth::AuthType(streamUi->service->currentText().toStdString());
	if (kind == authKindOAuthStreamKey || kind == authKindOAuthLinkedAccount)
		OnOAuthStreamKeyConnected();
	// Taking over a known account during loading is not an edit, so it must not mark the page as
	// changed or enable Apply.
	if (!loading) {
		stream1Changed = true;
		EnableApplyButton(true);
	}
}

void VUKBasicSettings::OnOAuthStreamKeyConnected()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	if (auth) {
		const std::string key = auth->key();
		// An account without a key leaves the typed one in place.
		if (!key.empty())
			s.key->setText(QString::fromStdString(key));
		for (QWidget *widget : std::initializer_list<QWidget *>{
			     s.streamKeyWidget, s.streamKeyLabel, s.connectAccount2, s.useStreamKeyAdv,
			     s.connectedAccountLabel, s.connectedAccountText})
			widget->setVisible(false);
		s.disconnectAccount->setVisible(true);
		const bool twitch = auth->service() == "Twitch";
		// The Twitch widgets are only ever shown here; on_disconnectAccount_clicked hides them.
		// For other services the bandwidth test is also unchecked, so it can't stay on unseen.
		for (QWidget *widget :
		     std::initializer_list<QWidget *>{s.bandwidthTestEnable, s.twitchAddonLabel, s.twitchAddonDropdown})
			if (twitch)
				widget->setVisible(true);
		if (!twitch)
			s.bandwidthTestEnable->setChecked(false);
	}
	// Page 1 is the one on_useStreamKey_clicked opens too; it is selected even without an account.
	s.streamStackWidget->setCurrentIndex(1);
}

void VUKBasicSettings::on_disconnectAccount_clicked()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	if (VUKMessageBox::question(this, LocaleString("Basic.AutoConfig.StreamPage.DisconnectAccount.Confirm.Title"),
				    LocaleString("Basic.AutoConfig.StreamPage.DisconnectAccount.Confirm.Text"),
				    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
		return;
	// The main window lets go of the account before the dialog drops its own reference, and the
	// stored login is reset after both.
	main->SetAccount(nullptr);
	auth.reset();
	main->NotifyBroadcastFlowEnabled(false);
	OAuth::ResetServiceLogin(s.service->currentText().toStdString());
	s.bandwidthTestEnable->setChecked(false);
	ResetServiceUiFields(s.service->currentText(), loading);
	// Hidden after the rows are reset, so this has the last word on the account labels.
	for (QWidget *widget :
	     std::initializer_list<QWidget *>{s.bandwidthTestEnable, s.twitchAddonDropdown, s.twitchAddonLabel,
					      s.connectedAccountLabel, s.connectedAccountText})
		widget->setVisible(false);
	s.key->clear();
}

void VUKBasicSettings::TakeMainAccountForService()
{
	auth.reset();
	const std::shared_ptr<Auth> mainAuth = main->Account();
	// The service text only has to contain the account's service name, so a longer entry such as
	// "YouTube - RTMPS" would match an account named "YouTube". Without a match `auth` stays null
	// from the reset above.
	if (mainAuth && streamUi->service->currentText().toStdString().find(mainAuth->service()) != std::string::npos) {
		auth = mainAuth;
		OnAuthConnected();
	}
}

void VUKBasicSettings::SaveAccountServiceSettings(vuk_data *settings)
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const bool twitch = auth && auth->service() == "Twitch";
	if (twitch) {
		config_t *profile = main->Config();
		// Asked before the new choice is written, because writing it makes the value a user value.
		// Changing a stored 1 to 2 forces a reload of the account, while the first save ever does
		// not.
		const bool stored = config_has_user_value(profile, "Twitch", "AddonChoice");
		const int previous = int(config_get_int(profile, "Twitch", "AddonChoice"));
		const int choice = s.twitchAddonDropdown->currentIndex();
		config_set_int(profile, "Twitch", "AddonChoice", choice);
		if (stored && previous != choice)
			forceAuthReload = true;
	}
	// Written on every save, so the test is turned off in the settings once the account isn't a
	// Twitch one, whatever the box says.
	vuk_data_set_bool(settings, "bwtest", twitch && s.bandwidthTestEnable->isChecked());
}

void VUKBasicSettings::HandOverAccount()
{
	// A null account is handed over too, which clears the main window's. The account hears of the
	// save only after the main window holds it.
	main->SetAccount(auth);
	if (auth)
		auth->OnServiceSaved();
	main->NotifyBroadcastFlowEnabled(auth && auth->broadcastFlow());
}
