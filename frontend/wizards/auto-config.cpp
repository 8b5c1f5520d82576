// The wizard's construction from the profile and the machine, and what it writes on finish.
#include "wizards/auto-config.hpp"

#include "app/shortcut-filter.hpp"
#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "main-window/auth/auth.hpp"
#include "common/wizard-host.hpp"
#include "wizards/auto-config-settings.hpp"
#include "wizards/auto-config-start-page.hpp"
#include "wizards/auto-config-stream-page.hpp"
#include "wizards/auto-config-test-page.hpp"
#include "wizards/auto-config-video-page.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-hotkey.h"

#include "ui_AutoConfigStreamPage.h"

#include <filesystem>
#include <stdexcept>

namespace {

// Builds the wizard from the saved profile and the encoders the machine offers, and writes the
// chosen settings back once the user accepts. The constructor first reads the saved service into
// the shared state, because the form prefill works from it, and detects the encoders before it
// sets the boxes that depend on them. The pages work on that same state until done applies it:
// stream settings first, then output and video settings, with the configuration saved last. The
// destructor ends a running test and then undoes the constructor's output and message box blocks.
std::string TextOf(vuk_data *settings, const char *name)
{
	const char *text = settings ? vuk_data_get_string(settings, name) : nullptr;
	return text ? text : "";
}

// Both refresh calls share one parameter set. The constructor runs this before FirstServerIsAuto
// reads the server lists.
void RefreshIngests()
{
	calldata params;
	calldata_init(&params);
	calldata_set_int(&params, "seconds", 5);
	proc_handler *handler = vuk_get_proc_handler();
	proc_handler_call(handler, "twitch_ingests_refresh", &params);
	proc_handler_call(handler, "amazon_ivs_ingests_refresh", &params);
	calldata_free(&params);
}

} // namespace

vuk_data *ReadProfileServiceFile(ProfileHost &main, std::string &type)
{
	// Cleared before the first return, so that a failure does not leave the caller an old type.
	type.clear();
	std::filesystem::path path;
	try {
		path = main.CurrentProfileFolder() / "service.json";
	} catch (const std::invalid_argument &) {
		// A profile folder that cannot be determined counts as a profile without a saved service.
		return nullptr;
	}
	// With an error code, exists reports a failed lookup as false instead of throwing.
	std::error_code error;
	if (!std::filesystem::exists(path, error))
		return nullptr;

	vuk_data *data = vuk_data_create_from_json_file_safe(path.c_str(), "bak");
	if (!data)
		return nullptr;
	vuk_data_set_default_string(data, "type", "rtmp_common");
	// The text is copied into the caller's string before the object it came from is released.
	type = vuk_data_get_string(data, "type");
	vuk_data *settings = vuk_data_get_obj(data, "settings");
	vuk_data_release(data);
	return settings;
}

// Asks the service type itself, by building its properties and applying the service name to them,
// so that the "server" list is the one for that service. An entry "auto-x" passes only with
// prefixOnly; a missing or empty list gives false.
bool FirstServerIsAuto(const char *service, bool prefixOnly)
{
	vuk_properties *props = vuk_get_service_properties("rtmp_common");
	if (!props)
		return false;
	vuk_data *settings = vuk_data_create();
	vuk_data_set_string(settings, "service", service);
	vuk_properties_apply_settings(props, settings);

	bool isAuto = false;
	vuk_property *servers = vuk_properties_get(props, "server");
	if (servers && vuk_property_list_item_count(servers) > 0) {
		const char *first = vuk_property_list_item_string(servers, 0);
		// Copied while the properties still exist; a null entry becomes an empty string and fails
		// both tests.
		const std::string entry = first ? first : "";
		isAuto = prefixOnly ? entry.rfind("auto", 0) == 0 : entry == "auto";
	}
	vuk_properties_destroy(props);
	vuk_data_release(settings);
	return isAuto;
}

AutoConfig::AutoConfig(QWidget *parent, WizardHost *main)
    : QWizard(parent), main(main), streamPage(new AutoConfigStreamPage()), testPage(new AutoConfigTestPage())
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);

	// This and the output block below last as long as the wizard; the destructor reverses both.
	SetSafeBlockMessageBox(true);
	RefreshIngests();
	main->CountOutputBlock(true);
	VUKEventFilter *shortcuts = CreateShortcutFilter();
	shortcuts->setParent(this);
	installEventFilter(shortcuts);

	std::string serviceType;
	// May be null for a profile without a saved service; TextOf then yields empty strings and the
	// form starts without saved values.
	vuk_data *saved = ReadProfileServiceFile(*main, serviceType);
	serviceName = TextOf(saved, "service");
	serverUrl = TextOf(saved, "server");
	streamKey = TextOf(saved, "key");
	vuk_data_release(saved);

	setWizardStyle(QWizard::ModernStyle);
	// From here on the wizard owns the pages; the two members only keep pointers to them.
	setPage(StreamPage, streamPage);
	setPage(StartPage, new AutoConfigStartPage(main->VirtualCamAvailable()));
	setPage(VideoPage, new AutoConfigVideoPage());
	setPage(TestPage, testPage);

	setWindowTitle(LocaleString("Basic.AutoConfig"));
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	baseCX = int32_t(ovi.base_width);
	baseCY = int32_t(ovi.base_height);

	twitchAutoServer = FirstServerIsAuto("Twitch", false);
	amazonIvsAutoServer = FirstServerIsAuto("Amazon IVS", true);
	customService = serviceType == "rtmp_custom";

	PrefillStreamPage();
	DetectHardwareEncoders();

	Ui::AutoConfigStreamPage *form = streamPage->Form();
	form->bitrate->setValue(int(config_get_int(main->Config(), "SimpleOutput", "VBitrate")));
	// Multitrack counts as wanted unless the user has stored false for it, and it is ticked only
	// if a hardware encoder was found.
	const bool multitrack = !config_has_user_value(main->Config(), "Stream1", "EnableMultitrackVideo") ||
				config_get_bool(main->Config(), "Stream1", "EnableMultitrackVideo");
	form->useMultitrackVideo->setChecked(multitrack && hasHardwareEncoder);
	streamPage->ServiceChanged();

	if (hasHardwareEncoder) {
		// Hardware is preselected with NVENC, or when at most 4 physical cores are there for
		// software encoding. With only QSV and 8 cores the box starts unticked.
		form->preferHardware->setChecked(hasNvenc || os_get_physical_cores() <= 4);
	} else {
		delete form->preferHardware;
		// Deleting the box leaves the form's pointer dangling, so it is set to null. Code that
		// reads this box must check for null first.
		form->preferHardware = nullptr;
	}

	setOptions(QWizard::WizardOptions());
	setButtonText(QWizard::FinishButton, LocaleString("Basic.AutoConfig.ApplySettings"));
	setButtonText(QWizard::BackButton, LocaleString("Back"));
	setButtonText(QWizard::NextButton, LocaleString("Next"));
	setButtonText(QWizard::CancelButton, LocaleString("Cancel"));
}

