// Activating and loading a scene collection: the file read with its backup, the corrupt file set
// aside, the default collection, and the data applied to the core and the window in order.
#include "main-window/vuk-basic.hpp"

#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-properties.h"
#include "libvuk/vuk.h"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "main-window/collections/scene-collection-read.hpp"
#include "main-window/collections/scene-collection.hpp"
#include "main-window/collections/scene-data-scope.hpp"
#include "main-window/scenes/scene-tree.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

#include <QThread>

namespace fs = std::filesystem;

namespace {

// Switches the window to a scene collection and rebuilds scenes, transitions, global audio devices
// and preview state from its data. ActivateSceneCollection saves the collection being left,
// records the new one in the user config and calls Load, which passes the data it read to LoadData
// or, when there is none, makes a default scene and saves that. LoadStartupSceneCollection picks
// the collection at launch and then takes the same path. The steps share the disableSaving
// counter: Load raises it, and either lowers it itself or leaves that to the end of LoadData.
void set_current_collection_config(const VUKSceneCollection &collection)
{
	config_t *user = App()->GetUserConfig();
	config_set_string(user, "Basic", "SceneCollection", collection.name.c_str());
	config_set_string(user, "Basic", "SceneCollectionFile", collection.filePath.filename().c_str());
	// Written at once, so a crash before quitting still reopens the collection the user was in.
	config_save_safe(user, "tmp", nullptr);
}

// Four spaces per level, so level 2 gives eight. The level must not be negative, since the cast to
// size_t would turn it into a huge length.
std::string indent_of(int level)
{
	return std::string(size_t(level) * 4, ' ');
}

// Callers test for VUK_MONITORING_TYPE_NONE first; passed in here, it would come out as "monitor
// and output".
const char *monitoring_text(vuk_monitoring_type type)
{
	return type == VUK_MONITORING_TYPE_MONITOR_ONLY ? "monitor only" : "monitor and output";
}

// The callback captures nothing, so the indent travels through the void pointer; the const_cast is
// only for that parameter type, and the callback casts back to const before reading.
void log_filters(vuk_source *source, int level)
{
	const std::string indent = indent_of(level);
	vuk_source_enum_filters(
		source,
		[](vuk_source *, vuk_source *filter, void *param) {
			blog(LOG_INFO, "%s- filter: '%s' (%s)", static_cast<const std::string *>(param)->c_str(),
			     vuk_source_get_name(filter), vuk_obj_get_id(filter));
		},
		const_cast<std::string *>(&indent));
}

// Logs one item and, for a group, calls itself on the items inside. An item at level 1 is indented
// by 4 spaces; its filters, transitions and group members by 8.
bool log_scene_item(vuk_scene *, vuk_sceneitem *item, void *param)
{
	const int level = *static_cast<int *>(param);
	const std::string indent = indent_of(level);
	vuk_source *source = vuk_sceneitem_get_source(item);
	blog(LOG_INFO, "%s- source: '%s' (%s)", indent.c_str(), vuk_source_get_name(source), vuk_obj_get_id(source));
	const vuk_monitoring_type monitoring = vuk_source_get_monitoring_type(source);
	if (monitoring != VUK_MONITORING_TYPE_NONE)
		blog(LOG_INFO, "    %s- monitoring: %s", indent.c_str(), monitoring_text(monitoring));
	log_filters(source, level + 1);
	for (const bool show : {true, false}) {
		vuk_source *transition = vuk_sceneitem_get_transition(item, show);
		if (transition)
			blog(LOG_INFO, "    %s- %s: '%s' (%s)", indent.c_str(), show ? "show" : "hide",
			     vuk_source_get_name(transition), vuk_obj_get_id(transition));
	}
	if (vuk_sceneitem_is_group(item)) {
		// A separate variable, because the caller's level is shared by the sibling items that
		// follow.
		int inner = level + 1;
		vuk_sceneitem_group_enum_items(item, log_scene_item, &inner);
	}
	// True keeps the enumeration going to the next item.
	return true;
}

// Asks the source type for its properties without creating a source. False when the type yields no
// properties, has no "device_id" list, or the list is empty.
bool type_has_devices(const char *id)
{
	vuk_properties *props = vuk_get_source_properties(id);
	if (!props)
		return false;
	vuk_property *devices = vuk_properties_get(props, "device_id");
	// Counted before the properties are destroyed, as the property belongs to them.
	const bool has = devices && vuk_property_list_item_count(devices) > 0;
	vuk_properties_destroy(props);
	return has;
}

// Turns a null string into an empty one, since building a std::string from a null pointer is
// undefined.
std::string string_of(vuk_data *data, const char *key)
{
	const char *value = vuk_data_get_string(data, key);
	return value ? value : "";
}

// Tries "type2", then "type", and if both read 0 derives the kind from "internal": 0 becomes 3, 1
// becomes 4, anything else stays 0. Data with none of the three keys therefore ends as 3.
VCamOutputKind vcam_type_of(vuk_data *vcam)
{
	long long type = vuk_data_get_int(vcam, "type2");
	if (type == 0)
		type = vuk_data_get_int(vcam, "type");
	if (type == 0) {
		const long long internal = vuk_data_get_int(vcam, "internal");
		type = internal == 0 ? 3 : internal == 1 ? 4 : 0;
	}
	return VCamOutputKind(type);
}

} // namespace

