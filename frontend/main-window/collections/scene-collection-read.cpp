// Reading a collection file with its backup; nothing that cannot be read is lost.
#include "main-window/collections/scene-collection-read.hpp"

#include "app/file-kept-aside.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"

namespace fs = std::filesystem;

namespace {

// Reads a collection's JSON and falls back to a ".bak" copy beside it. ReadSceneCollectionFile may
// rename unreadable files and restore the main file, while PeekSceneCollectionFile tries the same
// two files and changes nothing. Both return data whose reference the caller must release.
fs::path backup_of(const fs::path &file)
{
	return file.string() + ".bak";
}

// Uses the overload that does not throw; a path that cannot be examined counts as absent.
bool file_exists(const fs::path &file)
{
	std::error_code error;
	return fs::exists(file, error);
}

vuk_data *read_json(const fs::path &file)
{
	return file_exists(file) ? vuk_data_create_from_json_file(file.c_str()) : nullptr;
}

} // namespace

SceneCollectionRead ReadSceneCollectionFile(const fs::path &file)
{
	SceneCollectionRead read;
	read.data = read_json(file);
	if (read.data)
		return read;

	std::error_code error;
	// Stays true when the file was missing from the start or has been moved away, the two cases in
	// which the backup may be copied into its place.
	bool fileGone = true;
	if (file_exists(file)) {
		// Worked out only for the log line; the path that counts is the one MoveFileAside returns.
		const fs::path invalid = FreeKeptAsidePath(file, ".invalid");
		blog(LOG_WARNING, "File exists but appears to be corrupt, renaming to \"%s\" before continuing.",
		     invalid.filename().c_str());
		read.unreadableFileKeptAt = MoveFileAside(file, ".invalid", error);
		if (error) {
			blog(LOG_ERROR, "Failed renaming corrupt file:\n%s", error.message().c_str());
			// Left in place, the next save keeps it as the backup.
			fileGone = false;
		}
	}

	const fs::path backup = backup_of(file);
	// With no backup either, data stays null and Load makes a default scene.
	if (!file_exists(backup))
		return read;
	read.data = read_json(backup);
	if (!read.data) {
		read.unreadableBackupKeptAt = MoveFileAside(backup, ".invalid", error);
		if (error)
			blog(LOG_ERROR, "Failed renaming corrupt file:\n%s", error.message().c_str());
		else
			blog(LOG_WARNING, "The backup \"%s\" cannot be read either; it is kept as \"%s\".",
			     backup.filename().c_str(), read.unreadableBackupKeptAt.filename().c_str());
		return read;
	}
	read.fromBackup = true;
	blog(LOG_WARNING, "Loaded the scene collection from its backup \"%s\".", backup.filename().c_str());
	// A copy, not a rename: the backup stays for the next time the file cannot be read.
	std::error_code copyError;
	if (fileGone && !fs::copy_file(backup, file, fs::copy_options::overwrite_existing, copyError))
		blog(LOG_ERROR, "Failed restoring \"%s\" from its backup: %s", file.filename().c_str(),
		     copyError.message().c_str());
	return read;
}

vuk_data *PeekSceneCollectionFile(const fs::path &file)
{
	vuk_data *data = read_json(file);
	return data ? data : read_json(backup_of(file));
}

fs::path CollectionLeftOnlyAsBackup(const fs::path &folder, const std::string &fileName)
{
	const fs::path name = fileName;
	// Comparing the name with its own last component rejects any folder part, such as
	// "sub/Main.json".
	if (fileName.empty() || name.filename() != name || name.extension() != ".json")
		return {};
	const fs::path file = folder / name;
	return !file_exists(file) && file_exists(backup_of(file)) ? file : fs::path();
}
