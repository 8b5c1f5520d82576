// The active profile's basic.ini: choosing it at start-up, its defaults and its one-time migrations.
#include "main-window/collections/profile-config.hpp"
#include "main-window/vuk-basic.hpp"

#include "common/browser-panel.hpp"

#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "common/error-box.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/profiler.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

struct StringDefault {
	const char *name;
	const char *value;
};
struct UintDefault {
	const char *name;
	uint64_t value;
};
struct BoolDefault {
	const char *name;
	bool value;
};

// Fills one section from three typed lists; an empty list sets nothing. There is no list for
// signed integers or doubles, so those defaults are set by separate calls.
void set_defaults(config_t *config, const char *section, std::initializer_list<StringDefault> strings,
		  std::initializer_list<UintDefault> uints, std::initializer_list<BoolDefault> bools)
{
	for (const StringDefault &entry : strings)
		config_set_default_string(config, section, entry.name, entry.value);
	for (const UintDefault &entry : uints)
		config_set_default_uint(config, section, entry.name, entry.value);
	for (const BoolDefault &entry : bools)
		config_set_default_bool(config, section, entry.name, entry.value);
}

void save_profile(config_t *config)
{
	config_save_safe(config, "tmp", nullptr);
}

// Defaults of a size pair. Setting a default also fills a missing user value, so whether the file
// held both is read first; when it did not, both are stored, to stay put when the screen changes.
void set_size_defaults(config_t *config, const char *width_key, const char *height_key, ProfileVideoSize size)
{
	const bool stored =
		config_has_user_value(config, "Video", width_key) && config_has_user_value(config, "Video", height_key);
	config_set_default_uint(config, "Video", width_key, size.width);
	config_set_default_uint(config, "Video", height_key, size.height);
	// A file with only one of the two keys counts as not stored: a lone BaseCX is overwritten
	// together with the missing BaseCY, so a stored width is not paired with a default height.
	if (!stored) {
		config_set_uint(config, "Video", width_key, size.width);
		config_set_uint(config, "Video", height_key, size.height);
		save_profile(config);
	}
}

// Tracks count from 1 and bits from 0: track 1 gives 1, track 3 gives 4. The remainder keeps the
// shift below 64 for odd input, so track 0 wraps round to bit 63 and track 65 to bit 0.
uint64_t track_bit(int64_t track)
{
	return uint64_t(1) << ((uint64_t(track) - 1) % 64);
}

// The old single-track numbers and settings move to their present keys once per profile.
bool migrate_profile(config_t *config, config_t *user)
{
	bool modified = false;
	// FFAudioTrack stays in the file, so the Pre22.1Settings mark is what stops a later run from
	// overwriting a mix the user has changed since. Track 2 becomes mix mask 2, track 3 becomes 4.
	if (config_has_user_value(config, "AdvOut", "FFAudioTrack") &&
	    !config_has_user_value(config, "AdvOut", "Pre22.1Settings")) {
		config_set_int(config, "AdvOut", "FFAudioMixes",
			       int64_t(track_bit(config_get_int(config, "AdvOut", "FFAudioTrack"))));
		config_set_bool(config, "AdvOut", "Pre22.1Settings", true);
		modified = true;
	}
	// The old index is removed once converted, so this needs no mark of its own. An index of 4
	// becomes the mask 8.
	if (config_has_user_value(config, "AdvOut", "RecTrackIndex") &&
	    !config_has_user_value(config, "AdvOut", "RecTracks")) {
		config_set_uint(config, "AdvOut", "RecTracks",
				track_bit(int64_t(config_get_uint(config, "AdvOut", "RecTrackIndex"))));
		config_remove_value(config, "AdvOut", "RecTrackIndex");
		modified = true;
	}
	// Depends on a flag in the user configuration but is stored per profile; once AddonChoice is
	// there, the condition no longer holds.
	if (config_get_bool(user, "General", "Pre24.1Defaults") &&
	    !config_has_user_value(config, "Twitch", "AddonChoice")) {
		config_set_int(config, "Twitch", "AddonChoice", 3);
		modified = true;
	}
	// The meaning is inverted: an enforced bitrate becomes IgnoreRecommended false. An
	// IgnoreRecommended already in the profile wins over the old key.
	if (config_has_user_value(config, "SimpleOutput", "EnforceBitrate") &&
	    !config_has_user_value(config, "Stream1", "IgnoreRecommended") &&
	    !config_has_user_value(config, "Stream1", "MovedOldEnforce")) {
		config_set_bool(config, "Stream1", "IgnoreRecommended",
				!config_get_bool(config, "SimpleOutput", "EnforceBitrate"));
		config_set_bool(config, "Stream1", "MovedOldEnforce", true);
		modified = true;
	}
	// Zero and negative delays are raised to 1. The value is judged as a 32-bit signed number, so
	// a stored 4294967295 reads as -1 and is replaced too.
	if (config_has_user_value(config, "Output", "RetryDelay") &&
	    int32_t(config_get_int(config, "Output", "RetryDelay")) < 1) {
		config_set_uint(config, "Output", "RetryDelay", 1);
		modified = true;
	}
	return modified;
}