// Callback for vuk_load_sources in LoadData. It merges what one source reports into the list
// passed as data and destroys only the per-source list; the merged list lives on until the end of
// LoadData.
void AddMissingFiles(void *data, vuk_source *source)
{
	vuk_missing_files_t *files = vuk_source_get_missing_files(source);
	vuk_missing_files_append(static_cast<vuk_missing_files_t *>(data), files);
	vuk_missing_files_destroy(files);
}

// Takes the collection by value, so the caller's record may sit in the cache that Load writes to.
void VUKBasic::ActivateSceneCollection(VUKSceneCollection collection)
{
	const char *configured = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
	const std::optional<VUKSceneCollection> leaving = GetSceneCollectionByName(configured ? configured : "");
	// The save comes before the config is pointed at the new collection. Activating the collection
	// that is already current skips it, so a reload reads the file as it stands.
	if (leaving && leaving->name != collection.name)
		SaveProjectNow();
	set_current_collection_config(collection);
	Load(collection);
	// No rescan: a scan builds records from name and path alone and would drop the coordinate mode
	// and migration size that loading has just put in the cache.
	RefreshSceneCollections(false);
	UpdateTitleBar();
	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_LIST_CHANGED);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED);
}

// Expects collection to carry a name and a path. The mode and migration size found while loading
// are written back into it and into the cache.
void VUKBasic::Load(VUKSceneCollection &collection)
{
	const SceneDataScope scope(*this);
	disableSaving++;
	// Values of the previous load must not leak into this one; LoadData and DecideCoordinateMode
	// fill them again only if the data holds them.
	outputBaseResolution.reset();
	collection.migrationWidth = 0.0;
	collection.migrationHeight = 0.0;

	const SceneCollectionRead read = ReadSceneCollectionFile(collection.filePath);
	if (read.data) {
		LoadData(read.data, collection);
		// Reported after loading, so the message does not hold up the rebuild of the window.
		ReportUnreadableCollection(collection, read);
		return;
	}
	// LoadData is not reached on this branch, so the count is given back here, before the new
	// default collection is saved.
	disableSaving--;
	blog(LOG_INFO, "No scene file found, creating default scene");
	// The setting is negated: while "FirstRun" reads false, the default scene also gets audio
	// devices.
	CreateDefaultScene(!config_get_bool(App()->GetUserConfig(), "General", "FirstRun"));
	SaveProject();
	ReportUnreadableCollection(collection, read);
	QueueCommandLineStarts();
}

// Each start request of the command line fires after the first load only, whether the collection
// was read or made new.
void VUKBasic::QueueCommandLineStarts()
{
	// Safe mode leaves before the flags are consumed, so nothing is started.
	if (startupOptions.safeMode)
		return;
	// The exchange reads and clears the flag in one step, so a later collection switch finds it
	// false. The queued call runs once control is back in the event loop, after the load has
	// unwound.
	if (std::exchange(startupOptions.startStreaming, false)) {
		blog(LOG_INFO, "Starting stream due to command line parameter");
		QMetaObject::invokeMethod(this, "StartStreaming", Qt::QueuedConnection);
	}
	if (std::exchange(startupOptions.startRecording, false)) {
		blog(LOG_INFO, "Starting recording due to command line parameter");
		QMetaObject::invokeMethod(this, "StartRecording", Qt::QueuedConnection);
	}
	if (std::exchange(startupOptions.startReplayBuffer, false))
		QMetaObject::invokeMethod(this, "StartReplayBuffer", Qt::QueuedConnection);
	if (std::exchange(startupOptions.startVirtualCam, false))
		QMetaObject::invokeMethod(this, "StartVirtualCam", Qt::QueuedConnection);
}

