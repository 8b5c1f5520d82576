// The stream page's Next: the choices go into the wizard's state, the starting bitrate comes from
// the service's limits (or the multitrack configuration's total), and a bandwidth test against an
// unknown service needs the user's word.
#include "wizards/auto-config-stream-page.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/multitrack/go-live-download.hpp"
#include "main-window/multitrack/multitrack-output-objects.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "wizards/auto-config.hpp"

#include "libvuk/vuk.h"

#include "ui_AutoConfigStreamPage.h"

#include <strings.h>

namespace {

// The ingest address without its stream-key part.
std::string IngestAddress(std::string address)
{
	const std::string placeholder = "/{stream_key}";
	if (address.size() >= 13)
		if (const size_t found = address.find(placeholder); found != std::string::npos)
			address.erase(found);
	return address;
}

// Sums the configuration's integer video bitrates; other kinds of "bitrate" are not bitrates.
int32_t TotalBitrate(const GoLiveConfig &config)
{
	int32_t total = 0;
	for (const GoLiveVideoEncoderConfig &encoder : config.encoder_configurations) {
		if (!encoder.settings.is_object())
			continue;
		const auto bitrate = encoder.settings.find("bitrate");
		if (bitrate != encoder.settings.end() && bitrate->is_number_integer())
			total += bitrate->is_number_unsigned() ? int32_t(bitrate->get<uint64_t>())
							       : int32_t(bitrate->get<int64_t>());
	}
	return total;
}

// Asks the configuration service for the multitrack ingests and total bitrate; blocks the UI thread
// for at most the request's time-out. A failed request leaves the wizard without multitrack values.
void ReadMultitrackConfiguration(AutoConfig *wiz, QWidget *page, vuk_service *service)
{
	const OwnedCanvasRef mainCanvas(vuk_get_main_canvas());
	const GoLivePostData request =
		ConstructGoLivePost(wiz->streamKey, std::nullopt, std::nullopt, false, {mainCanvas.Get()});
	try {
		const GoLiveConfig config = DownloadGoLiveConfig(page, MultitrackVideoAutoConfigURL(service), request,
								 MultitrackVideoName(service));
		for (const GoLiveIngestEndpoint &endpoint : config.ingest_endpoints) {
			if (strncasecmp(endpoint.protocol.c_str(), "RTMP", 4) != 0)
				continue;
			const std::string address = IngestAddress(endpoint.url_template);
			wiz->multitrackServers.emplace_back(address, address);
		}
		const int32_t total = TotalBitrate(config);
		if (total > 0) {
			wiz->startBitrate = total;
			wiz->videoBitrate = total;
			wiz->multitrackTargetBitrate = total;
			wiz->multitrackEnabled = true;
		}
	} catch (const MultitrackVideoError &) {
		// The download already told the user what went wrong where that needs telling.
	}
}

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
	if (wiz->serviceKind == AutoConfig::ServiceKind::Twitch) {
		wiz->tryMultitrack = ui->useMultitrackVideo->isChecked();
		if (wiz->tryMultitrack)
			ReadMultitrackConfiguration(wiz, this, service);
	}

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