AutoConfig::~AutoConfig()
{
	// A running test writes this object's fields: it must end before they go.
	testPage->cleanupPage();
	main->CountOutputBlock(false);
	SetSafeBlockMessageBox(false);
}

void AutoConfig::PrefillStreamPage()
{
	Ui::AutoConfigStreamPage *form = streamPage->Form();
	if (!serviceName.empty()) {
		// Holds back the service list's change signals while the entry is inserted and selected;
		// the page's update steps are called by hand below.
		const QSignalBlocker blocker(form->service);
		const QString name = QString::fromStdString(serviceName);
		int index = form->service->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
		if (index == -1) {
			// A saved service that the list does not offer is added at the top, so that opening
			// the wizard does not switch to another one.
			form->service->insertItem(0, name);
			index = 0;
		}
		form->service->setCurrentIndex(index);
	}

	streamPage->UpdateServerList();
	streamPage->UpdateKeyLink();
	streamPage->UpdateMoreInfoLink();
	streamPage->lastService.clear();

	if (customService) {
		form->customServer->setText(QString::fromStdString(serverUrl));
		form->service->setCurrentIndex(form->service->findData(AutoConfigStreamPage::customEntry));
	} else {
		const int index = form->server->findData(QString::fromStdString(serverUrl), Qt::UserRole,
							 Qt::MatchExactly | Qt::MatchCaseSensitive);
		// A saved address that is not in the list falls back to the first server.
		form->server->setCurrentIndex(index == -1 ? 0 : index);
	}
	if (!streamKey.empty())
		form->key->setText(QString::fromStdString(streamKey));
}

// Walks the encoder types until the enumeration ends and sets a flag for each of the three ids it
// knows; other types are ignored. The constructor needs the result for the multitrack and hardware
// boxes.
void AutoConfig::DetectHardwareEncoders()
{
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++) {
		const std::string type = id;
		if (type == "ffmpeg_nvenc")
			hasNvenc = true;
		else if (type == "vuk_qsv11")
			hasQsv = true;
		else if (type == "h264_texture_amf")
			hasAmf = true;
	}
	hasHardwareEncoder = hasNvenc || hasQsv || hasAmf;
}

void AutoConfig::done(int result)
{
	QWizard::done(result);
	// Cancelling closes the wizard without writing anything to the profile.
	if (result != QDialog::Accepted)
		return;
	if (wizardUse == WizardUse::Streaming)
		ApplyStreamSettings();
	// Runs for each kind of use, and after the stream settings, so that its final save also covers
	// what they wrote to the configuration.
	ApplyOutputVideoSettings();
}

void AutoConfig::ApplyStreamSettings()
{
	// Taken from the old service before it is replaced, so that the user's hotkeys pass to the new
	// one.
	vuk_data *hotkeys = vuk_hotkeys_save_service(main->GetService());

	vuk_data *settings = vuk_data_create();
	// A custom service is identified by its server and key alone.
	if (!customService)
		vuk_data_set_string(settings, "service", serviceName.c_str());
	vuk_data_set_string(settings, "server", serverUrl.c_str());
	vuk_data_set_string(settings, "key", streamKey.c_str());

	vuk_service *service =
		vuk_service_create(customService ? "rtmp_custom" : "rtmp_common", "default_service", settings, hotkeys);
	// If the service cannot be created, the current service, account and stream output settings
	// all stay as they were.
	if (service) {
		main->SetService(service);
		main->SaveService();
		main->SetAccount(streamPage->auth);
		const std::shared_ptr<Auth> account = main->Account();
		if (account)
			account->BuildAccountUI();
		// Without an account the flag is false, which also clears one left by an earlier account.
		main->NotifyBroadcastFlowEnabled(account && account->broadcastFlow());
		WriteStreamOutputSettings(main->Config(), *this);
	}
	vuk_service_release(service);
	vuk_data_release(settings);
	vuk_data_release(hotkeys);
}

void AutoConfig::ApplyOutputVideoSettings()
{
	// The new values must be in the configuration before video and outputs are reset.
	WriteOutputVideoSettings(main->Config(), *this);
	main->ResetVideo();
	// The outputs were made for the settings just replaced: with them a recording would not start.
	// The wizard has closed by now: the box goes over the main window.
	main->TryResetOutputs(parentWidget());
	config_save_safe(main->Config(), "tmp", nullptr);
}
