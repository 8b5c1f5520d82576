// Saving the current scene collection: coalesced requests, their suspension, and the file written
// through the core's safe writer.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk-canvas.h"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk.h"
#include "main-window/frontend-api/vuk-studio-api.hpp"
#include "main-window/preview/vuk-basic-preview.hpp"

#include "ui_VUKBasic.h"

#include <set>
#include <string>

namespace {

// Gathers the state of the open collection into one data object and writes it out as JSON. A
// request sets collectionDirty and either queues a deferred save or runs it at once, and Save then
// collects sources, scenes, canvases, transitions, preview state, virtual camera and plug-in data.
// While disableSaving is above zero, new requests are dropped and a queued one that comes due does
// nothing. Save itself checks neither of the two, so a direct call goes through.
struct SaveLists {
	vuk_data_array *scenes;
	vuk_data_array *groups;
};

// Callback of the scene enumerations; returning true keeps them going. The lists are borrowed from
// Save, which owns both arrays until the enumeration is over.
bool save_scene_or_group(void *param, vuk_source *source)
{
	auto *lists = static_cast<SaveLists *>(param);
	VUKDataAutoRelease saved = vuk_save_source(source);
	vuk_data_array_push_back(vuk_source_is_scene(source) ? lists->scenes : lists->groups, saved);
	return true;
}

void set_size_object(vuk_data *data, const char *key, long long width, long long height)
{
	VUKDataAutoRelease size = vuk_data_create();
	vuk_data_set_int(size, "x", width);
	vuk_data_set_int(size, "y", height);
	vuk_data_set_obj(data, key, size);
}

// Files whose failing save the user was told of; a run of failures of one file gives one box.
std::set<std::string> files_told_unsaved;

} // namespace

// Three calls in a row queue three deferred calls, but the first to run clears collectionDirty and
// the other two return early, so one file write covers them all.
void VUKBasic::SaveProject()
{
	if (disableSaving > 0)
		return;
	collectionDirty = true;
	QMetaObject::invokeMethod(this, "SaveProjectDeferred", Qt::QueuedConnection);
}

void VUKBasic::SaveProjectDeferred()
{
	// Checked again because saving may have been suspended between the request and this queued
	// call. Returning here leaves collectionDirty as it is.
	if (disableSaving > 0 || !collectionDirty)
		return;
	// Cleared before Save, so that a request made while saving, for example from a plug-in's save
	// callback, sets it again and is not lost.
	collectionDirty = false;
	try {
		Save(GetCurrentSceneCollection());
	} catch (const std::invalid_argument &error) {
		// An exception must not escape into Qt's event loop, which runs this as a queued call.
		blog(LOG_ERROR, "%s", error.what());
	}
}

// Saves before returning. A deferred call still in the queue then finds collectionDirty cleared
// and writes nothing.
void VUKBasic::SaveProjectNow()
{
	if (disableSaving > 0)
		return;
	collectionDirty = true;
	SaveProjectDeferred();
}

