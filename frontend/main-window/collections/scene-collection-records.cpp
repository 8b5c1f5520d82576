// The scene collection cache read from the collections folder, its lookups, and the Scene
// Collection menu built from it.
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"

#include "main-window/collections/record-menu.hpp"
#include "main-window/collections/scene-collection-read.hpp"

#include "ui_VUKBasic.h"

namespace fs = std::filesystem;

namespace {

// Keeps the in-memory map of scene collections, keyed by name, and builds the menu from it.
// ScanSceneCollectionFiles fills the map from the folder, the lookups serve the loading and
// migration code, and RefreshSceneCollections sorts the names and rebuilds the menu entries, which
// lead back to ActivateSceneCollection. The current collection is not stored here: it is whichever
// name the user config holds, so config and map must agree for GetCurrentSceneCollection to
// succeed.
std::string configured_collection_name()
{
	const char *name = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
	return name ? name : "";
}

// The name a collection file gives itself, or its stem when it gives none or cannot be read.
std::string collection_name_of(const fs::path &file)
{
	VUKDataAutoRelease data = PeekSceneCollectionFile(file);
	const char *name = data ? vuk_data_get_string(data, "name") : nullptr;
	// An empty name counts as none, so "Main.json" is then listed as "Main".
	if (name && *name)
		return name;
	return file.stem().string();
}

} // namespace

std::string GetCollectionFilePathUtf8(const VUKSceneCollection &collection)
{
	return collection.filePath.string();
}

// Throws on Invalid before touching the record, so the old mode survives.
void SetCollectionCoordinateMode(VUKSceneCollection &collection, CollectionCoordinateMode mode)
{
	if (mode == CollectionCoordinateMode::Invalid)
		throw std::invalid_argument("Invalid coordinate mode provided");
	collection.coordinateMode = mode;
}

// Replaces the last extension and leaves the given path alone: "Main.json" with ".json.v1" becomes
// "Main.json.v1".
fs::path CollectionCompanionPath(const fs::path &path, const char *suffix)
{
	fs::path result = path;
	result.replace_extension(suffix);
	return result;
}

fs::path SceneCollectionsFolder()
{
	return App()->GetUserScenesLocation() / "vuk-studio/basic/scenes/";
}

// Collects into a local map and swaps it in at the end, so an unreadable folder leaves the old
// cache as it was.
void VUKBasic::ScanSceneCollectionFiles()
{
	const fs::path folder = SceneCollectionsFolder();
	std::error_code error;
	if (!fs::exists(folder, error)) {
		blog(LOG_WARNING, "Failed to get scene collections config path");
		return;
	}
	fs::directory_iterator entries(folder, error);
	if (error) {
		blog(LOG_WARNING, "Failed to get scene collections config path");
		return;
	}
	std::unordered_map<std::string, VUKSceneCollection> found;
	for (const fs::directory_entry &entry : entries) {
		if (entry.is_directory(error) || entry.path().extension() != ".json")
			continue;
		const std::string name = collection_name_of(entry.path());
		// If two files give the same name, the first one met is kept and the other is not listed;
		// directory order is unspecified.
		found.try_emplace(name, VUKSceneCollection{name, entry.path()});
	}
	// Replaces whole records, so coordinate modes and migration sizes learned by loading are gone
	// after a scan.
	sceneCollectionCache.swap(found);
}

// Returns a copy; changes to it do not reach the cache.
std::optional<VUKSceneCollection> VUKBasic::GetSceneCollectionByName(const std::string &name) const
{
	const auto found = sceneCollectionCache.find(name);
	if (found == sceneCollectionCache.end())
		return std::nullopt;
	return found->second;
}

// Returns a reference into the cache, so changes are kept. It is invalid once the record is
// removed or a scan has swapped the map. Throws std::invalid_argument when no name is configured
// or the name is not cached.
VUKSceneCollection &VUKBasic::GetCurrentSceneCollection()
{
	const std::string name = configured_collection_name();
	if (name.empty())
		throw std::invalid_argument("No valid scene collection name in configuration Basic->SceneCollection");
	const auto found = sceneCollectionCache.find(name);
	if (found == sceneCollectionCache.end())
		throw std::invalid_argument("Scene collection not found in collection list: " + name);
	return found->second;
}

void VUKBasic::SortSceneCollectionNames()
{
	sortedSceneCollectionNames = LocaleSortedNames(sceneCollectionCache);
}

// Pass true when files may have changed on disk, false when the cache is already right, as after a
// load. Names are sorted first because the menu is built from that list.
void VUKBasic::RefreshSceneCollections(bool rescan)
{
	if (rescan)
		ScanSceneCollectionFiles();
	SortSceneCollectionNames();

	const int added = RebuildRecordMenu(
		ui->sceneCollectionMenu, this, sortedSceneCollectionNames, "collection_name",
		configured_collection_name(),
		[this](const std::string &name) -> std::optional<QString> {
			// Returning nothing signals that the name has no record to show.
			const std::optional<VUKSceneCollection> collection = GetSceneCollectionByName(name);
			if (!collection) {
				blog(LOG_ERROR, "No scene collection with name %s found in scene collection cache.\n%s",
				     name.c_str(), ("Scene collection not found in collection list: " + name).c_str());
				return std::nullopt;
			}
			return QString::fromStdString(collection->filePath.filename().string());
		},
		[this](QAction *action) { SwitchSceneCollectionFromMenu(action); });
	// The last remaining collection cannot be removed.
	ui->actionRemoveSceneCollection->setEnabled(added > 1);

	// The clipboard names sources of the collection just left.
	if (VUKBasic *main = App()->GetMainWindow()) {
		main->ui->actionPasteFilters->setEnabled(false);
		main->ui->actionPasteRef->setEnabled(false);
		main->ui->actionPasteDup->setEnabled(false);
	}
}

// Handles a click on a menu entry, taking the name from the property that RebuildRecordMenu was
// given as "collection_name".
void VUKBasic::SwitchSceneCollectionFromMenu(QAction *action)
{
	if (!action)
		return;
	const std::string name = action->property("collection_name").toString().toStdString();
	if (name == configured_collection_name()) {
		// A click toggles a checkable action, so the current collection's entry is checked again
		// and nothing is reloaded.
		action->setChecked(true);
		return;
	}
	// A name that left the cache behind the menu's back leaves the current collection in place.
	try {
		const std::optional<VUKSceneCollection> collection = GetSceneCollectionByName(name);
		if (!collection)
			throw std::invalid_argument("Selected scene collection not found: " + name);
		// Sent while the old collection is still loaded; the matching CHANGED event comes from
		// ActivateSceneCollection.
		OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
		ActivateSceneCollection(*collection);
		blog(LOG_INFO, "Switched to scene collection '%s' (%s)", collection->name.c_str(),
		     collection->filePath.filename().c_str());
		blog(LOG_INFO, "%s", collectionLogSeparator);
	} catch (const std::exception &error) {
		blog(LOG_ERROR, "%s", error.what());
	}
}
