// The coordinate mode of a scene collection: the decision at load time, the backup before a
// conversion, the keys stripped at save time, and the Migrate / Remigrate command.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "main-window/outputs/basic-output-handler.hpp"

#include "ui_VUKBasic.h"

#include <cmath>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Decides whether a collection's items are placed in absolute or relative coordinates and converts
// between the two. DecideCoordinateMode runs inside LoadData, before the sources are created, and
// may switch the video to the size the stored positions were made for. The menu command converts
// by saving the collection in absolute form and loading it again, so the conversion itself happens
// in that same load path. The mode and the migration size are kept in the cached collection
// record, and the core is told through its private data.
constexpr const char *remigrate_title = "Basic.Main.RemigrateSceneCollection.Title";

void warn_remigration(QWidget *parent, const char *text)
{
	VUKMessageBox::warning(parent, LocaleString(remigrate_title), LocaleString(text));
}

// Both values of a size object of the file, clamped; 0 for an absent object or key.
std::pair<double, double> file_size_of(vuk_data *data, const char *key)
{
	VUKDataAutoRelease size = vuk_data_get_obj(data, key);
	if (!size)
		return {0.0, 0.0};
	return {CollectionSizeFromFile(vuk_data_get_int(size, "x")),
		CollectionSizeFromFile(vuk_data_get_int(size, "y"))};
}

} // namespace

// Negative sizes become 0, which callers take as "no size": -1920 gives 0.0.
double CollectionSizeFromFile(long long value)
{
	return std::clamp(double(value), 0.0, std::numeric_limits<double>::max());
}

// Sizes past the core's range saturate, so a reset refuses them instead of taking a wrapped size.
uint32_t CollectionSizeToCore(double value)
{
	// Written as a negated test so that NaN also ends as 0.
	if (!(value > 0.0))
		return 0;
	// Casting a double beyond the target range is undefined, so 5000000000.0 returns 4294967295
	// here and does not reach the cast below.
	if (value >= double(std::numeric_limits<uint32_t>::max()))
		return std::numeric_limits<uint32_t>::max();
	return uint32_t(value);
}

// Sets the flag the core reads and makes the menu action match: "Migrate" and enabled for
// absolute, "Remigrate" and disabled for relative. Without private data only the action changes.
void UpdateMigrationAction(CollectionCoordinateMode mode, QAction *action)
{
	const bool absolute = mode == CollectionCoordinateMode::Absolute;
	VUKDataAutoRelease privateData = vuk_get_private_data();
	if (privateData)
		vuk_data_set_bool(privateData, "AbsoluteCoordinates", absolute);
	action->setText(LocaleString(absolute ? "Basic.MainMenu.SceneCollection.Migrate"
					      : "Basic.MainMenu.SceneCollection.Remigrate"));
	action->setEnabled(absolute);
}

// Edits the array in place, removing the relative values from the items of scenes and groups and
// leaving the absolute ones. Other source types are skipped.
void StripRelativeItemKeys(vuk_data_array *sources)
{
	const size_t count = vuk_data_array_count(sources);
	for (size_t i = 0; i < count; i++) {
		VUKDataAutoRelease entry = vuk_data_array_item(sources, i);
		const char *id = vuk_data_get_string(entry, "id");
		if (!id || (strcmp(id, "scene") != 0 && strcmp(id, "group") != 0))
			continue;
		VUKDataAutoRelease settings = vuk_data_get_obj(entry, "settings");
		VUKDataArrayAutoRelease items = vuk_data_get_array(settings, "items");
		const size_t itemCount = vuk_data_array_count(items);
		for (size_t j = 0; j < itemCount; j++) {
			VUKDataAutoRelease item = vuk_data_array_item(items, j);
			for (const char *key : {"pos_rel", "scale_rel", "scale_ref", "bounds_rel"})
				vuk_data_unset_user_value(item, key);
		}
	}
}

