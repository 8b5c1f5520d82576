// The configuration start-up of the application object: user folders, global.ini and user.ini
// with their defaults and migrations, and the first profile and scene collection.
#include "app/vuk-app.hpp"

#include "app/accessibility-factories.hpp"
#include "app/app-paths.hpp"
#include "app/config-kept-aside.hpp"
#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "common/error-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"

#include <QAccessible>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Brings the application from nothing to loaded settings. AppInit creates the fixed folders, then
// InitGlobalConfig opens global.ini, works out the four user locations from it and goes on to
// InitUserConfig for user.ini; locale and theme follow. Only then are the first profile and scene
// collection named, old ones moved to their new folders, and the remaining folders created. The
// order matters, as steps rely on settings or on the absence of folders and files that later steps
// make. Most helpers report by a bool, which AppInit turns into a thrown text.
struct ProfileSection {
	explicit ProfileSection(const char *name) : name(name) { profile_start(name); }
	~ProfileSection() { profile_end(name); }
	// A copy would end the same section twice.
	ProfileSection(const ProfileSection &) = delete;
	ProfileSection &operator=(const ProfileSection &) = delete;
	// Only the pointer is kept, so the text must outlive the section; AppInit passes a literal.
	const char *name;
};

// Stops at the first folder that cannot be made, leaving those already created in place.
bool CreateUserDirectories()
{
	for (const char *name : {"vuk-studio/basic", "vuk-studio/logs", "vuk-studio/profiler_data",
				 "vuk-studio/crashes", "vuk-studio/updates", "vuk-studio/plugin_config"}) {
		char *path = GetAppConfigPath(name);
		if (!path || !*path) {
			bfree(path);
			return false;
		}
		const bool made = os_mkdirs(path) != -1;
		if (!made)
			ErrorBox(nullptr, "Failed to create directory %s", path);
		// Freed after the error box, which still prints the path.
		bfree(path);
		if (!made)
			return false;
	}
	return true;
}

// The locations take their stored folder while it exists; in portable mode always the root.
fs::path user_location(config_t *config, const char *key, bool portable)
{
	// The default read below is the configuration root, so InitGlobalConfig must set the
	// "Locations" defaults before calling this.
	const char *stored = config_get_string(config, "Locations", key);
	std::error_code error;
	// The overload with an error code makes a path that cannot be examined count as absent instead
	// of throwing.
	if (!portable && stored && *stored && fs::exists(fs::path(stored), error))
		return fs::path(stored);
	return fs::path(config_get_default_string(config, "Locations", key));
}

// The failure text is a format that must hold two %s, for the folder and then the system's
// message.
bool make_location_folder(const fs::path &folder, const char *failure)
{
	std::error_code error;
	if (fs::exists(folder, error))
		return true;
	fs::create_directories(folder, error);
	if (error) {
		blog(LOG_ERROR, failure, folder.string().c_str(), error.message().c_str());
		return false;
	}
	return true;
}

bool CreateUserLocationDirectories(const VUKApp &app)
{
	return make_location_folder(app.GetUserProfilesLocation() / "vuk-studio/basic/profiles",
				    "Failed to create user profile directory '%s'\n%s") &&
	       make_location_folder(app.GetUserScenesLocation() / "vuk-studio/basic/scenes",
				    "Failed to create user scene collection directory '%s'\n%s") &&
	       make_location_folder(app.GetUserPluginManagerSettingsLocation() / "vuk-studio/plugin_manager",
				    "Failed to create user plugin manager directory '%s'\n%s");
}

// Copies the files lying directly in the basic folder into a profile named by the untitled text.
// It acts only while the profiles folder does not exist, and creates that folder first, so the
// next start finds it and returns at once. The source files stay where they are.
void MigrateLegacyProfile(const VUKApp &app, const fs::path &basic, const std::string &untitled)
{
	std::error_code error;
	const fs::path profiles = app.GetUserProfilesLocation() / "vuk-studio/basic/profiles";
	if (!fs::is_directory(basic, error) || fs::exists(profiles, error))
		return;
	fs::create_directories(profiles, error);
	if (error) {
		blog(LOG_ERROR, "Failed to create profiles directory for migration from basic profile\n%s",
		     error.message().c_str());
		return;
	}
	const fs::path profile = profiles / fs::path(untitled);
	for (const fs::directory_entry &entry : fs::directory_iterator(basic, error)) {
		// scenes.json belongs to MigrateLegacySceneCollection. Skipping folders also passes over
		// the profiles folder just made, when it lies in basic.
		if (entry.is_directory() || entry.path().filename() == "scenes.json")
			continue;
		// Made inside the loop, so that a basic folder without files to copy yields no empty
		// profile.
		fs::create_directories(profile, error);
		if (error) {
			blog(LOG_ERROR, "Failed to create profile directory for 'Untitled'\n%s",
			     error.message().c_str());
			return;
		}
		fs::copy_file(entry.path(), profile / entry.path().filename(), fs::copy_options::overwrite_existing,
			      error);
		if (error) {
			blog(LOG_ERROR, "Failed to copy basic profile file '%s' to new profile 'Untitled'\n%s",
			     entry.path().string().c_str(), error.message().c_str());
			return;
		}
	}
}

