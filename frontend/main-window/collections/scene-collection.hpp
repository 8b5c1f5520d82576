// One scene collection file as the main window knows it, its coordinate mode, and the helpers of
// the collection file shared by loading, saving and migration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct vuk_data;
struct vuk_data_array;
struct vuk_source;
class QAction;

// How the collection's scene items keep their coordinates; 0 is never a valid mode.
enum class CollectionCoordinateMode : int32_t {
	Invalid = 0,
	Absolute = 1,
	Relative = 2,
};

struct VUKSceneCollection {
	std::string name;
	std::filesystem::path filePath;
	CollectionCoordinateMode coordinateMode = CollectionCoordinateMode::Relative;
	double migrationWidth = 0.0;
	double migrationHeight = 0.0;
};

std::string GetCollectionFilePathUtf8(const VUKSceneCollection &collection);
// Throws std::invalid_argument for the invalid mode.
void SetCollectionCoordinateMode(VUKSceneCollection &collection, CollectionCoordinateMode mode);
// The path with its ".json" replaced by the given suffix (".json.invalid", ".json.v1").
std::filesystem::path CollectionCompanionPath(const std::filesystem::path &path, const char *suffix);

// The folder every collection file lives in.
std::filesystem::path SceneCollectionsFolder();

// The keys of the global audio sources on output channels 1 to 6.
inline constexpr const char *globalAudioSourceKeys[] = {"DesktopAudioDevice1", "DesktopAudioDevice2",
							"AuxAudioDevice1",     "AuxAudioDevice2",
							"AuxAudioDevice3",     "AuxAudioDevice4"};

// The closing line of every log block about a collection change: 48 hyphens.
inline constexpr const char *collectionLogSeparator = "------------------------------------------------";

// Appends a loaded source's missing files to the list given as data.
void AddMissingFiles(void *data, vuk_source *source);

// Applies a mode to the core's "AbsoluteCoordinates" and to the Migrate / Remigrate action.
void UpdateMigrationAction(CollectionCoordinateMode mode, QAction *action);
// Removes the relative item keys from the scenes and groups of a saved "sources" array.
void StripRelativeItemKeys(vuk_data_array *sources);
// A file's integer size value as a clamped double, and back to the core's unsigned sizes.
double CollectionSizeFromFile(long long value);
uint32_t CollectionSizeToCore(double value);
