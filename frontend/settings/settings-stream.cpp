// The Stream page: the service and server lists, the protocol they imply, and the load and save of
// the page into the main window's service and the profile's "Stream1" keys.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "settings/service-item-data.hpp"
#include "ui_VUKBasicSettings.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsStream.h"
#include "wizards/service-type-query.hpp"

#include "libvuk/vuk.h"
#include "vuk-frontend-api.h"

#include <QAbstractItemView>
#include <QPushButton>

#include <algorithm>

namespace {

// Turns a null C string into an empty QString, so callers can compare and store the result without
// a check.
QString TextOf(const char *text)
{
	return QString::fromUtf8(text ? text : "");
}

// A type without a display name is shown by its id.
QString ServiceTypeName(const char *id)
{
	const char *name = vuk_service_get_display_name(id);
	return TextOf(name ? name : id);
}

// A service made from settings, as a strong reference that outlives the creation's own.
VUKService AdoptService(vuk_service *created)
{
	// The smart pointer takes its own reference first; then the one from the creation call is
	// given up. The other way round, the service could be destroyed before it is held.
	VUKService service = created;
	vuk_service_release(created);
	return service;
}

} // namespace

// This id is the item data of the "specify custom server" entry and marks it in comparisons. It is
// not what SaveStream1Settings stores: that writes the typed address and the using_custom_server
// flag instead.
const QUuid &VUKBasicSettings::PlaceholderServiceUuid()
{
	static const QUuid uuid = QUuid::fromString(QStringLiteral("{241da255-70f2-4bbb-bef7-509695bf8e65}"));
	return uuid;
}

void VUKBasicSettings::InitStreamPage()
{
	qRegisterMetaType<ServiceItemData>("ServiceItemData");
	Ui::VUKBasicSettingsStream &s = *streamUi;
	for (QWidget *widget : std::initializer_list<QWidget *>{
		     s.connectAccount2, s.disconnectAccount, s.bandwidthTestEnable, s.twitchAddonDropdown,
		     s.twitchAddonLabel, s.connectedAccountLabel, s.connectedAccountText})
		widget->setVisible(false);

	// The space between the stacked layouts is split in two, half under the upper one and half
	// above the lower ones. A spacing of 6 becomes 3 + 3, so the rows look evenly spaced across
	// the seam.
	const int halfSpacing = s.topStreamLayout->verticalSpacing() / 2;
	QMargins margins = s.topStreamLayout->contentsMargins();
	margins.setBottom(halfSpacing);
	s.topStreamLayout->setContentsMargins(margins);
	for (QLayout *layout : std::initializer_list<QLayout *>{s.loginPageLayout, s.streamkeyPageLayout}) {
		margins = layout->contentsMargins();
		margins.setTop(halfSpacing);
		layout->setContentsMargins(margins);
	}

	LoadServices(false);
	for (const char *key : {"Basic.Settings.Stream.TTVAddon.None", "Basic.Settings.Stream.TTVAddon.BTTV",
				"Basic.Settings.Stream.TTVAddon.FFZ", "Basic.Settings.Stream.TTVAddon.Both"})
		s.twitchAddonDropdown->addItem(LocaleString(key));

	// The two signals differ: clicked comes only from the user and may ask a question, while
	// toggled also follows changes made by code and updates the limits.
	connect(s.ignoreRecommended, &QAbstractButton::clicked, this, &VUKBasicSettings::DisplayEnforceWarning);
	connect(s.ignoreRecommended, &QAbstractButton::toggled, this, &VUKBasicSettings::UpdateResFPSLimits);
	for (QAbstractButton *box : std::initializer_list<QAbstractButton *>{
		     s.enableMultitrackVideo, s.multitrackVideoMaximumAggregateBitrateAuto,
		     s.multitrackVideoMaximumVideoTracksAuto, s.multitrackVideoConfigOverrideEnable})
		connect(box, &QAbstractButton::toggled, this, &VUKBasicSettings::UpdateMultitrackVideo);
	connect(s.useStreamKeyAdv, &QAbstractButton::clicked, this, &VUKBasicSettings::UseStreamKeyAdvClicked);
}