// Picks the message from what was kept aside. Nothing is shown when neither path is set, which
// includes a missing file that was replaced from a readable backup.
void VUKBasic::ReportUnreadableCollection(const VUKSceneCollection &collection, const SceneCollectionRead &read)
{
	const fs::path &file = read.unreadableFileKeptAt;
	const fs::path &backup = read.unreadableBackupKeptAt;
	if (file.empty() && backup.empty())
		return;
	const auto text_of = [](const fs::path &path) { return QString::fromStdString(path.string()); };
	QString text;
	// A restored collection implies a readable backup, so only the file's path is needed. The
	// other cases had no usable copy and differ in which of the two was set aside. Passing the
	// paths to one arg call keeps a "%1" inside a path from being substituted again.
	if (read.fromBackup)
		text = LocaleString("SceneCollectionUnreadable.Restored")
			       .arg(text_of(collection.filePath), text_of(file));
	else if (backup.empty())
		text = LocaleString("SceneCollectionUnreadable.Replaced")
			       .arg(text_of(collection.filePath), text_of(file));
	else if (file.empty())
		text = LocaleString("SceneCollectionUnreadable.BackupReplaced")
			       .arg(text_of(collection.filePath), text_of(backup));
	else
		text = LocaleString("SceneCollectionUnreadable.BothReplaced")
			       .arg(text_of(collection.filePath), text_of(file), text_of(backup));
	VUKMessageBox::warning(this, LocaleString("SceneCollectionUnreadable.Title"), text);
}

// Replaces whatever is loaded with one empty scene, the default transitions and, on a first start,
// the desktop and microphone devices. It holds its own disableSaving count, so the caller saves
// afterwards.
void VUKBasic::CreateDefaultScene(bool firstStart)
{
	disableSaving++;
	ClearSceneData();
	InitDefaultTransitions();
	CreateDefaultQuickTransitions();
	SetTransitionDuration(300);
	// Needs InitDefaultTransitions to have run, as fadeTransition is selected here.
	SetTransition(VUKSource(fadeTransition));
	// Sets the core's coordinate flag to relative before the new scene is created.
	UpdateMigrationAction(CollectionCoordinateMode::Relative, ui->actionRemigrateSceneCollection);

	VUKSceneAutoRelease scene = vuk_scene_create(LocaleText("Basic.Scene"));
	if (firstStart) {
		// A device is added only where its type lists at least one, on output channels 1 and 3,
		// which lie in the range 1 to 6 that LoadData fills from saved data.
		if (type_has_devices("wasapi_output_capture"))
			ResetAudioDevice("wasapi_output_capture", "default", LocaleText("Basic.DesktopDevice1"), 1);
		if (type_has_devices("wasapi_input_capture"))
			ResetAudioDevice("wasapi_input_capture", "default", LocaleText("Basic.AuxDevice1"), 3);
	}
	SetCurrentScene(VUKSource(vuk_scene_get_source(scene)), true);
	disableSaving--;
}

// Puts one saved audio device on its output channel. A missing key or a source that cannot be
// created leaves the channel as it was.
void VUKBasic::LoadGlobalAudioSource(const char *key, uint32_t channel, vuk_data *data)
{
	VUKDataAutoRelease saved = vuk_data_get_obj(data, key);
	if (!saved)
		return;
	VUKSourceAutoRelease source = vuk_load_source(saved);
	if (!source)
		return;
	vuk_set_output_source(channel, source);
	blog(LOG_INFO, "[Loaded global audio device]: '%s'", vuk_source_get_name(source));
	log_filters(source, 1);
	const vuk_monitoring_type monitoring = vuk_source_get_monitoring_type(source);
	if (monitoring != VUK_MONITORING_TYPE_NONE)
		blog(LOG_INFO, "    - monitoring: %s", monitoring_text(monitoring));
}

