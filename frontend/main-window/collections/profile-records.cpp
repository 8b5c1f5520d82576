// The profile map read from the profiles folder, its lookups, and the Profile menu built from it.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/config-file.h"

#include "main-window/collections/record-menu.hpp"

#include "ui_VUKBasic.h"

#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path profiles_folder()
{
	return App()->GetUserProfilesLocation() / "vuk-studio/basic/profiles/";
}

// An empty result stands for a missing name: GetCurrentProfile throws on it, while the menu simply
// gets no checked entry for it.
std::string current_profile_name()
{
	const char *name = config_get_string(App()->GetUserConfig(), "Basic", "Profile");
	return name ? name : "";
}

} // namespace

std::optional<std::string> ProfileNameIn(const fs::path &folder)
{
	config_t *config = nullptr;
	// Opening only an existing file keeps a folder without basic.ini from being taken for a
	// profile or given a new file.
	if (config_open(&config, (folder / "basic.ini").c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS) {
		config_close(config);
		return std::nullopt;
	}
	const char *stored = config_get_string(config, "General", "Name");
	// Copied into a string before the config is closed, because the stored text belongs to the
	// config. A folder "Live_2" whose basic.ini has no General/Name is listed as "Live_2".
	const std::string name = stored ? stored : folder.filename().string();
	config_close(config);
	return name;
}

// Collects into a separate map and replaces profiles only at the end, so a missing or unlistable
// folder keeps the known profiles. A completed scan drops the entries whose folders have gone.
void VUKBasic::ScanProfileFolders()
{
	const fs::path folder = profiles_folder();
	std::error_code error;
	if (!fs::exists(folder, error)) {
		blog(LOG_WARNING, "Failed to get profiles config path");
		return;
	}
	std::map<std::string, VUKProfile> found;
	fs::directory_iterator entries(folder, error);
	if (error) {
		blog(LOG_WARNING, "Failed to list profiles folder: %s", error.message().c_str());
		return;
	}
	for (const fs::directory_entry &entry : entries) {
		// An entry whose type cannot be read also answers false here and is skipped.
		if (!entry.is_directory(error))
			continue;
		const std::optional<std::string> name = ProfileNameIn(entry.path());
		if (!name)
			continue;
		// The first folder met under a name keeps it: if folders "a" and "b" both store the name
		// "Live", only one is listed, and directory order decides which.
		found.try_emplace(*name, VUKProfile{*name, entry.path().filename().string(), entry.path(),
						    entry.path() / "basic.ini"});
	}
	profiles = std::move(found);
}

// Returns a copy, so callers can keep the record while the map changes.
std::optional<VUKProfile> VUKBasic::FindProfile(const std::string &name) const
{
	const auto found = profiles.find(name);
	if (found == profiles.end())
		return std::nullopt;
	return found->second;
}

// Returns a reference into profiles, which ends when the entry is erased or a rescan replaces the
// map; callers that go on to change either copy it first. Both a missing name and an unknown one
// throw std::invalid_argument.
const VUKProfile &VUKBasic::GetCurrentProfile() const
{
	const std::string name = current_profile_name();
	if (name.empty())
		throw std::invalid_argument("No valid profile name in configuration Basic->Profile");
	const auto found = profiles.find(name);
	if (found == profiles.end())
		throw std::invalid_argument("Profile not found in profile list: " + name);
	return found->second;
}

void VUKBasic::SortProfileNames()
{
	sortedProfileNames = LocaleSortedNames(profiles);
}

// The order matters: the scan fills the map, the sorted names come from the map, and the menu is
// built from those names. Without a rescan the map is taken as it stands.
void VUKBasic::RefreshProfiles(bool rescan)
{
	if (rescan)
		ScanProfileFolders();
	SortProfileNames();

	const int added = RebuildRecordMenu(
		ui->profileMenu, this, sortedProfileNames, "profile_name", current_profile_name(),
		[this](const std::string &name) -> std::optional<QString> {
			const std::optional<VUKProfile> profile = FindProfile(name);
			if (!profile) {
				blog(LOG_ERROR, "No profile with name %s found in profile cache.\n%s", name.c_str(),
				     ("Profile not found in profile list: " + name).c_str());
				return std::nullopt;
			}
			return QString::fromStdString(profile->folderName);
		},
		[this](QAction *action) { SwitchProfileFromMenu(action); });
	// Matches the check in on_actionRemoveProfile_triggered, which refuses to remove the last
	// profile.
	ui->actionRemoveProfile->setEnabled(added > 1);
}

void VUKBasic::SwitchProfileFromMenu(QAction *action)
{
	if (!action)
		return;
	const std::string name = action->property("profile_name").toString().toStdString();
	// Clicking a checkable entry toggles it, so a click on the current profile has just unchecked
	// it. setChecked does not emit triggered, so this does not call the method again.
	if (name == current_profile_name()) {
		action->setChecked(true);
		return;
	}
	// A stale entry or an unreadable basic.ini leaves the current profile in place.
	try {
		const std::optional<VUKProfile> profile = FindProfile(name);
		if (!profile)
			throw std::invalid_argument("Selected profile not found: " + name);
		// Raised only once the profile is found, so a stale entry announces no change.
		OnEvent(VUK_FRONTEND_EVENT_PROFILE_CHANGING);
		ActivateProfile(*profile, true);
		blog(LOG_INFO, "Switched to profile '%s' (%s)", profile->name.c_str(), profile->folderName.c_str());
		blog(LOG_INFO, "%s", profileLogSeparator);
	} catch (const std::exception &error) {
		blog(LOG_ERROR, "%s", error.what());
	}
}