// Builds the list in the order Custom, named services, other service types, then "Show All..."
// unless everything is shown. Signals are blocked throughout, so refilling does not count as
// choosing a service.
void VUKBasicSettings::LoadServices(bool showAll)
{
	QComboBox *list = streamUi->service;
	const QSignalBlocker blocker(list);
	list->clear();
	for (const std::string &name : ServiceTypeQuery::ServiceNames(showAll)) {
		const QString text = QString::fromStdString(name);
		list->addItem(text, QVariant::fromValue(ServiceItemData{CommonService, text, text}));
	}

	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_service_types(index, &id); index++) {
		const std::string type = id;
		// These two types are already covered by the named services and the Custom entry, so
		// listing them again would duplicate those.
		if (type == "rtmp_common" || type == "rtmp_custom")
			continue;
		// A throwaway instance is made just to ask the type for its protocol. Types that cannot be
		// created, or whose protocol has no registered output, are left out.
		vuk_service *temp = vuk_service_create(id, "temp", nullptr, nullptr);
		if (!temp)
			continue;
		const char *serviceProtocol = vuk_service_get_protocol(temp);
		if (serviceProtocol && vuk_is_output_protocol_registered(serviceProtocol)) {
			const QString name = ServiceTypeName(id);
			list->addItem(name, QVariant::fromValue(ServiceItemData{ServiceType, TextOf(id), name}));
		}
		// Released only after the protocol text has been used, as that text may belong to the
		// service.
		vuk_service_release(temp);
	}

	if (!showAll)
		list->addItem(LocaleString("Basic.AutoConfig.StreamPage.Service.ShowAll"),
			      QVariant::fromValue(ServiceItemData{ShowAll, {}, {}}));
	// Inserted last but at the front, so Custom is always entry 0 after a refill. The index test
	// in on_service_currentIndexChanged relies on that.
	list->insertItem(0, LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"),
			 QVariant::fromValue(ServiceItemData{Custom, {}, {}}));

	// Clearing lost the selection, so it is found again by name. This is how the choice survives
	// the switch to the full list.
	if (!lastService.isEmpty()) {
		const int index = list->findText(lastService, Qt::MatchExactly | Qt::MatchCaseSensitive);
		if (index != -1)
			list->setCurrentIndex(index);
	}
}

// Returns the first entry that satisfies the predicate, or -1. It searches the items' data, so
// translated entry texts do not matter.
int VUKBasicSettings::FindServiceItem(const std::function<bool(const ServiceItemData &)> &predicate) const
{
	const QComboBox *list = streamUi->service;
	for (int index = 0; index < list->count(); index++)
		if (predicate(ServiceItemOf(list->itemData(index))))
			return index;
	return -1;
}

int VUKBasicSettings::FirstCommonOrCustomItem() const
{
	// Without a listed service, entry 1 may be "Show All..." or another type, neither of which is
	// the unnamed common service a fresh profile holds.
	const int common = FindServiceItem([](const ServiceItemData &item) { return item.kind == CommonService; });
	if (common != -1)
		return common;
	// A missing Custom entry gives -1, which becomes 0 here.
	return std::max(0, FindServiceItem([](const ServiceItemData &item) { return item.kind == Custom; }));
}

ServiceItemData VUKBasicSettings::CurrentServiceItem() const
{
	return ServiceItemOf(streamUi->service->currentData());
}

bool VUKBasicSettings::IsCustomService() const
{
	return CurrentServiceItem().kind == Custom;
}

bool VUKBasicSettings::IsServiceTypeItem() const
{
	return CurrentServiceItem().kind == ServiceType;
}

// Empty for named services, Custom and "Show All...", so callers can test for emptiness to tell
// whether a plug-in type is chosen.
QString VUKBasicSettings::ServiceTypeId() const
{
	const ServiceItemData item = CurrentServiceItem();
	return item.kind == ServiceType ? item.id : QString();
}

bool VUKBasicSettings::IsWHIP() const
{
	return ServiceTypeId() == QStringLiteral("whip_custom");
}

