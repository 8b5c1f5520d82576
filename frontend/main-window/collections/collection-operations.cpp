// Creating, duplicating and renaming scene collections and removing their files; each operation
// ends by activating the collection it made.
#include "main-window/vuk-basic.hpp"

#include "app/output-file-names.hpp"
#include "main-window/collections/logged-operation.hpp"
#include "main-window/collections/scene-collection.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-data.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The format must take two strings, the collection name first and the file name second.
void log_collection_block(const char *format, const std::string &name, const std::string &file)
{
	blog(LOG_INFO, format, name.c_str(), file.c_str());
	blog(LOG_INFO, "%s", collectionLogSeparator);
}

std::string file_name_of(const VUKSceneCollection &collection)
{
	return collection.filePath.filename().string();
}

void copy_collection_file(const fs::path &from, const fs::path &to, const std::string &failure)
{
	std::error_code error;
	// The overload with an error code does not throw. A filesystem_error is not a logic_error and
	// would pass through RunLoggedOperation, so the failure is turned into one that the commands
	// can log.
	fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
	if (error) {
		blog(LOG_DEBUG, "%s", error.message().c_str());
		throw std::logic_error(failure);
	}
}

// Reads the copy, lets the change have its way and writes it back compact, without a backup.
template <typename Change> void rewrite_collection_file(const VUKSceneCollection &collection, Change &&change)
{
	const std::string path = GetCollectionFilePathUtf8(collection);
	VUKDataAutoRelease data = vuk_data_create_from_json_file(path.c_str());
	if (!data)
		return;
	// The copied file still carries the name of the collection it came from.
	vuk_data_set_string(data, "name", collection.name.c_str());
	change(data.Get());
	vuk_data_save_json_safe(data, path.c_str(), "tmp", nullptr);
}

// The entries of "sources" get fresh uuids; "sources" becomes the file's last key.
void give_sources_new_uuids(vuk_data *data)
{
	VUKDataArrayAutoRelease sources = vuk_data_get_array(data, "sources");
	if (!sources)
		return;
	vuk_data_erase(data, "sources");
	for (size_t i = 0; i < vuk_data_array_count(sources); i++) {
		// The item refers to the array's own entry, so the new uuid shows up in the array without
		// pushing the entry back.
		VUKDataAutoRelease entry = vuk_data_array_item(sources, i);
		char *uuid = os_generate_uuid();
		vuk_data_set_string(entry, "uuid", uuid);
		bfree(uuid);
	}
	vuk_data_set_array(data, "sources", sources);
}

} // namespace

// Reserves a name and a free file path in the cache without writing a file; copying or activating
// comes later. The result refers to the cache entry, so the callers here copy it before they
// change the cache further.
VUKSceneCollection &VUKBasic::CreateSceneCollectionRecord(const std::string &name)
{
	// Without this check insert_or_assign would replace the record of the existing collection.
	if (sceneCollectionCache.count(name))
		throw std::invalid_argument("Scene collection already exists: " + name);
	std::string safe_name;
	if (!GetFileSafeName(name.c_str(), safe_name))
		throw std::invalid_argument("Failed to create safe directory for new scene collection: " + name);
	// The path goes in without an extension and serves as the full file path afterwards, so
	// FindUnusedFileName completes it in place.
	std::string path = App()->GetUserScenesLocation().string() + "/vuk-studio/basic/scenes/" + safe_name;
	if (!FindUnusedFileName(path, "json"))
		throw std::invalid_argument("Failed to get closest file name for new scene collection: " + safe_name);
	VUKSceneCollection collection;
	collection.name = name;
	collection.filePath = fs::path(path);
	return sceneCollectionCache.insert_or_assign(name, collection).first->second;
}

void VUKBasic::RemoveStaleCollectionBackup(const VUKSceneCollection &collection)
{
	// A backup left beside a reused file name would hold another collection's data.
	const fs::path backup = CollectionCompanionPath(collection.filePath, ".json.bak");
	std::error_code error;
	if (fs::exists(backup, error) && !fs::remove(backup, error))
		throw std::logic_error("Failed to remove pre-existing scene collection backup file: " +
				       backup.string());
}

void VUKBasic::RemoveSceneCollectionFile(VUKSceneCollection collection)
{
	std::error_code error;
	// remove returns false both for a failure and for a file that is not there; the error code
	// tells them apart for the log, and both raise an error.
	if (!fs::remove(collection.filePath, error)) {
		blog(LOG_DEBUG, "%s", error ? error.message().c_str() : "No such file");
		throw std::logic_error("Failed to remove scene collection file: " + collection.filePath.string());
	}
	log_collection_block("Removed scene collection '%s' (%s)", collection.name, file_name_of(collection));
}

void VUKBasic::SetupNewSceneCollection(const std::string &name)
{
	if (name.empty())
		throw std::logic_error("Cannot create new scene collection with empty collection name");
	// Made before the event, so a name that is refused raises no changing event.
	const VUKSceneCollection collection = CreateSceneCollectionRecord(name);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
	RemoveStaleCollectionBackup(collection);
	ActivateSceneCollection(collection);
	log_collection_block("Created scene collection '%s' (clean, %s)", collection.name, file_name_of(collection));
}

bool VUKBasic::CreateNewSceneCollection(const QString &name)
{
	return RunLoggedOperation([&] { SetupNewSceneCollection(name.toStdString()); });
}

void VUKBasic::DuplicateSceneCollection(const std::string &name)
{
	const VUKSceneCollection current = GetCurrentSceneCollection();
	const VUKSceneCollection collection = CreateSceneCollectionRecord(name);
	// The copy is taken from disk, so the latest state of the current collection has to be there
	// first.
	SaveProjectNow();
	copy_collection_file(current.filePath, collection.filePath,
			     "Failed to copy file for cloned scene collection: " + name);
	// The copy holds the same sources as the original, so without new uuids both collections would
	// share them.
	rewrite_collection_file(collection, give_sources_new_uuids);
	RemoveStaleCollectionBackup(collection);
	ActivateSceneCollection(collection);
	log_collection_block("Created scene collection '%s' (duplicate, %s)", collection.name,
			     file_name_of(collection));
}

void VUKBasic::RenameSceneCollection(const std::string &newName)
{
	const VUKSceneCollection old = GetCurrentSceneCollection();
	// The old name is still in the cache here, so renaming a collection to its own name is
	// refused.
	const VUKSceneCollection collection = CreateSceneCollectionRecord(newName);
	SaveProjectNow();
	copy_collection_file(old.filePath, collection.filePath,
			     "Failed to copy file for scene collection: " + old.name);
	// Dropped only once the copy exists; a failed copy leaves the old collection in the cache.
	sceneCollectionCache.erase(old.name);
	// Only the name changes. The sources keep their uuids, since the old file goes away.
	rewrite_collection_file(collection, [](vuk_data *) {});
	RemoveStaleCollectionBackup(collection);
	ActivateSceneCollection(collection);
	// The old file goes last, when the new collection is already active. If it cannot be removed,
	// the error skips the renamed event below.
	RemoveSceneCollectionFile(old);
	blog(LOG_INFO, "Renamed scene collection '%s' to '%s' (%s)", old.name.c_str(), collection.name.c_str(),
	     file_name_of(collection).c_str());
	blog(LOG_INFO, "%s", collectionLogSeparator);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED);
}
