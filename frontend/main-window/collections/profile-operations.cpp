// Creating, duplicating, renaming and removing profiles, from the Profile menu and by slot name.
#include "main-window/vuk-basic.hpp"

#include "app/output-file-names.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/collections/logged-operation.hpp"
#include "libvuk/util/base.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The format needs exactly two %s, filled in the order of the two strings.
void log_profile_block(const char *format, const std::string &first, const std::string &second)
{
	blog(LOG_INFO, format, first.c_str(), second.c_str());
	blog(LOG_INFO, "%s", profileLogSeparator);
}

// Expects the target folder to exist already, as SetupNewProfile leaves it, and overwrites files
// of the same name. The system's message goes only to the debug log; the caller's text travels in
// the exception.
void copy_profile_folder(const VUKProfile &from, const VUKProfile &to, const std::string &failure)
{
	std::error_code error;
	fs::copy(from.folderPath, to.folderPath, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
		 error);
	if (error) {
		blog(LOG_DEBUG, "%s", error.message().c_str());
		throw std::logic_error(failure);
	}
}

} // namespace

// Makes the folder first, then the map entry, then raises the list event, so a failure on disk
// leaves the map untouched. The reference points into profiles and lasts only as long as that
// entry, which is why the callers take a copy.
const VUKProfile &VUKBasic::SetupNewProfile(const std::string &name)
{
	// The prompts check this too, but CreateNewProfile and CreateDuplicateProfile come here
	// without a prompt. std::invalid_argument derives from std::logic_error, so a handler for the
	// latter catches every exception thrown in this method by name.
	if (FindProfile(name))
		throw std::invalid_argument("Profile already exists: " + name);
	std::string safe_name;
	if (!GetFileSafeName(name.c_str(), safe_name))
		throw std::invalid_argument("Failed to create safe directory for new profile: " + name);
	std::string path = App()->GetUserProfilesLocation().string() + "/vuk-studio/basic/profiles/" + safe_name;
	if (!FindUnusedFileName(path, nullptr))
		throw std::invalid_argument("Failed to get closest directory name for new profile: " + name);
	std::error_code error;
	// create_directory answers false without an error when the folder already exists, so both
	// results are tested: a new profile must never share a folder.
	if (!fs::create_directory(path, error) || error)
		throw std::logic_error("Failed to create directory for new profile: " + path);

	// The folder name comes from the final path, not from the requested name, so the record
	// matches the folder just made even where the two differ.
	const fs::path folder(path);
	const auto inserted = profiles.insert_or_assign(
		name, VUKProfile{name, folder.filename().string(), folder, folder / "basic.ini"});
	OnEvent(VUK_FRONTEND_EVENT_PROFILE_LIST_CHANGED);
	return inserted.first->second;
}

void VUKBasic::CreateCleanProfile(const std::string &name, bool withWizard)
{
	const VUKProfile profile = SetupNewProfile(name);
	// The stored choice presets the wizard checkbox the next time on_actionNewProfile_triggered
	// prompts. CreateNewProfile stores false here as well.
	config_set_bool(App()->GetUserConfig(), "Basic", "ConfigOnNewProfile", withWizard);
	ActivateProfile(profile, true);
	log_profile_block("Created profile '%s' (clean, %s)", profile.name, profile.folderName);
	// The wizard starts last, when the new profile is already the active one.
	if (withWizard)
		on_autoConfigure_triggered();
}

void VUKBasic::CloneCurrentProfile(const std::string &name)
{
	const VUKProfile profile = SetupNewProfile(name);
	// The files must be in place before activation, so that the new profile is activated with the
	// settings of its source.
	copy_profile_folder(GetCurrentProfile(), profile, "Failed to copy files for cloned profile: " + name);
	ActivateProfile(profile, false);
	log_profile_block("Created profile '%s' (duplicate, %s)", profile.name, profile.folderName);
}

// A rename is a copy under the new name, a switch to it and the removal of the old folder. The old
// folder goes last, so an exception from the copy or the activation leaves its files on disk.
void VUKBasic::RenameCurrentProfile(const std::string &newName)
{
	const VUKProfile renamed = SetupNewProfile(newName);
	// This has to be a copy: the map entry is erased below, while the old name and folder are
	// still needed for the deletion and the log.
	const VUKProfile old = GetCurrentProfile();
	copy_profile_folder(old, renamed, "Failed to copy files for profile: " + old.name);
	profiles.erase(old.name);
	ActivateProfile(renamed, false);
	DeleteProfileFolder(old);
	blog(LOG_INFO, "Renamed profile '%s' to '%s' (%s)", old.name.c_str(), renamed.name.c_str(),
	     renamed.folderName.c_str());
	blog(LOG_INFO, "%s", profileLogSeparator);
	OnEvent(VUK_FRONTEND_EVENT_PROFILE_RENAMED);
}

// Removes only the folder; dropping the map entry is up to the caller. remove_all reports no error
// for a folder that is already gone, so that counts as removed.
void VUKBasic::DeleteProfileFolder(const VUKProfile &profile)
{
	std::error_code error;
	fs::remove_all(profile.folderPath, error);
	if (error) {
		blog(LOG_DEBUG, "%s", error.message().c_str());
		throw std::logic_error("Failed to remove profile directory: " + profile.folderName);
	}
	blog(LOG_INFO, "%s", profileLogSeparator);
	log_profile_block("Removed profile '%s' (%s)", profile.name, profile.folderName);
}