// Every entry that is neither Custom nor a type of its own counts as rtmp_common, "Show All..."
// included.
std::string VUKBasicSettings::StreamServiceTypeId() const
{
	if (IsCustomService())
		return "rtmp_custom";
	const QString typeId = ServiceTypeId();
	return typeId.isEmpty() ? "rtmp_common" : typeId.toStdString();
}

// Fills the page from the main window's service and the profile. The order matters: the service is
// selected first, then its servers are listed, then the stored server is picked from them, and the
// dependent widgets follow.
void VUKBasicSettings::LoadStream1Settings()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	config_t *profile = main->Config();
	const bool ignoreRecommended = config_get_bool(profile, "Stream1", "IgnoreRecommended");
	const int layers = int(config_get_int(profile, "Stream1", "WHIPSimulcastTotalLayers"));

	vuk_service *current = main->GetService();
	// Without a service the page loads as an unnamed common one with empty settings.
	const std::string type = current ? vuk_service_get_type(current) : "rtmp_common";
	const bool isCustom = type == "rtmp_custom";
	const bool isCommon = type == "rtmp_common";
	const bool isWhip = type == "whip_custom";
	// Set before any widget is touched, so that UpdateResFPSLimits returns early when the changes
	// below reach it.
	loading = true;

	VUKDataAutoRelease settings = current ? vuk_service_get_settings(current) : vuk_data_create();
	const QString serviceName = TextOf(vuk_data_get_string(settings, "service"));
	const std::string server = TextOf(vuk_data_get_string(settings, "server")).toStdString();
	const QString key = TextOf(vuk_data_get_string(settings, "key"));
	const bool usingCustomServer = vuk_data_get_bool(settings, "using_custom_server");
	const QString bearerToken = TextOf(vuk_data_get_string(settings, "bearer_token"));
	protocol = current ? TextOf(vuk_service_get_protocol(current)) : QString();

	// A common service's address belongs in the server list instead, where SelectStoredServer puts
	// it.
	if (!isCommon)
		s.customServer->setText(QString::fromStdString(server));

	// Entry 1 is also where an unlisted service gets inserted below. A stored name missing from
	// the short list is thus added at 1 and selected there without changing this value.
	int index = 1;
	if (isCustom) {
		index = std::max(0, FindServiceItem([](const ServiceItemData &item) { return item.kind == Custom; }));
		lastCustomServer = s.customServer->text();
		s.authUsername->setText(TextOf(vuk_data_get_string(settings, "username")));
		s.authPw->setText(TextOf(vuk_data_get_string(settings, "password")));
		s.useAuth->setChecked(vuk_data_get_bool(settings, "use_auth"));
	} else if (isCommon) {
		const int found = FindServiceItem([&](const ServiceItemData &item) {
			return item.kind == CommonService && item.id == serviceName;
		});
		if (found != -1)
			index = found;
		else if (!serviceName.isEmpty())
			s.service->insertItem(
				1, serviceName,
				QVariant::fromValue(ServiceItemData{CommonService, serviceName, serviceName}));
		else
			index = FirstCommonOrCustomItem();
		s.bandwidthTestEnable->setChecked(vuk_data_get_bool(settings, "bwtest"));
		s.twitchAddonDropdown->setCurrentIndex(int(config_get_int(profile, "Twitch", "AddonChoice")));
	} else {
		const QString typeId = QString::fromStdString(type);
		// Types are matched by id, since the display name may be translated.
		const int found = FindServiceItem(
			[&](const ServiceItemData &item) { return item.kind == ServiceType && item.id == typeId; });
		if (found != -1) {
			index = found;
		} else {
			const QString name = ServiceTypeName(type.c_str());
			s.service->insertItem(1, name, QVariant::fromValue(ServiceItemData{ServiceType, typeId, name}));
		}
	}
	s.service->setCurrentIndex(index);
	// Records the baseline a refused change returns to. The change slot cannot do it during a
	// load, because the limits check returns false then.
	prevServiceIndex = index;

	LoadMultitrackVideoSettings();
	// Called directly because selecting the index that is already current emits no signal. It must
	// precede SelectStoredServer, which searches the list filled here.
	UpdateServerList();
	if (isCommon)
		SelectStoredServer(server, usingCustomServer);
	if (usingCustomServer)
		s.serviceCustomServer->setText(QString::fromStdString(server));

	// One text box serves both kinds of credential: the bearer token for WHIP, the stream key for
	// the rest. Saving makes the same choice.
	s.key->setText(isWhip ? bearerToken : key);
	s.whipSimulcastGroupBox->setVisible(isWhip);

	// UpdateServerList has just set lastService to the current text, so without the initial flag
	// the service would look unchanged and its fields would not be reset.
	UpdateServiceWidgets(true);
	UpdateKeyLink();
	UpdateMoreInfoLink();
	UpdateVodTrackSetting();
	UpdateServiceRecommendations();
	UpdateMultitrackVideo();

	// The page cannot be edited while a stream is running.
	ui->settingsPages->widget(StreamPage)->setEnabled(!vuk_frontend_streaming_active());
	s.ignoreRecommended->setChecked(ignoreRecommended);
	s.whipSimulcastTotalLayers->setValue(layers);
	loading = false;
	// Queued so that it runs after this load has returned with loading cleared; a direct call
	// above would have been turned away. It is called by name, so the method must stay known to
	// Qt's meta-object system.
	QMetaObject::invokeMethod(this, "UpdateResFPSLimits", Qt::QueuedConnection);
}