// Three cases: version 2 and up only reads back the size recorded at migration; older data without
// a usable size stays absolute; older data with a size is converted. Returns true when the video
// was switched, and the caller must then call ResetVideo after the sources have loaded.
bool VUKBasic::DecideCoordinateMode(vuk_data *data, VUKSceneCollection &collection)
{
	bool restoreVideo = false;
	const long long version = vuk_data_get_int(data, "version");
	const auto [x, y] = file_size_of(data, "resolution");
	// Without a recorded size the zeros set by Load remain, which the menu command reports as an
	// unknown resolution.
	if (version >= 2) {
		if (vuk_data_has_user_value(data, "migration_resolution"))
			std::tie(collection.migrationWidth, collection.migrationHeight) =
				file_size_of(data, "migration_resolution");
	} else if (x == 0.0 || y == 0.0) {
		// Without a base size there is nothing to scale the positions against.
		collection.coordinateMode = CollectionCoordinateMode::Absolute;
	} else {
		collection.migrationWidth = x;
		collection.migrationHeight = y;
		vuk_video_info ovi = {};
		vuk_get_video_info(&ovi);
		// For data saved at 1920x1080 while the core runs at 1280x720, the video is reset to
		// 1920x1080 for the load. When the sizes match, no reset is needed.
		if (double(ovi.base_width) != x || double(ovi.base_height) != y) {
			ovi.base_width = CollectionSizeToCore(x);
			ovi.base_height = CollectionSizeToCore(y);
			if (vuk_reset_video(&ovi) == 0)
				restoreVideo = true;
			else
				collection.coordinateMode = CollectionCoordinateMode::Absolute;
		}
		if (collection.coordinateMode == CollectionCoordinateMode::Absolute) {
			// For "Main.json" this is "Main.json.v1". An existing copy is kept, so a repeated
			// migration does not overwrite the first one.
			const fs::path backup = CollectionCompanionPath(collection.filePath, ".json.v1");
			std::error_code error;
			if (!fs::exists(backup, error) &&
			    !vuk_data_save_json_pretty_safe(data, backup.c_str(), "tmp", nullptr))
				blog(LOG_WARNING, "Failed to create a backup of existing scene collection data");
		}
		collection.coordinateMode = CollectionCoordinateMode::Relative;
	}
	// The caller holds a copy of the record, so the result is stored in the cache, where the menu
	// command looks it up.
	sceneCollectionCache[collection.name] = collection;
	UpdateMigrationAction(collection.coordinateMode, ui->actionRemigrateSceneCollection);
	return restoreVideo;
}

// Converts absolute positions using the current canvas size, or redoes an earlier conversion from
// the size recorded then. The checks and the question come first, so a refusal leaves collection
// and video untouched.
void VUKBasic::on_actionRemigrateSceneCollection_triggered()
{
	// Running outputs depend on the video that is reset below.
	if (outputHandler && outputHandler->Active()) {
		warn_remigration(this, "Basic.Main.RemigrateSceneCollection.CannotMigrate.Active");
		return;
	}
	VUKSceneCollection *collection = nullptr;
	try {
		collection = &GetCurrentSceneCollection();
	} catch (const std::invalid_argument &error) {
		blog(LOG_ERROR, "%s", error.what());
		return;
	}
	// Copied out because the record's mode is overwritten further down, and a reload sets the
	// sizes anew.
	const CollectionCoordinateMode mode = collection->coordinateMode;
	const double migrationWidth = collection->migrationWidth;
	const double migrationHeight = collection->migrationHeight;
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	const bool relative = mode == CollectionCoordinateMode::Relative;
	if (relative) {
		if (migrationWidth == 0.0 || migrationHeight == 0.0) {
			warn_remigration(this,
					 "Basic.Main.RemigrateSceneCollection.CannotMigrate.UnknownBaseResolution");
			return;
		}
		// At equal sizes a second conversion would give the same positions.
		if (double(ovi.base_width) == migrationWidth && double(ovi.base_height) == migrationHeight) {
			warn_remigration(this,
					 "Basic.Main.RemigrateSceneCollection.CannotMigrate.BaseResolutionMatches");
			return;
		}
	}
	const QString text = LocaleString("Basic.Main.RemigrateSceneCollection.Text")
				     .arg(QString::fromStdString(collection->name))
				     .arg(ovi.base_width)
				     .arg(ovi.base_height);
	if (VUKMessageBox::question(this, LocaleString(remigrate_title), text) == QMessageBox::No)
		return;

	// Holds the size from before the switch to the migration size.
	outputBaseResolution = std::make_pair(ovi.base_width, ovi.base_height);
	if (relative) {
		vuk_video_info migrated = ovi;
		migrated.base_width = CollectionSizeToCore(migrationWidth);
		migrated.base_height = CollectionSizeToCore(migrationHeight);
		// A refused size ends the command before the collection's mode is changed or anything is
		// saved.
		if (vuk_reset_video(&migrated) != 0) {
			VUKMessageBox::critical(
				this, LocaleString(remigrate_title),
				LocaleString("Basic.Main.RemigrateSceneCollection.CannotMigrate.FailedVideoReset"));
			return;
		}
	}
	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
	// Absolute only for the duration of the save; the real mode is put back afterwards, so
	// DecideCoordinateMode sees it when choosing whether to keep a ".json.v1" copy.
	collection->coordinateMode = CollectionCoordinateMode::Absolute;
	SaveProjectNow();
	SetCollectionCoordinateMode(*collection, mode);
	// Ends the temporary migration size before the reload.
	if (relative)
		ResetVideo();
	// The collection is already the configured one, so it is read back from the file just written
	// without another save.
	ActivateSceneCollection(*collection);
}