// Works like the profile migration, with the absence of the scenes folder as its condition, but
// moves the one file instead of copying it.
void MigrateLegacySceneCollection(const VUKApp &app, const fs::path &basic, const std::string &untitled)
{
	std::error_code error;
	const fs::path scenes = app.GetUserScenesLocation() / "vuk-studio/basic/scenes";
	if (!fs::is_directory(basic, error) || fs::exists(scenes, error))
		return;
	fs::create_directories(scenes, error);
	if (error) {
		blog(LOG_ERROR,
		     "Failed to create scene collection directory for migration from basic scene collection\n%s",
		     error.message().c_str());
		return;
	}
	// A configuration made by this version has a basic folder too, but never a scenes.json in it.
	if (!fs::exists(basic / "scenes.json", error))
		return;
	fs::rename(basic / "scenes.json", scenes / fs::path(untitled + ".json"), error);
	if (error)
		blog(LOG_ERROR, "Failed to rename basic scene collection file:\n%s", error.message().c_str());
}

// Sets defaults only, so values the user has stored are not replaced.
void set_user_window_defaults(config_t *config)
{
	struct BoolDefault {
		const char *key;
		bool value;
	};
	constexpr BoolDefault window_defaults[] = {
		{"PreviewEnabled", true},
		{"PreviewProgramMode", false},
		{"SceneDuplicationMode", true},
		{"SwapScenesMode", true},
		{"SnappingEnabled", true},
		{"ScreenSnapping", true},
		{"SourceSnapping", true},
		{"CenterSnapping", false},
		{"SpacingHelpersEnabled", true},
		{"RecordWhenStreaming", false},
		{"KeepRecordingWhenStreamStops", false},
		{"SysTrayEnabled", true},
		{"SysTrayWhenStarted", false},
		{"SaveProjectors", false},
		{"ShowTransitions", true},
		{"ShowListboxToolbars", true},
		{"ShowStatusBar", true},
		{"ShowSourceIcons", true},
		{"ShowContextToolbars", true},
		{"StudioModeLabels", true},
		{"SideDocks", true},
		{"VerticalVolumeControl", true},
		{"MultiviewMouseSwitch", true},
		{"MultiviewDrawNames", true},
		{"MultiviewDrawAreas", true},
		{"MediaControlsCountdownTimer", true},
		{"MixerShowInactive", false},
		{"MixerKeepInactiveLast", false},
		{"MixerShowHidden", false},
		{"MixerKeepHiddenLast", false},
	};
	for (const BoolDefault &entry : window_defaults)
		config_set_default_bool(config, "BasicWindow", entry.key, entry.value);
	config_set_default_double(config, "BasicWindow", "SnapDistance", 10.0);
}

} // namespace