// Selects the stored address. One the service does not list is inserted at the front, and the
// failed search's -1 then becomes 0, which is that new entry. An empty unlisted address simply
// selects the first server.
void VUKBasicSettings::SelectStoredServer(const std::string &server, bool usingCustomServer)
{
	QComboBox *servers = streamUi->server;
	const QVariant wanted =
		usingCustomServer ? QVariant(PlaceholderServiceUuid()) : QVariant(QString::fromStdString(server));
	const int index = servers->findData(wanted);
	if (index == -1 && !server.empty()) {
		const QString text = QString::fromStdString(server);
		servers->insertItem(0, text, text);
	}
	servers->setCurrentIndex(std::max(index, 0));
}

// Refills the servers for the selected service and records it as lastService. UpdateServiceWidgets
// compares against that value to detect a change, so on a service change it has to run before
// this.
void VUKBasicSettings::UpdateServerList()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	lastService = s.service->currentText();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(lastService.toStdString());
	s.server->clear();
	for (const ServiceServer &server : query.Servers())
		s.server->addItem(QString::fromStdString(server.name), QString::fromStdString(server.url));
	if (lastService == QStringLiteral("Twitch") || lastService == QStringLiteral("Amazon IVS"))
		s.server->addItem(LocaleString("Basic.Settings.Stream.SpecifyCustomServer"),
				  QVariant(PlaceholderServiceUuid()));
	// A list that was empty and stays empty changes no index, so the address row follows here too.
	on_server_currentIndexChanged(s.server->currentIndex());
}

QString VUKBasicSettings::FindProtocol() const
{
	if (IsCustomService()) {
		const QString url = streamUi->customServer->text();
		if (url.isEmpty())
			return QStringLiteral("RTMP");
		// Without a registered RTMPS output, such an address falls through to plain RTMP.
		if (vuk_is_output_protocol_registered("RTMPS") && url.startsWith(QStringLiteral("rtmps://")))
			return QStringLiteral("RTMPS");
		if (url.startsWith(QStringLiteral("srt://")))
			return QStringLiteral("SRT");
		if (url.startsWith(QStringLiteral("rist://")))
			return QStringLiteral("RIST");
		return QStringLiteral("RTMP");
	}
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(streamUi->service->currentText().toStdString());
	const std::string found = query.Setting("protocol");
	return found.empty() ? QStringLiteral("RTMP") : QString::fromStdString(found);
}