// Written without marking the profile changed: the file gets them at the next save by anyone.
void fill_rescale_filters(config_t *config)
{
	if (config_get_bool(config, "AdvOut", "Rescale") && !config_has_user_value(config, "AdvOut", "RescaleFilter"))
		config_set_int(config, "AdvOut", "RescaleFilter", 3);
	if (config_get_bool(config, "AdvOut", "RecRescale") &&
	    !config_has_user_value(config, "AdvOut", "RecRescaleFilter"))
		config_set_int(config, "AdvOut", "RecRescaleFilter", 3);
}

void set_output_section_defaults(config_t *config)
{
	set_defaults(config, "Stream1", {}, {},
		     {{"IgnoreRecommended", false},
		      {"EnableMultitrackVideo", false},
		      {"MultitrackVideoMaximumAggregateBitrateAuto", true},
		      {"MultitrackVideoMaximumVideoTracksAuto", true}});

	// Kept in a local because the list below holds only a pointer to its characters, which must
	// stay valid until set_defaults returns.
	const std::string videos = GetDefaultVideoSavePath();
	set_defaults(config, "SimpleOutput",
		     {{"FilePath", videos.c_str()},
		      {"RecFormat2", "hybrid_mp4"},
		      {"Preset", "veryfast"},
		      {"NVENCPreset2", "p5"},
		      {"RecQuality", "Stream"},
		      {"RecRBPrefix", "Replay"},
		      {"StreamAudioEncoder", "aac"},
		      {"RecAudioEncoder", "aac"}},
		     {{"VBitrate", 6000}, {"ABitrate", 160}, {"RecTracks", 1}},
		     {{"UseAdvanced", false}, {"RecRB", false}});
	config_set_default_int(config, "SimpleOutput", "RecRBTime", 20);
	config_set_default_int(config, "SimpleOutput", "RecRBSize", 512);

	const std::string rec_path = GetDefaultVideoSavePath();
	const std::string ff_path = GetDefaultVideoSavePath();
	set_defaults(config, "AdvOut",
		     {{"Encoder", "vuk_x264"},
		      {"RecType", "Standard"},
		      {"RecFilePath", rec_path.c_str()},
		      {"RecFormat2", "hybrid_mp4"},
		      {"RecEncoder", "none"},
		      {"FFFilePath", ff_path.c_str()},
		      {"FFExtension", "mp4"}},
		     {{"TrackIndex", 1},
		      {"VodTrackIndex", 2},
		      {"RecTracks", 1},
		      {"FLVTrack", 1},
		      {"StreamMultiTrackAudioMixes", 1},
		      {"FFVBitrate", 6000},
		      {"FFVGOPSize", 250},
		      {"FFABitrate", 160},
		      {"FFAudioMixes", 1},
		      {"Track1Bitrate", 160},
		      {"Track2Bitrate", 160},
		      {"Track3Bitrate", 160},
		      {"Track4Bitrate", 160},
		      {"Track5Bitrate", 160},
		      {"Track6Bitrate", 160},
		      {"RecSplitFileTime", 15},
		      {"RecSplitFileSize", 2048},
		      {"RecRBTime", 20}},
		     {{"ApplyServiceSettings", true},
		      {"UseRescale", false},
		      {"RecUseRescale", false},
		      {"FFOutputToFile", true},
		      {"FFUseRescale", false},
		      {"FFIgnoreCompat", false},
		      {"RecRB", false}});
	config_set_default_int(config, "AdvOut", "RecRBSize", 512);
}

} // namespace