// Failures are thrown as string literals, so a caller has to catch const char *.
void VUKApp::AppInit()
{
	ProfileSection section("VUKApp::AppInit");
	QAccessible::installFactory(AlignmentAccessibleFactory);
	// Comes before the configuration is opened, because global.ini lies in the vuk-studio folder
	// made here.
	if (!CreateUserDirectories())
		throw "Failed to create required user directories";
	if (!InitGlobalConfig())
		throw "Failed to initialize global config";
	if (!InitLocale())
		throw "Failed to load locale";
	// Told only now, when the box's texts can be translated.
	for (const ConfigKeptAside &kept : configFilesKeptAside)
		ShowConfigKeptAside(nullptr, kept);
	if (!InitTheme())
		throw "Failed to load theme";

	config_t *user = GetUserConfig();
	const char *untitled = GetString("Untitled");
	config_set_default_string(user, "Basic", "Profile", untitled);
	config_set_default_string(user, "Basic", "ProfileDir", untitled);
	config_set_default_string(user, "Basic", "SceneCollection", untitled);
	config_set_default_string(user, "Basic", "SceneCollectionFile", untitled);
	config_set_default_bool(user, "Basic", "ConfigOnNewProfile", true);
	const char *profile = config_get_string(user, "Basic", "Profile");
	// The defaults above cover a missing name; this covers one stored as empty. Name and folder
	// are set together so that they keep matching.
	if (!profile || !*profile) {
		config_set_string(user, "Basic", "Profile", untitled);
		config_set_string(user, "Basic", "ProfileDir", untitled);
	}
	const char *collection = config_get_string(user, "Basic", "SceneCollection");
	if (!collection || !*collection) {
		config_set_string(user, "Basic", "SceneCollection", untitled);
		config_set_string(user, "Basic", "SceneCollectionFile", untitled);
	}

	if (config_get_bool(GetAppConfig(), "Audio", "DisableAudioDucking"))
		DisableAudioDucking(true);
	UpdateHotkeyFocusSetting(false);

	const fs::path basic = fs::path(GetConfigRoot()) / "vuk-studio/basic";
	// Both migrations must run before CreateUserLocationDirectories: it makes the profiles and
	// scenes folders, whose presence tells them that there is nothing to do.
	MigrateLegacyProfile(*this, basic, untitled);
	MigrateLegacySceneCollection(*this, basic, untitled);

	if (!CreateUserLocationDirectories(*this))
		throw "Failed to create profile directories";
}

// Only collects the cases. Both configurations are opened before the locale is loaded, so AppInit
// shows them later.
void VUKApp::KeepConfigAsideIfUnparsed(config_t *config, const fs::path &file)
{
	if (std::optional<ConfigKeptAside> kept = KeepUnparsedConfigAside(config, file))
		configFilesKeptAside.push_back(std::move(*kept));
}

bool VUKApp::InitGlobalConfig()
{
	char *path = GetAppConfigPath("vuk-studio/global.ini");
	if (!path)
		return false;
	// Drops the previous configuration before the same file is opened again.
	appConfig.reset();
	config_t *opened = nullptr;
	const int result = config_open(&opened, path, CONFIG_OPEN_ALWAYS);
	const fs::path file = path;
	bfree(path);
	if (result != CONFIG_SUCCESS) {
		ErrorBox(nullptr, "Failed to open global.ini: %d", result);
		return false;
	}
	appConfig.reset(opened);
	// Done right after opening, before any save below can write over the file that did not parse.
	KeepConfigAsideIfUnparsed(opened, file);
	config_t *config = opened;

	const uint32_t lastVersion = static_cast<uint32_t>(config_get_int(config, "General", "LastVersion"));
	// 0 means that no earlier version is recorded, so there is nothing to migrate. A last version
	// of 30.2.0 migrates, 31.0.0 does not.
	if (lastVersion != 0 && lastVersion < MakeVersion(31, 0, 0) &&
	    !config_get_bool(config, "General", "Pre31Migrated")) {
		// Stores the outcome, not just the attempt: a failed migration leaves the flag false, and
		// the condition above lets a later start try again.
		config_set_bool(config, "General", "Pre31Migrated", MigrateGlobalToUserConfig());
		config_save_safe(config, "tmp", nullptr);
	}

	config_set_default_uint(config, "General", "MaxLogs", 10);
	config_set_default_int(config, "General", "InfoIncrement", -1);
	config_set_default_string(config, "General", "ProcessPriority", "Normal");
	config_set_default_bool(config, "General", "EnableAutoUpdates", true);
	config_set_default_bool(config, "General", "BrowserHWAccel", true);
	config_set_default_string(config, "Video", "Renderer", "OpenGL");
	config_set_default_bool(config, "Audio", "DisableAudioDucking", true);

	const std::string root = GetConfigRoot();
	if (root.empty()) {
		ErrorBox(nullptr, "Unable to get global configuration path.");
		return false;
	}
	// All four locations default to the root, which user_location falls back on and which portable
	// mode always takes.
	for (const char *key : {"Configuration", "SceneCollections", "Profiles", "PluginManagerSettings"})
		config_set_default_string(config, "Locations", key, root.c_str());

	const bool portable = startupOptions.portableMode;
	userConfigLocation = user_location(config, "Configuration", portable);
	userScenesLocation = user_location(config, "SceneCollections", portable);
	userProfilesLocation = user_location(config, "Profiles", portable);
	userPluginManagerSettingsLocation = user_location(config, "PluginManagerSettings", portable);

	// Comes last because it needs the location found above, and because MigrateGlobalToUserConfig
	// refuses to run once a user.ini exists.
	return InitUserConfig(userConfigLocation, lastVersion);
}