// Takes over the caller's reference to rawData, so it is released on every return. The order
// matters: old data is cleared first, then come transitions, canvases and sources, then the scene
// selection and preview state that refer to them, and last the log, the missing files and the
// events.
void VUKBasic::LoadData(vuk_data *rawData, VUKSceneCollection &collection)
{
	VUKDataAutoRelease data = rawData;
	ClearSceneData();
	ClearContextBar();
	// With old sources still alive, loading stops before anything new is created. The window is
	// closed only if no shutdown or exit prompt is already under way.
	if (clearingFailed) {
		VUKMessageBox::critical(this, LocaleString("SourceLeak.Title"), LocaleString("SourceLeak.Text"));
		if (!shutdownHandled && !confirmingExit)
			close();
		return;
	}

	InitDefaultTransitions();
	// The worker is finished and dropped before the posted events are delivered, so events it
	// queued for the old scenes are handled before new ones exist.
	if (extraWorkerThread && extraWorkerThread->isRunning())
		extraWorkerThread->wait();
	extraWorkerThread.reset();
	QCoreApplication::sendPostedEvents();

	// Modules see their data twice: on_preload before any source is created, and on_load once
	// scenes, transitions and preview are in place.
	VUKDataAutoRelease modules = vuk_data_get_obj(data, "modules");
	if (api)
		api->on_preload(modules);
	moduleSaveData = modules.Get();

	VUKDataArrayAutoRelease sceneOrder = vuk_data_get_array(data, "scene_order");
	VUKDataArrayAutoRelease sources = vuk_data_get_array(data, "sources");
	VUKDataArrayAutoRelease groups = vuk_data_get_array(data, "groups");
	VUKDataArrayAutoRelease savedTransitions = vuk_data_get_array(data, "transitions");
	const std::string fileScene = string_of(data, "current_scene");
	const std::string fileProgramScene = string_of(data, "current_program_scene");
	std::string sceneName = fileScene;
	std::string programSceneName = fileProgramScene;
	// The start scene option replaces the program scene, and the edited scene as well unless
	// preview/program mode is on. With the file naming "Intro" for both and the option "Live",
	// that mode previews "Intro" and sends out "Live"; otherwise both are "Live".
	const bool sceneOption = !startupOptions.startScene.empty();
	if (sceneOption) {
		programSceneName = startupOptions.startScene;
		if (!previewProgramMode)
			sceneName = startupOptions.startScene;
	}
	int duration = int(vuk_data_get_int(data, "transition_duration"));
	// A stored 0 and an absent key look the same here, and both become 300.
	if (duration == 0)
		duration = 300;
	vuk_source *fade = fadeTransition;
	// Data without a current transition uses the fade, whose pointer may be null.
	const std::string currentTransitionName = vuk_data_has_user_value(data, "current_transition")
							  ? string_of(data, "current_transition")
							  : std::string(fade ? vuk_source_get_name(fade) : "");
	const char *configured = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
	vuk_data_set_default_string(data, "name", configured ? configured : "");

	// Channels count from 1 but the key array from 0: channel 1 uses key 0, channel 6 uses key 5.
	for (uint32_t channel = 1; channel <= 6; channel++)
		LoadGlobalAudioSource(globalAudioSourceKeys[channel - 1], channel, data);

	LoadCollectionCanvases(data, canvases);

	// Groups are appended to the sources so that one call loads both. Without a source list the
	// groups load alone, and with neither the load is skipped.
	vuk_data_array *allSources = sources ? sources.Get() : groups.Get();
	if (sources && groups)
		vuk_data_array_push_back_array(sources, groups);

	// Has to run before the sources load, since it sets the coordinate flag and may switch the
	// video to the size the stored positions belong to. ResetVideo goes back to the user's size
	// only after vuk_load_sources has used it.
	const bool restoreVideo = DecideCoordinateMode(data, collection);

	vuk_missing_files_t *missingFiles = vuk_missing_files_create();
	if (allSources)
		vuk_load_sources(allSources, AddMissingFiles, missingFiles);
	if (restoreVideo)
		ResetVideo();
	if (savedTransitions)
		LoadTransitions(savedTransitions, missingFiles);

	// Moves each named scene to its index in the saved order. With the list A, B, C and the order
	// C, A, B, the first pass takes C from row 2 and puts it at row 0; A and B then already match.
	// Names with no row are skipped.
	if (sceneOrder) {
		const size_t count = vuk_data_array_count(sceneOrder);
		for (size_t i = 0; i < count; i++) {
			VUKDataAutoRelease entry = vuk_data_array_item(sceneOrder, i);
			const QString name = QString::fromUtf8(vuk_data_get_string(entry, "name"));
			for (int row = 0; row < ui->scenes->count(); row++) {
				if (ui->scenes->item(row)->text() != name)
					continue;
				if (row != int(i))
					ui->scenes->insertItem(int(i), ui->scenes->takeItem(row));
				// The row numbers have shifted after a move, so the scan must not go on.
				break;
			}
		}
	}

	VUKSource transition = FindTransition(currentTransitionName.c_str());
	if (!transition)
		transition = fade;
	SetTransitionDuration(duration);
	SetTransition(transition);

	VUKSourceAutoRelease scene = vuk_get_source_by_name(sceneName.c_str());
	VUKSourceAutoRelease programScene = vuk_get_source_by_name(programSceneName.c_str());
	// If either lookup fails while the option is set, both names go back to those of the file, so
	// the option never applies to half of the pair.
	if (sceneOption && (!scene || !programScene)) {
		scene = vuk_get_source_by_name(fileScene.c_str());
		programScene = vuk_get_source_by_name(fileProgramScene.c_str());
		startupOptions.startScene.clear();
	}
	// Last resort when the named scene does not exist: take a reference to the first scene
	// enumerated, then return false to stop.
	if (!scene)
		vuk_enum_scenes(
			[](void *param, vuk_source *found) {
				*static_cast<VUKSourceAutoRelease *>(param) = vuk_source_get_ref(found);
				return false;
			},
			&scene);
	SetCurrentScene(VUKSource(scene.Get()), true);
	// The program scene falls back to the edited one with a reference of its own, as both
	// variables release theirs.
	if (!programScene)
		programScene = scene ? vuk_source_get_ref(scene) : nullptr;
	if (previewProgramMode)
		TransitionToScene(VUKSource(programScene.Get()), true, false, 0, false, false);

	if (config_get_bool(App()->GetUserConfig(), "BasicWindow", "SaveProjectors")) {
		VUKDataArrayAutoRelease savedProjectors = vuk_data_get_array(data, "saved_projectors");
		LoadSavedProjectors(savedProjectors);
		// Brings the main window to the front again after the projectors have been opened.
		activateWindow();
	}

	set_current_collection_config(collection);

	VUKDataArrayAutoRelease quick = vuk_data_get_array(data, "quick_transitions");
	LoadQuickTransitions(quick);
	RefreshQuickTransitions();

	const bool locked = vuk_data_get_bool(data, "preview_locked");
	ui->preview->SetLocked(locked);
	ui->actionLockPreview->setChecked(locked);
	const bool fixedScaling = vuk_data_get_bool(data, "scaling_enabled");
	// Level and offset are applied only when scaling was on, but SetFixedScaling is called either
	// way, so a collection without it turns off the state left by the previous one.
	if (fixedScaling) {
		ui->preview->SetScalingLevel(int(vuk_data_get_int(data, "scaling_level")));
		ui->preview->SetScrollOffset(Vec2(float(vuk_data_get_double(data, "scaling_off_x")),
						  float(vuk_data_get_double(data, "scaling_off_y"))));
	}
	ui->preview->SetFixedScaling(fixedScaling);
	emit ui->preview->DisplayResized();

	if (vcamEnabled) {
		VUKDataAutoRelease vcam = vuk_data_get_obj(data, "virtual-camera");
		vcamConfig.type = vcam_type_of(vcam);
		vcamConfig.scene = string_of(vcam, "scene");
		vcamConfig.source = string_of(vcam, "source");
	}

	VUKDataAutoRelease resolution = vuk_data_get_obj(data, "resolution");
	// Remembers the stored base size. A zero or negative value on either axis becomes 0 and leaves
	// outputBaseResolution empty, as Load set it.
	if (resolution) {
		const uint32_t width = CollectionSizeToCore(CollectionSizeFromFile(vuk_data_get_int(resolution, "x")));
		const uint32_t height = CollectionSizeToCore(CollectionSizeFromFile(vuk_data_get_int(resolution, "y")));
		if (width && height)
			outputBaseResolution = std::make_pair(width, height);
	}
	if (api)
		api->on_load(modules);
	// The option holds for the first load only; later switches use the scenes of the file.
	startupOptions.startScene.clear();
	QueueCommandLineStarts();

	blog(LOG_INFO, "%s", collectionLogSeparator);
	blog(LOG_INFO, "Loaded scenes:");
	for (int row = 0; row < ui->scenes->count(); row++) {
		// Each row yields a reference that is released at the end of the pass; a row without a
		// scene is skipped.
		VUKSceneAutoRelease rowScene = GetSceneFromListItem(ui->scenes->item(row));
		if (!rowScene)
			continue;
		vuk_source *source = vuk_scene_get_source(rowScene);
		blog(LOG_INFO, "- scene '%s':", vuk_source_get_name(source));
		int level = 1;
		vuk_scene_enum_items(rowScene, log_scene_item, &level);
		log_filters(source, 1);
	}
	blog(LOG_INFO, "%s", collectionLogSeparator);

	// The list is either handed to the dialog or destroyed here.
	if (!startupOptions.disableMissingFilesCheck)
		ShowMissingFilesDialog(missingFiles);
	else
		vuk_missing_files_destroy(missingFiles);

	// Gives back the count raised in Load before listeners hear of the new scenes.
	disableSaving--;
	if (vcamEnabled && outputHandler)
		outputHandler->UpdateVirtualCamOutputSource();
	OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
	OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
}