ProfileVideoSize DefaultBaseSize(int screenWidth, int screenHeight, double pixelRatio, bool pre19Defaults)
{
	// The screen size comes in logical units, so the pixel ratio turns it into real pixels:
	// 1280x720 at 1.5 gives 1920x1080.
	const ProfileVideoSize size{uint32_t(screenWidth * pixelRatio), uint32_t(screenHeight * pixelRatio)};
	// The limit is on the area, not on each side. 2560x1440 falls back to 1920x1080, while an
	// upright 1080x1920 has exactly the limit and is kept. Users with the older defaults keep the
	// full screen size.
	if (!pre19Defaults && size.width * size.height > 1920u * 1080u)
		return {1920, 1080};
	return size;
}

// Tries growing divisors until the area is at most that of 1280x720. For 1920x1080, 1.25 gives
// 1536x864, still too large, and 1.5 gives 1280x720, which ends the loop. A base already within
// the limit is returned unchanged.
ProfileVideoSize DefaultOutputSize(ProfileVideoSize base)
{
	static const double scales[] = {1.0, 1.25, 4.0 / 3.0, 1.5, 5.0 / 3.0, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 0.0};
	ProfileVideoSize out = base;
	for (size_t i = 0; out.width * out.height > 1280u * 720u; i++) {
		const double scale = scales[i];
		// The closing 0.0 ends the table before it can be overrun or divided by. A base too large
		// for all divisors keeps the result of the last one, so 7680x4320 ends at 2560x1440.
		if (scale <= 0.0)
			break;
		// Each try divides the base, not the previous result, so rounding down does not add up.
		out = {uint32_t(double(base.width) / scale), uint32_t(double(base.height) / scale)};
	}
	return out;
}

bool VUKBasic::InitBasicConfig()
{
	profile_start("VUKBasic::InitBasicConfig");
	// The destructor closes the profiler section on both the successful and the failing return.
	struct SectionEnd {
		~SectionEnd() { profile_end("VUKBasic::InitBasicConfig"); }
	} section_end;

	// Has to come before the lookups below, which search the profiles it reads.
	RefreshProfiles(true);
	const char *saved = config_get_string(App()->GetUserConfig(), "Basic", "Profile");
	const std::string name = saved ? saved : "";
	const std::optional<VUKProfile> saved_profile = FindProfile(name);
	const std::optional<VUKProfile> wanted_profile = FindProfile(startupOptions.startProfile);
	try {
		// The profile asked for at start-up wins over the saved one, and a name that matches no
		// profile falls through to it. Activation runs without a reset here, so ActivateProfile
		// leaves video, service and hotkeys alone.
		if (wanted_profile) {
			ActivateProfile(*wanted_profile, false);
		} else if (saved_profile) {
			ActivateProfile(*saved_profile, false);
		} else {
			// Must be read before the activation, which overwrites "ProfileDir" with the new
			// profile's folder.
			const std::filesystem::path left = ProfileFolderLeftWithoutSettings();
			ActivateProfile(SetupNewProfile(name), false);
			if (!left.empty()) {
				blog(LOG_WARNING,
				     "The profile \"%s\" has no readable basic.ini in \"%s\"; it starts with "
				     "default settings in a new folder.",
				     name.c_str(), left.c_str());
				VUKMessageBox::warning(this, LocaleString("ProfileSettingsMissing.Title"),
						       LocaleString("ProfileSettingsMissing.Text")
							       .arg(QString::fromStdString(name),
								    QString::fromStdString(left.string())));
			}
		}
	} catch (const std::logic_error &) {
		// Reached when ActivateProfile cannot open the ini file, or when making the new profile
		// raises a logic error.
		ErrorBox(nullptr, "Failed to open basic.ini: %d", -1);
		return false;
	}
	return true;
}

// The last profile's folder when it is still there but no profile was read from it: its basic.ini
// was removed or cannot be read, and the profile made in its place starts from defaults.
std::filesystem::path VUKBasic::ProfileFolderLeftWithoutSettings() const
{
	const char *stored = config_get_string(App()->GetUserConfig(), "Basic", "ProfileDir");
	const std::filesystem::path folderName = stored ? stored : "";
	// The stored value must be a single folder name. An empty value, "a/b", "." or ".." is
	// refused, so the path built below is a direct child of the profiles folder.
	if (folderName.empty() || folderName.filename() != folderName || folderName == "." || folderName == "..")
		return {};
	// Compares folder names, because a profile's display name can differ from its folder.
	const bool read = std::any_of(profiles.begin(), profiles.end(),
				      [&](const auto &entry) { return entry.second.folderName == folderName; });
	const std::filesystem::path folder =
		App()->GetUserProfilesLocation() / "vuk-studio/basic/profiles" / folderName;
	std::error_code error;
	// With an error code the check does not throw, and a folder that cannot be examined counts as
	// absent.
	return !read && std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path();
}

