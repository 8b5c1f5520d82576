// The main window's undo actions over scene content records, and putting a record back.
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

// Undo and redo run the same restore and differ only in the record they get, so each record must
// hold the full state of the scenes it covers, not a difference.
void VUKBasic::CreateSceneUndoRedoAction(const QString &actionName, vuk_data *undoData, vuk_data *redoData)
{
	auto restore = [this](const std::string &json) { RestoreSceneContent(json); };
	undoStack.add_action(actionName, restore, restore, vuk_data_get_json(undoData), vuk_data_get_json(redoData),
			     false);
}

void VUKBasic::RestoreSceneContent(const std::string &json)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(json.c_str());
	VUKDataArrayAutoRelease array = vuk_data_get_array(record, "array");
	std::vector<VUKSource> restored;
	// The items a scene drops while it takes its saved ones must outlive the whole restore.
	std::vector<VUKSource> heldItemSources;
	for (size_t i = 0; i < vuk_data_array_count(array); i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(array, i);
		// A source that still exists is reused by name, so other holders keep the same object;
		// only a missing one is built from its record.
		VUKSourceAutoRelease source = vuk_get_source_by_name(vuk_data_get_string(saved, "name"));
		if (!source)
			source = vuk_load_source(saved);
		if (!source)
			continue;
		restored.emplace_back(source.Get());
		// Groups are containers too, but need their own lookup. Plain inputs give null in both,
		// and their live settings are left alone.
		vuk_scene *scene = vuk_scene_from_source(source);
		if (!scene)
			scene = vuk_group_from_source(source);
		if (!scene)
			continue;
		vuk_scene_enum_items(
			scene,
			[](vuk_scene *, vuk_sceneitem *item, void *data) {
				static_cast<std::vector<VUKSource> *>(data)->emplace_back(
					vuk_sceneitem_get_source(item));
				return true;
			},
			&heldItemSources);
		VUKDataAutoRelease settings = vuk_data_get_obj(saved, "settings");
		vuk_source_update(source, settings);
	}
	// A second pass, because a scene's items may refer to sources further down the record; by now
	// those have been found or loaded.
	for (const VUKSource &source : restored)
		vuk_source_load2(source);
	// The items were replaced underneath the list, so its rows have to be matched to the scene
	// again.
	ui->sources->GetModel()->SceneChanged();
}