void VUKBasic::Save(const VUKSceneCollection &collection)
{
	VUKDataAutoRelease data = vuk_data_create();
	const char *name = config_get_string(App()->GetUserConfig(), "Basic", "SceneCollection");
	vuk_data_set_string(data, "name", name ? name : "");

	// Remembers the sources on channels 1 to 6, which are stored under their own keys, so that the
	// filter below keeps them out of "sources". Channel 3 uses key index 2, "AuxAudioDevice1".
	std::vector<VUKSource> globalAudio;
	globalAudio.reserve(6);
	for (uint32_t channel = 1; channel <= 6; channel++) {
		VUKSourceAutoRelease source = vuk_get_output_source(channel);
		if (!source)
			continue;
		globalAudio.emplace_back(source.Get());
		VUKDataAutoRelease saved = vuk_save_source(source);
		vuk_data_set_obj(data, globalAudioSourceKeys[channel - 1], saved);
	}

	// Scenes and groups are left out here because the enumerations below add them: scenes to this
	// same array, the rest to "groups".
	VUKDataArrayAutoRelease sources = vuk_save_sources_filtered(
		[](void *param, vuk_source *source) {
			const auto *skipped = static_cast<std::vector<VUKSource> *>(param);
			if (vuk_source_is_group(source) || vuk_source_is_scene(source))
				return false;
			return std::none_of(skipped->begin(), skipped->end(),
					    [source](const VUKSource &audio) { return audio.Get() == source; });
		},
		&globalAudio);
	VUKDataArrayAutoRelease groups = vuk_data_array_create();
	SaveLists lists{sources, groups};
	vuk_enum_scenes(save_scene_or_group, &lists);
	// Scenes of the extra canvases join the same two arrays; those of ephemeral canvases are not
	// saved.
	for (const OwnedCanvas &canvas : canvases)
		if (canvas && !(vuk_canvas_get_flags(canvas) & VUK_CANVAS_EPHEMERAL))
			vuk_canvas_enum_scenes(canvas, save_scene_or_group, &lists);
	if (collection.coordinateMode == CollectionCoordinateMode::Absolute)
		StripRelativeItemKeys(sources);
	vuk_data_set_array(data, "sources", sources);
	vuk_data_set_array(data, "groups", groups);

	// The order of the scenes is the user's order in the list widget, so it is stored separately
	// by name.
	VUKDataArrayAutoRelease sceneOrder = vuk_data_array_create();
	for (int row = 0; row < ui->scenes->count(); row++) {
		VUKDataAutoRelease entry = vuk_data_create();
		vuk_data_set_string(entry, "name", ui->scenes->item(row)->text().toUtf8().constData());
		vuk_data_array_push_back(sceneOrder, entry);
	}
	vuk_data_set_array(data, "scene_order", sceneOrder);
	vuk_scene *current = currentScene.load();
	const char *currentName = current ? vuk_source_get_name(vuk_scene_get_source(current)) : "";
	// Outside preview/program mode, or without a program scene, the current scene's name is stored
	// for both keys.
	VUKSourceAutoRelease program = previewProgramMode ? programScene.Source() : VUKSourceAutoRelease();
	vuk_data_set_string(data, "current_scene", currentName ? currentName : "");
	const char *programName = program ? vuk_source_get_name(program) : currentName;
	vuk_data_set_string(data, "current_program_scene", programName ? programName : "");

	VUKDataArrayAutoRelease savedCanvases = SaveCollectionCanvases(canvases);
	vuk_data_set_array(data, "canvases", savedCanvases);

	// A quick or per-scene transition occupying the channel is the one saved.
	VUKSourceAutoRelease transition = vuk_get_output_source(0);
	VUKDataArrayAutoRelease savedTransitions = SaveTransitions();
	VUKDataArrayAutoRelease savedQuick = SaveQuickTransitions();
	const char *transitionName = transition ? vuk_source_get_name(transition) : "";
	vuk_data_set_string(data, "current_transition", transitionName ? transitionName : "");
	vuk_data_set_int(data, "transition_duration", transitionDuration);
	vuk_data_set_array(data, "transitions", savedTransitions);
	vuk_data_set_array(data, "quick_transitions", savedQuick);

	VUKDataArrayAutoRelease projectorList = SaveProjectors();
	vuk_data_set_array(data, "saved_projectors", projectorList);
	vuk_data_set_bool(data, "preview_locked", ui->preview->Locked());
	vuk_data_set_bool(data, "scaling_enabled", ui->preview->IsFixedScaling());
	vuk_data_set_int(data, "scaling_level", ui->preview->GetScalingLevel());
	vuk_data_set_double(data, "scaling_off_x", double(ui->preview->GetScrollOffset().x));
	vuk_data_set_double(data, "scaling_off_y", double(ui->preview->GetScrollOffset().y));

	if (vcamEnabled) {
		VUKDataAutoRelease vcam = vuk_data_create();
		vuk_data_set_int(vcam, "type2", int(vcamConfig.type));
		if (vcamConfig.type == VCamOutputKind::Scene)
			vuk_data_set_string(vcam, "scene", vcamConfig.scene.c_str());
		else if (vcamConfig.type == VCamOutputKind::Source)
			vuk_data_set_string(vcam, "source", vcamConfig.source.c_str());
		vuk_data_set_obj(data, "virtual-camera", vcam);
	}

	if (api) {
		// The object is reused from save to save until ClearSceneData drops it, so one
		// collection's plug-in data does not reach the next.
		if (!moduleSaveData) {
			VUKDataAutoRelease created = vuk_data_create();
			moduleSaveData = created.Get();
		}
		api->on_save(moduleSaveData);
		vuk_data_set_obj(data, "modules", moduleSaveData);
	}

	if (outputBaseResolution)
		set_size_object(data, "resolution", outputBaseResolution->first, outputBaseResolution->second);
	const bool relative = collection.coordinateMode == CollectionCoordinateMode::Relative;
	// A zero width or height means there is no migration size, and the key is left out.
	if (relative && collection.migrationWidth != 0.0 && collection.migrationHeight != 0.0)
		set_size_object(data, "migration_resolution", (long long)collection.migrationWidth,
				(long long)collection.migrationHeight);
	vuk_data_set_int(data, "version", relative ? 2 : 1);

	const std::string path = GetCollectionFilePathUtf8(collection);
	if (vuk_data_save_json_pretty_safe(data, path.c_str(), "tmp", "bak")) {
		// A success ends the run of failures: fail, fail, success, fail shows two boxes, not
		// three.
		files_told_unsaved.erase(path);
		return;
	}
	blog(LOG_ERROR, "Could not save scene data to %s", path.c_str());
	// The user would go on editing what only lives in memory; the file as last saved stays in place.
	if (!files_told_unsaved.insert(path).second)
		return;
	// The path is in the set before the box opens, so another failing save of this file meanwhile
	// opens no second box.
	VUKMessageBox::warning(this, LocaleString("SceneCollectionSaveFailed.Title"),
			       LocaleString("SceneCollectionSaveFailed.Text").arg(QString::fromStdString(path)));
}