void VUKBasicSettings::UpdateServiceWidgets(bool initial)
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	for (QWidget *widget : std::initializer_list<QWidget *>{s.disconnectAccount, s.bandwidthTestEnable,
								s.twitchAddonDropdown, s.twitchAddonLabel})
		widget->setVisible(false);

	// The fields are reset only when the service really changed or the page is loading, so input
	// survives repeated calls for the same service.
	if (initial || s.service->currentText() != lastService) {
		ResetServiceUiFields(s.service->currentText(), loading);
		s.enableMultitrackVideo->setChecked(
			config_get_bool(main->Config(), "Stream1", "EnableMultitrackVideo"));
		UpdateMultitrackVideo();
	}

	const bool custom = IsCustomService();
	for (QWidget *widget : std::initializer_list<QWidget *>{s.useAuth, s.authUsernameLabel, s.authUsername,
								s.authPwLabel, s.authPwWidget})
		widget->setVisible(custom);

	if (custom || IsServiceTypeItem()) {
		// The row is taken out before it is inserted again, so it ends up at row 1 wherever it was
		// before.
		s.destinationLayout->removeWidget(s.serverLabel);
		s.destinationLayout->removeWidget(s.serverStackedWidget);
		s.destinationLayout->insertRow(1, s.serverLabel, s.serverStackedWidget);
		s.serverStackedWidget->setCurrentIndex(1);
		s.serverStackedWidget->setVisible(true);
		s.serverLabel->setVisible(true);
		// Called by hand: the check box itself has not changed, so no signal would update the
		// login rows that were just made visible.
		if (custom)
			on_useAuth_toggled(s.useAuth->isChecked());
	} else {
		s.serverStackedWidget->setCurrentIndex(0);
	}
	TakeMainAccountForService();
}

void VUKBasicSettings::on_service_currentIndexChanged(int index)
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	// "Show All..." is a command, not a service. LoadServices restores the previous selection with
	// signals blocked, so this slot is not entered again, and returning here leaves the page's
	// state as it was.
	if (CurrentServiceItem().kind == ShowAll) {
		LoadServices(true);
		s.service->showPopup();
		return;
	}

	// Must come before UpdateServerList, which overwrites the lastService this call compares with.
	UpdateServiceWidgets(false);
	UpdateMoreInfoLink();
	UpdateServerList();
	UpdateKeyLink();
	UpdateServiceRecommendations();
	UpdateVodTrackSetting();
	// Set before the checks below, because the encoder refill and the track display read the
	// protocol from this member.
	protocol = FindProtocol();
	UpdateRtmpOnlyOptions();
	UpdateMultitrackVideo();

	// If the codec check fails, the limits are not even asked about. The index is remembered only
	// when both succeed, so it always names the last accepted service, the one a refusal goes back
	// to.
	if (CheckServiceCodecCompatibility() && UpdateResFPSLimits()) {
		prevServiceIndex = index;
		if (index == 0)
			lastCustomServer = s.customServer->text();
	}
	if (IsCustomService())
		ShowStreamTracksFor(protocol);
	else
		advOutUi->advStreamTrackWidget->setCurrentWidget(advOutUi->streamSingleTracks);
	s.whipSimulcastGroupBox->setVisible(IsWHIP());
}

// The address decides a custom service's protocol, so each edit repeats the steps that depend on
// it. lastCustomServer moves on only when the codecs fit, and so keeps the last accepted address.
void VUKBasicSettings::on_customServer_textChanged(const QString &)
{
	UpdateKeyLink();
	protocol = FindProtocol();
	UpdateRtmpOnlyOptions();
	UpdateMultitrackVideo();
	if (CheckServiceCodecCompatibility())
		lastCustomServer = streamUi->customServer->text();
	ShowStreamTracksFor(protocol);
}

// Uses the current item's data rather than the index. An empty list has no data, which does not
// equal the placeholder, so the address row is hidden.
void VUKBasicSettings::on_server_currentIndexChanged(int)
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const bool placeholder = s.server->currentData() == QVariant(PlaceholderServiceUuid());
	s.serviceCustomServerLabel->setVisible(placeholder);
	s.serviceCustomServer->setVisible(placeholder);
}