void VUKBasic::on_actionNewProfile_triggered()
{
	VUKPromptRequest request;
	request.title = LocaleText("AddProfile.Title");
	request.prompt = LocaleText("AddProfile.Text");
	request.withOption = true;
	request.optionPrompt = LocaleText("AddProfile.WizardCheckbox");
	request.optionValue = config_get_bool(App()->GetUserConfig(), "Basic", "ConfigOnNewProfile");
	const VUKPromptResult result =
		PromptForName(this, request, [this](const VUKPromptResult &r) { return !FindProfile(r.promptValue); });
	if (result.success)
		RunLoggedOperation([&] { CreateCleanProfile(result.promptValue, result.optionValue); });
}

void VUKBasic::on_actionDupProfile_triggered()
{
	VUKPromptRequest request;
	request.title = LocaleText("AddProfile.Title");
	request.prompt = LocaleText("AddProfile.Text");
	const VUKPromptResult result =
		PromptForName(this, request, [this](const VUKPromptResult &r) { return !FindProfile(r.promptValue); });
	if (result.success)
		RunLoggedOperation([&] { CloneCurrentProfile(result.promptValue); });
}

void VUKBasic::on_actionRenameProfile_triggered()
{
	VUKPromptRequest request;
	request.title = LocaleText("RenameProfile.Title");
	request.prompt = LocaleText("AddProfile.Text");
	const char *current = config_get_string(App()->GetUserConfig(), "Basic", "Profile");
	request.promptValue = current ? current : "";
	// The prefilled name is itself in the map, so confirming it unchanged fails this check like
	// any other name in use.
	const VUKPromptResult result =
		PromptForName(this, request, [this](const VUKPromptResult &r) { return !FindProfile(r.promptValue); });
	if (result.success)
		RunLoggedOperation([&] { RenameCurrentProfile(result.promptValue); });
}

void VUKBasic::on_actionRemoveProfile_triggered(bool skipConfirmation)
{
	// Removal needs another profile to switch to, and profiles.begin() below relies on at least
	// one entry being left.
	if (profiles.size() < 2)
		return;
	VUKProfile current;
	try {
		current = GetCurrentProfile();
	} catch (const std::invalid_argument &error) {
		blog(LOG_ERROR, "%s", error.what());
		return;
	}
	if (!skipConfirmation) {
		const QString text = LocaleString("ConfirmRemove.Text").arg(QString::fromStdString(current.name));
		if (VUKMessageBox::question(this, LocaleString("ConfirmRemove.Title"), text) == QMessageBox::No)
			return;
	}
	// Raised only after the confirmation, so a cancelled removal sends no event.
	OnEvent(VUK_FRONTEND_EVENT_PROFILE_CHANGING);
	// Erasing first makes begin() yield a different profile: with A and B, removing A picks B and
	// removing B picks A. Both records are copies, so they do not depend on the map afterwards.
	profiles.erase(current.name);
	const VUKProfile next = profiles.begin()->second;
	try {
		ActivateProfile(next, true);
	} catch (const std::logic_error &error) {
		// Nothing changed yet: the removed profile stays current and known.
		profiles.emplace(current.name, current);
		blog(LOG_ERROR, "%s", error.what());
		return;
	}
	// The folder is deleted only after the switch has succeeded, so the active profile does not
	// lose its files.
	RunLoggedOperation([&] { DeleteProfileFolder(current); });
	log_profile_block("Switched to profile '%s' (%s)", next.name, next.folderName);
}

// Creates without a prompt and without the wizard; a name already in use is refused by
// SetupNewProfile.
bool VUKBasic::CreateNewProfile(const QString &name)
{
	return RunLoggedOperation([&] { CreateCleanProfile(name.toStdString(), false); });
}

bool VUKBasic::CreateDuplicateProfile(const QString &name)
{
	return RunLoggedOperation([&] { CloneCurrentProfile(name.toStdString()); });
}

// The current profile takes the menu's path, which asks for confirmation and switches to another
// profile before deleting. Any other profile is deleted without a question or a switch.
void VUKBasic::DeleteProfile(const QString &profileName)
{
	const std::string name = profileName.toStdString();
	const char *current = config_get_string(App()->GetUserConfig(), "Basic", "Profile");
	if (current && name == current) {
		on_actionRemoveProfile_triggered(false);
		return;
	}
	// FindProfile hands out a copy, so the record does not depend on the map entry erased below.
	const std::optional<VUKProfile> profile = FindProfile(name);
	if (!profile) {
		blog(LOG_ERROR, "Invalid profile name: %s", name.c_str());
		return;
	}
	RunLoggedOperation([&] { DeleteProfileFolder(*profile); });
	profiles.erase(name);
	// The map is already up to date, so the menu is rebuilt from it without reading the profiles
	// folder again.
	RefreshProfiles(false);
	config_save_safe(App()->GetUserConfig(), "tmp", nullptr);
	OnEvent(VUK_FRONTEND_EVENT_PROFILE_LIST_CHANGED);
}
