// Reading a collection file, or its backup when the file cannot be parsed, with every copy that
// cannot be read kept aside rather than written over.
#pragma once

#include <filesystem>
#include <string>

struct vuk_data;

struct SceneCollectionRead {
	vuk_data *data = nullptr; // the caller's reference; null when neither file could be read
	bool fromBackup = false;
	// Where an unreadable collection file and an unreadable backup were kept; empty for none.
	std::filesystem::path unreadableFileKeptAt;
	std::filesystem::path unreadableBackupKeptAt;
};

// Falls back to "<file>.bak", which is then copied over the file so that the backup stays; an
// unreadable file is renamed to "<file>.invalid" first, an unreadable backup to "<file>.bak.invalid".
SceneCollectionRead ReadSceneCollectionFile(const std::filesystem::path &file);

// The file, or its backup when the file cannot be parsed, read without changing either.
vuk_data *PeekSceneCollectionFile(const std::filesystem::path &file);

// The collection at "<folder>/<fileName>" when that file is gone but its backup is there, as after
// the file was renamed or deleted by hand; empty otherwise, or when fileName is not a bare ".json"
// name.
std::filesystem::path CollectionLeftOnlyAsBackup(const std::filesystem::path &folder, const std::string &fileName);