// Builds a service from what the page shows now, without touching the main window's. It gets no
// hotkey data, since it is only used to ask questions; the caller's reference keeps it alive.
VUKService VUKBasicSettings::SpawnTempService()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const std::string type = StreamServiceTypeId();
	VUKDataAutoRelease settings = vuk_data_create();
	if (IsCustomService() || IsServiceTypeItem()) {
		vuk_data_set_string(settings, "server", s.customServer->text().trimmed().toUtf8().constData());
	} else {
		vuk_data_set_string(settings, "service", s.service->currentText().toUtf8().constData());
		vuk_data_set_string(settings, "server", s.server->currentData().toString().toUtf8().constData());
	}
	vuk_data_set_string(settings, IsWHIP() ? "bearer_token" : "key", s.key->text().toUtf8().constData());
	return AdoptService(vuk_service_create(type.c_str(), "temp_service", settings, nullptr));
}

// Saving replaces the main window's service with a new one instead of editing it. Settings that
// are not written here are therefore not carried over from the old service.
void VUKBasicSettings::SaveStream1Settings()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	config_t *profile = main->Config();
	const std::string type = StreamServiceTypeId();
	const bool custom = IsCustomService() || IsServiceTypeItem();

	// Taken from the old service before it is replaced, so its hotkeys pass to the new one.
	VUKDataAutoRelease hotkeyData = vuk_hotkeys_save_service(main->GetService());
	VUKDataAutoRelease settings = vuk_data_create();
	if (custom) {
		vuk_data_set_string(settings, "server", s.customServer->text().trimmed().toUtf8().constData());
		vuk_data_set_bool(settings, "use_auth", s.useAuth->isChecked());
		// The login is written only while authentication is on; saving with it off drops the
		// stored name and password.
		if (s.useAuth->isChecked()) {
			vuk_data_set_string(settings, "username", s.authUsername->text().toUtf8().constData());
			vuk_data_set_string(settings, "password", s.authPw->text().toUtf8().constData());
		}
	} else {
		// "Show All..." only opens the full list; it names no service.
		if (CurrentServiceItem().kind == CommonService)
			vuk_data_set_string(settings, "service", s.service->currentText().toUtf8().constData());
		vuk_data_set_string(settings, "protocol", protocol.toUtf8().constData());
		if (s.server->currentData() == QVariant(PlaceholderServiceUuid())) {
			// On the next load this flag selects the placeholder entry and puts the address back
			// in the text box.
			vuk_data_set_bool(settings, "using_custom_server", true);
			vuk_data_set_string(settings, "server", s.serviceCustomServer->text().toUtf8().constData());
		} else {
			vuk_data_set_string(settings, "server",
					    s.server->currentData().toString().toUtf8().constData());
		}
	}
	SaveAccountServiceSettings(settings);
	vuk_data_set_string(settings, IsWHIP() ? "bearer_token" : "key", s.key->text().toUtf8().constData());

	// If creation fails, the function leaves before anything is replaced, so the old service and
	// the profile's "Stream1" values stay as they were.
	vuk_service *created = vuk_service_create(type.c_str(), "default_service", settings, hotkeyData);
	if (!created)
		return;
	main->SetService(created);
	// Gives up the creation's reference, and only after SetService has been handed the service.
	vuk_service_release(created);
	main->SaveService();
	HandOverAccount();

	SaveCheckBox(s.ignoreRecommended, "Stream1", "IgnoreRecommended");
	// The layer count has no stored default: an untouched box holds the clamped value, not a change.
	bool layersChanged = false;
	if (WidgetChanged(s.whipSimulcastTotalLayers)) {
		const int64_t storedLayers = config_get_int(profile, "Stream1", "WHIPSimulcastTotalLayers");
		layersChanged = s.whipSimulcastTotalLayers->value() != storedLayers;
		config_set_int(profile, "Stream1", "WHIPSimulcastTotalLayers", s.whipSimulcastTotalLayers->value());
	}

	// Read before SaveMultitrackVideoSettings can overwrite it, so that the comparison below sees
	// the old value.
	const bool storedMultitrack = config_get_bool(profile, "Stream1", "EnableMultitrackVideo");
	SaveMultitrackVideoSettings();
	// Outputs are reset only when multitrack video was switched or the layer count really differs
	// from the stored one.
	if (s.enableMultitrackVideo->isChecked() != storedMultitrack || layersChanged)
		main->TryResetOutputs(this);
	ShowStreamTracksFor(protocol);
}