bool VUKBasic::InitBasicConfigDefaults()
{
	const QList<QScreen *> screens = QGuiApplication::screens();
	// Without a screen primaryScreen() would be null below.
	if (screens.isEmpty()) {
		ErrorBox(nullptr, "There appears to be no monitors.  Er, this technically shouldn't be possible.");
		return false;
	}
	config_t *config = Config();
	config_t *user = App()->GetUserConfig();

	const QSize screen = QGuiApplication::primaryScreen()->size();
	const ProfileVideoSize base = DefaultBaseSize(screen.width(), screen.height(), devicePixelRatioF(),
						      config_get_bool(user, "General", "Pre19Defaults"));

	// The migrations run before any default is set. Setting a default also fills a missing user
	// value, so afterwards the new keys would look stored and the old settings would not be
	// carried over.
	bool modified = migrate_profile(config, user);
	// The call stands left of the ||, so it runs even when an earlier migration has already set
	// modified.
	modified = MigrateRecFormat("AdvOut") || modified;
	modified = MigrateRecFormat("SimpleOutput") || modified;
	fill_rescale_filters(config);
	if (modified)
		save_profile(config);

	config_set_default_string(config, "Output", "Mode", "Simple");
	set_output_section_defaults(config);
	set_size_defaults(config, "BaseCX", "BaseCY", base);
	set_defaults(
		config, "Output",
		{{"FilenameFormatting", "%CCYY-%MM-%DD %hh-%mm-%ss"}, {"BindIP", "default"}, {"IPFamily", "IPv4+IPv6"}},
		{{"DelaySec", 20}, {"RetryDelay", 2}, {"MaxRetries", 25}},
		{{"DelayEnable", false},
		 {"DelayPreserve", true},
		 {"Reconnect", true},
		 {"NewSocketLoopEnable", false},
		 {"LowLatencyEnable", false}});
	// Worked out from the default base size, not from a BaseCX and BaseCY the profile may have
	// stored.
	set_size_defaults(config, "OutputCX", "OutputCY", DefaultOutputSize(base));
	set_defaults(config, "Video",
		     {{"FPSCommon", "30"},
		      {"ScaleType", "bicubic"},
		      {"ColorFormat", "NV12"},
		      {"ColorSpace", "709"},
		      {"ColorRange", "Partial"}},
		     {{"FPSType", 0},
		      {"FPSInt", 30},
		      {"FPSNum", 30},
		      {"FPSDen", 1},
		      {"SdrWhiteLevel", 300},
		      {"HdrNominalPeakLevel", 1000}},
		     {});
	set_defaults(config, "Audio",
		     {{"MonitoringDeviceId", "default"},
		      {"MonitoringDeviceName", LookupText("Basic.Settings.Advanced.Audio.MonitoringDevice.Default")},
		      {"ChannelSetup", "Stereo"}},
		     {{"SampleRate", 48000}, {"PeakMeterType", 0}}, {});
	config_set_default_double(config, "Audio", "MeterDecayRate", 23.53);
	EnsurePanelCookieId(config);
	return true;
}

// Brings the recording format to RecFormat2 under its present name and tells the caller whether to
// save. A lone RecFormat "ts" is stored as "mpegts"; a lone "mkv" is copied unchanged. RecFormat
// itself stays in the file.
bool VUKBasic::MigrateRecFormat(const char *section)
{
	config_t *config = Config();
	const bool has_new = config_has_user_value(config, section, "RecFormat2");
	if (!has_new && !config_has_user_value(config, section, "RecFormat"))
		return false;
	// One of the two keys is known to have a user value here, and RecFormat2 is preferred when
	// both do.
	const std::string old_format = config_get_string(config, section, has_new ? "RecFormat2" : "RecFormat");
	static const std::pair<const char *, const char *> renames[] = {
		{"ts", "mpegts"}, {"m3u8", "hls"}, {"fmp4", "fragmented_mp4"}, {"fmov", "fragmented_mov"}};
	std::string new_format = old_format;
	// Compares with the old format throughout, so one rename cannot feed into another.
	for (const auto &[from, to] : renames)
		if (old_format == from)
			new_format = to;
	// An up-to-date RecFormat2 needs no write, which spares the profile a save on each activation.
	if (new_format == old_format && has_new)
		return false;
	config_set_string(config, section, "RecFormat2", new_format.c_str());
	return true;
}
