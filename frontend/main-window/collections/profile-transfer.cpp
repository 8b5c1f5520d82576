// Profile import from and export to a folder the user picks: the four profile files travel.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"

#include <QDir>

namespace fs = std::filesystem;

namespace {

// Both callers treat an empty result as no choice and stop without a message.
std::string choose_folder(QWidget *parent, const char *caption_key)
{
	FolderChooserRequest request;
	request.parent = parent;
	request.caption = LocaleString(caption_key);
	request.startFolder = QDir::homePath();
	return GetDialogProvider().ShowFolderChooser(request).toStdString();
}

void warn(QWidget *parent, const char *title_key, const QString &text)
{
	VUKMessageBox::warning(parent, LocaleString(title_key), text);
}

// The translated text receives the place as its first argument and the system's error message as
// its second.
void warn_failure(QWidget *parent, const char *title_key, const char *text_key, const std::string &place,
		  const std::error_code &error)
{
	warn(parent, title_key,
	     LocaleString(text_key).arg(QString::fromStdString(place), QString::fromStdString(error.message())));
}

} // namespace

// Refuses on a folder name or profile name in use before touching the disk, then makes the target
// folder, copies the files and rescans. The import does not switch to the new profile.
void VUKBasic::on_actionImportProfile_triggered()
{
	const std::string chosen = choose_folder(this, "Basic.MainMenu.Profile.Import");
	if (chosen.empty())
		return;
	const fs::path source(chosen);
	const std::string folder_name = source.filename().string();
	// Folder names are compared first, because the target takes the name of the source folder:
	// choosing "/backup/Live" is refused while a profile uses the folder "Live". Profile names,
	// which can differ from folder names, are compared further down.
	for (const auto &entry : profiles) {
		if (entry.second.folderName == folder_name) {
			VUKMessageBox::warning(this, LocaleString("Basic.MainMenu.Profile.Import"),
					       LocaleString("Basic.MainMenu.Profile.Exists"));
			return;
		}
	}

	const fs::path target = App()->GetUserProfilesLocation() / "vuk-studio/basic/profiles" / folder_name;
	std::error_code error;
	// A folder name of "", "." or ".." would import into the profiles folder or above it.
	if (folder_name.empty() || folder_name == "." || folder_name == "..") {
		// Set by hand so that a bad folder name ends in the same log line and warning as a failed
		// create_directory.
		error = std::make_error_code(std::errc::invalid_argument);
	} else {
		// Checked before anything is made, so a refused import leaves nothing behind.
		const std::optional<std::string> name = ProfileNameIn(source);
		// Reading the name also shows that basic.ini can be opened, and it is the one file marked
		// as required.
		if (!name) {
			blog(LOG_ERROR, "Failed to import profile from directory '%s' - necessary file '%s' not found",
			     folder_name.c_str(), profileFiles[0].name);
			warn(this, "Basic.MainMenu.Profile.Import",
			     LocaleString("Basic.MainMenu.Profile.Import.NoSettings")
				     .arg(QString::fromStdString(chosen)));
			return;
		}
		// Two profiles of one name would hide one of them from the menu.
		if (FindProfile(*name)) {
			blog(LOG_WARNING,
			     "Profile '%s' from directory '%s' not imported: a profile of that name exists",
			     name->c_str(), folder_name.c_str());
			warn(this, "Basic.MainMenu.Profile.Import",
			     LocaleString("Basic.MainMenu.Profile.Import.NameExists")
				     .arg(QString::fromStdString(*name)));
			return;
		}
		// An existing folder is no error to create_directory, so one that belongs to no known
		// profile passes here; the copy below then fails on any file it already holds.
		fs::create_directory(target, error);
	}
	if (error) {
		blog(LOG_WARNING, "Failed to create profile directory '%s':\n%s", folder_name.c_str(),
		     error.message().c_str());
		warn_failure(this, "Basic.MainMenu.Profile.Import", "Basic.MainMenu.Profile.Import.Failed", chosen,
			     error);
		return;
	}

	for (const ProfileFile &file : profileFiles) {
		const fs::path from = source / file.name;
		// exists clears the error when the file is merely absent, which separates three cases:
		// absent files are skipped, present ones are copied, and a failed check is reported like a
		// failed copy.
		const bool present = fs::exists(from, error);
		if (!error && !present)
			continue;
		// Without an overwrite option, a file already in the target is an error, so an import
		// never replaces existing settings.
		if (!error)
			fs::copy_file(from, target / file.name, fs::copy_options::none, error);
		if (error) {
			blog(LOG_WARNING, "Failed to copy import file '%s' for profile '%s':\n%s", file.name,
			     folder_name.c_str(), error.message().c_str());
			warn_failure(this, "Basic.MainMenu.Profile.Import", "Basic.MainMenu.Profile.Import.Failed",
				     chosen, error);
			return;
		}
	}
	// The import has written only to disk, so a rescan is needed to bring the profile into the map
	// and the menu.
	RefreshProfiles(true);
}

// Writes the current profile into a subfolder of the chosen folder and changes neither the map nor
// the menu.
void VUKBasic::on_actionExportProfile_triggered()
{
	VUKProfile current;
	try {
		current = GetCurrentProfile();
	} catch (const std::invalid_argument &failure) {
		blog(LOG_ERROR, "%s", failure.what());
		return;
	}
	const std::string chosen = choose_folder(this, "Basic.MainMenu.Profile.Export");
	if (chosen.empty())
		return;

	// Choosing "/backup" for a profile in the folder "Live" writes to "/backup/Live", a layout
	// that the import accepts as its source.
	const fs::path target = fs::path(chosen) / current.folderName;
	std::error_code error;
	// An existing folder is no error, so a profile can be exported to the same place again. Only
	// the last level is created; the chosen folder itself must exist.
	fs::create_directory(target, error);
	if (error) {
		blog(LOG_WARNING, "Failed to create export folder '%s' for profile '%s'\n%s", target.c_str(),
		     current.name.c_str(), error.message().c_str());
		warn_failure(this, "Basic.MainMenu.Profile.Export", "Basic.MainMenu.Profile.Export.Failed",
			     target.string(), error);
		return;
	}
	for (const ProfileFile &file : profileFiles) {
		const fs::path from = current.folderPath / file.name;
		const bool present = fs::exists(from, error);
		if (!error && !present)
			continue;
		// Unlike the import, this overwrites, so a repeated export brings the earlier copies up to
		// date.
		if (!error)
			fs::copy_file(from, target / file.name, fs::copy_options::overwrite_existing, error);
		if (error) {
			blog(LOG_WARNING, "Failed to copy export file '%s' for profile '%s'\n%s", file.name,
			     current.name.c_str(), error.message().c_str());
			warn_failure(this, "Basic.MainMenu.Profile.Export", "Basic.MainMenu.Profile.Export.Failed",
				     target.string(), error);
			return;
		}
	}
}
