// The stream page's Next: the choices go into the wizard's state, the starting bitrate comes from
// the service's limits, and a bandwidth test against an unknown service needs the user's word.
#include "wizards/auto-config-stream-page.hpp"

#include "dialogs/locale-string.hpp"
#include "dialogs/vuk-message-box.hpp"
#include "wizards/auto-config.hpp"

#include "libvuk/vuk.h"

#include "ui_AutoConfigStreamPage.h"

namespace {

// Services whose test servers know a bandwidth-test key, so testing them never goes live.
AutoConfig::ServiceKind ServiceKindOf(bool custom, const std::string &name)
{
	if (custom)
		return AutoConfig::ServiceKind::OtherService;
	if (name == "Twitch")
		return AutoConfig::ServiceKind::Twitch;
	if (name == "Amazon IVS")
		return AutoConfig::ServiceKind::AmazonIVS;
	return AutoConfig::ServiceKind::OtherService;
}

} // namespace

bool AutoConfigStreamPage::validatePage()
{
	AutoConfig *wiz = Wizard();
	wiz->customService = CustomServiceSelected();

	vuk_data *serviceSettings = vuk_data_create();
	if (!wiz->customService)
		vuk_data_set_string(serviceSettings, "service", ui->service->currentText().toUtf8().constData());
	vuk_service *service = vuk_service_create(wiz->customService ? "rtmp_custom" : "rtmp_common", "temp_service",
						  serviceSettings, nullptr);

	const int bitrate = ui->doBandwidthTest->isChecked() ? 10000 : ui->bitrate->value();
	vuk_data *encoderSettings = vuk_data_create();
	vuk_data_set_int(encoderSettings, "bitrate", bitrate);
	vuk_service_apply_encoder_settings(service, encoderSettings, nullptr);

	if (wiz->customService) {
		wiz->serverName = ui->customServer->text().trimmed().toStdString();
		wiz->serverUrl = wiz->serverName;
	} else {
		wiz->serverName = ui->server->currentText().toStdString();
		wiz->serverUrl = ui->server->currentData().toString().toStdString();
	}
	wiz->runBandwidthTest = ui->doBandwidthTest->isChecked();
	wiz->startBitrate = int32_t(vuk_data_get_int(encoderSettings, "bitrate"));
	wiz->videoBitrate = wiz->startBitrate;
	wiz->includeUS = ui->regionUS->isChecked();
	wiz->includeEU = ui->regionEU->isChecked();
	wiz->includeAsia = ui->regionAsia->isChecked();
	wiz->includeOther = ui->regionOther->isChecked();
	wiz->serviceName = ui->service->currentText().toStdString();
	if (ui->preferHardware)
		wiz->preferHardwareEncoder = ui->preferHardware->isChecked();
	wiz->streamKey = ui->key->text().toStdString();
	wiz->serviceKind = ServiceKindOf(wiz->customService, wiz->serviceName);
	if (wiz->serviceKind == AutoConfig::ServiceKind::Twitch)
		wiz->tryMultitrack = ui->useMultitrackVideo->isChecked();

	bool accepted = true;
	if (wiz->serviceKind == AutoConfig::ServiceKind::OtherService && wiz->runBandwidthTest)
		accepted = VUKMessageBox::question(
				   this, LocaleString("Basic.AutoConfig.StreamPage.StreamWarning.Title"),
				   LocaleString("Basic.AutoConfig.StreamPage.StreamWarning.Text")) != QMessageBox::No;

	vuk_data_release(encoderSettings);
	vuk_service_release(service);
	vuk_data_release(serviceSettings);
	return accepted;
}
