// Making a profile current: its basic.ini becomes the active configuration, and with a reset the
// video, service, outputs and monitoring follow it.
#include "main-window/vuk-basic.hpp"

#include "app/config-kept-aside.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/util/base.h"
#include "libvuk/vuk-video.h"
#include "main-window/auth/auth.hpp"
#include "common/browser-panel.hpp"

#include <filesystem>
#include <stdexcept>

void VUKBasic::ActivateProfile(const VUKProfile &profile, bool reset)
{
	const std::string ini = profile.iniPath.string();
	config_t *opened = nullptr;
	if (config_open(&opened, ini.c_str(), CONFIG_OPEN_ALWAYS) != CONFIG_SUCCESS) {
		config_close(opened);
		throw std::logic_error("failed to open configuration file of new profile: " + ini);
	}
	ConfigFile newConfig(opened);
	if (const std::optional<ConfigKeptAside> kept = KeepUnparsedConfigAside(opened, profile.iniPath))
		ShowConfigKeptAside(this, *kept);
	config_set_string(newConfig.get(), "General", "Name", profile.name.c_str());
	config_save_safe(newConfig.get(), "tmp", nullptr);

	// Only start-up activates a profile with none open before it, and it loads the modules after.
	const bool switching = bool(profileConfig);
	QStringList restartReasons;
	if (switching) {
		Auth::Save();
		if (reset) {
			auth.reset();
			DestroyPanelCookieStore();
		}
		restartReasons = CollectRestartReasons(newConfig.get());
		config_save_safe(profileConfig.get(), "tmp", nullptr);
	}
	// The old configuration stays open until the activation has finished with it.
	ConfigFile oldConfig = std::move(profileConfig);
	profileConfig = std::move(newConfig);

	config_t *user = App()->GetUserConfig();
	config_set_string(user, "Basic", "Profile", profile.name.c_str());
	config_set_string(user, "Basic", "ProfileDir", profile.folderName.c_str());
	config_save_safe(user, "tmp", nullptr);

	InitBasicConfigDefaults();
	// The encoder defaults follow the encoder types the modules registered, so start-up sets them
	// once its modules are loaded; before that every hardware encoder would read as missing and be
	// replaced. A duplicate or rename comes without a reset and needs them as much as a switch.
	if (switching)
		SetEncoderDefaults();

	if (reset) {
		ResetVideo();
		service = VUKService();
		InitService();
		ClearHotkeys();
		CreateHotkeys();
		if (vuk_audio_monitoring_available()) {
			const char *name = config_get_string(Config(), "Audio", "MonitoringDeviceName");
			const char *id = config_get_string(Config(), "Audio", "MonitoringDeviceId");
			vuk_set_audio_monitoring_device(name, id);
			blog(LOG_INFO, "Audio monitoring device:\n\tname: %s\n\tid: %s", name, id);
		}
	}

	RefreshProfiles(false);
	UpdateTitleBar();
	emit profileSettingChanged("Audio", "MeterDecayRate");
	Auth::Load();
	OnEvent(VUK_FRONTEND_EVENT_PROFILE_CHANGED);

	if (!restartReasons.isEmpty()) {
		const QString text = LocaleString("LoadProfileNeedsRestart").arg(restartReasons.join("\n"));
		if (VUKMessageBox::question(this, LocaleString("Restart"), text) == QMessageBox::Yes) {
			startupOptions.restartRequested = true;
			if (!shutdownHandled && !confirmingExit)
				close();
		}
	}
}

QStringList VUKBasic::CollectRestartReasons(config_t *newConfig) const
{
	QStringList reasons;
	config_t *active = Config();
	const char *old_channels = config_get_string(active, "Audio", "ChannelSetup");
	const char *new_channels = config_get_string(newConfig, "Audio", "ChannelSetup");
	if (old_channels && new_channels && strcmp(old_channels, new_channels) != 0)
		reasons.append(LocaleString("Basic.Settings.Audio.Channels"));
	const uint64_t old_rate = config_get_uint(active, "Audio", "SampleRate");
	const uint64_t new_rate = config_get_uint(newConfig, "Audio", "SampleRate");
	if (old_rate && new_rate && old_rate != new_rate)
		reasons.append(LocaleString("Basic.Settings.Audio.SampleRate"));
	return reasons;
}