// Runs with disableSaving already raised: both branches lower it for part of their work and raise
// it again, so the caller gets it back unchanged. A collection requested on the command line wins
// over the configured one; if neither is known, a new one is set up under the configured name.
void VUKBasic::LoadStartupSceneCollection()
{
	profile_start("VUKBasic::Load");
	const char *configured = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
	const std::string name = configured ? configured : "";
	std::optional<VUKSceneCollection> saved = GetSceneCollectionByName(name);
	const std::optional<VUKSceneCollection> requested = GetSceneCollectionByName(startupOptions.startCollection);
	// A new collection would delete the backup of the one whose file went missing, the user's last copy.
	fs::path onlyBackup;
	if (!requested && !saved && !name.empty()) {
		const char *fileName = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollectionFile");
		onlyBackup = CollectionLeftOnlyAsBackup(SceneCollectionsFolder(), fileName ? fileName : "");
		// The record points to a file that does not exist yet. That is enough, because
		// ReadSceneCollectionFile falls back to the backup and copies it to this path.
		if (!onlyBackup.empty())
			saved = sceneCollectionCache.insert_or_assign(name, VUKSceneCollection{name, onlyBackup})
					.first->second;
	}
	if (requested || saved) {
		ActivateSceneCollection(requested ? *requested : *saved);
		disableSaving--;
		// The events are sent again here, this time with the startup count lowered.
		OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_LIST_CHANGED);
		OnEvent(VUK_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED);
		OnEvent(VUK_FRONTEND_EVENT_SCENE_CHANGED);
		OnEvent(VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED);
		disableSaving++;
		// Set only when no collection was requested, so the warning always concerns the one just
		// loaded.
		if (!onlyBackup.empty()) {
			blog(LOG_WARNING,
			     "The scene collection file \"%s\" is missing; it was restored from its backup.",
			     onlyBackup.filename().c_str());
			VUKMessageBox::warning(this, LocaleString("SceneCollectionMissing.Title"),
					       LocaleString("SceneCollectionMissing.Restored")
						       .arg(QString::fromStdString(onlyBackup.string())));
		}
	} else {
		disableSaving--;
		try {
			SetupNewSceneCollection(name);
		} catch (const std::exception &error) {
			blog(LOG_ERROR, "%s", error.what());
		}
		disableSaving++;
	}
	profile_end("VUKBasic::Load");
}