bool VUKApp::InitUserConfig(const fs::path &location, uint32_t lastVersion)
{
	const std::string path = location.string() + "/vuk-studio/user.ini";
	userConfig.reset();
	config_t *opened = nullptr;
	const int result = config_open(&opened, path.c_str(), CONFIG_OPEN_ALWAYS);
	if (result != CONFIG_SUCCESS) {
		ErrorBox(nullptr, "Failed to open user.ini: %d", result);
		return false;
	}
	userConfig.reset(opened);
	KeepConfigAsideIfUnparsed(opened, path);
	// The result is not used, so a failed save of the migrated settings does not stop the start.
	MigrateLegacyUserSettings(lastVersion);
	InitUserConfigDefaults();
	return true;
}

void VUKApp::InitUserConfigDefaults()
{
	config_t *config = GetUserConfig();
	config_set_default_bool(config, "General", "ConfirmOnExit", true);
	config_set_default_string(config, "General", "HotkeyFocusType", "NeverDisableHotkeys");
	set_user_window_defaults(config);
	config_set_default_int(config, "Appearance", "FontScale", 10);
	config_set_default_int(config, "Appearance", "Density", 1);
}

// Brings settings of older versions up to date in user.ini. It returns false only when a needed
// save fails, and a second run finds its flags set and its layout converted.
bool VUKApp::MigrateLegacyUserSettings(uint32_t lastVersion)
{
	config_t *config = GetUserConfig();
	bool modified = false;
	struct VersionFlag {
		uint32_t version;
		const char *key;
	};
	const VersionFlag flags[] = {
		{MakeVersion(19, 0, 0), "Pre19Defaults"},
		{MakeVersion(21, 0, 0), "Pre21Defaults"},
		{MakeVersion(23, 0, 0), "Pre23Defaults"},
		{MakeVersion(24, 1, 0), "Pre24.1Defaults"},
	};
	for (const VersionFlag &flag : flags) {
		// Each flag is decided once; a stored one is kept, whatever the last version is now.
		if (config_has_user_value(config, "General", flag.key))
			continue;
		// A last version of 20.0.0 gives false for "Pre19Defaults" and true for the other three.
		// With 0, no earlier version, all four become false.
		config_set_bool(config, "General", flag.key, lastVersion != 0 && lastVersion < flag.version);
		modified = true;
	}

	// Replaces a layout stored as a name by its index in the list: "verticalleft" becomes 2. A
	// value that is already a number matches no name and stays.
	if (config_has_user_value(config, "BasicWindow", "MultiviewLayout")) {
		const char *layout = config_get_string(config, "BasicWindow", "MultiviewLayout");
		constexpr const char *layouts[] = {"horizontaltop", "horizontalbottom", "verticalleft",
						   "verticalright"};
		for (int value = 0; layout && value < 4; value++) {
			if (astrcmpi(layout, layouts[value]) == 0) {
				config_set_int(config, "BasicWindow", "MultiviewLayout", value);
				modified = true;
				break;
			}
		}
	}

	// The single on-off setting was read before 24.0.0. When it is on it becomes the matching
	// focus type; when off, nothing is stored and the default from InitUserConfigDefaults applies.
	// This path saves even if nothing changed.
	if (lastVersion > 0 && lastVersion < MakeVersion(24, 0, 0)) {
		if (config_get_bool(config, "General", "DisableHotkeysInFocus"))
			config_set_string(config, "General", "HotkeyFocusType", "DisableHotkeysInFocus");
		return config_save_safe(config, "tmp", nullptr) == CONFIG_SUCCESS;
	}
	return !modified || config_save_safe(config, "tmp", nullptr) == CONFIG_SUCCESS;
}

// Copies the file on disk, not the opened configuration, and works below the root because the user
// locations are not yet known when InitGlobalConfig calls it.
bool VUKApp::MigrateGlobalToUserConfig()
{
	const std::string root = GetConfigRoot();
	if (root.empty()) {
		ErrorBox(nullptr, "Unable to get global configuration path.");
		return false;
	}
	const fs::path folder = fs::path(root) / "vuk-studio";
	std::error_code error;
	// An existing user.ini is never overwritten; the copy without options below would refuse it as
	// well.
	if (fs::exists(folder / "user.ini", error)) {
		ErrorBox(nullptr, "Unable to migrate global configuration - user configuration file already exists.");
		return false;
	}
	if (!fs::copy_file(folder / "global.ini", folder / "user.ini", fs::copy_options::none, error)) {
		ErrorBox(nullptr, "Unable to migrate global configuration - copy failed.");
		return false;
	}
	return true;
}
