// Adding, duplicating, removing and renaming scenes from the main window, each with one undo
// action whose data finds the scenes again by name or uuid.
#include "main-window/scenes/vuk-basic-scenes.hpp"
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/name-dialog.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/scenes/scene-tree.hpp"

#include "ui_VUKBasic.h"

#include <QLineEdit>
#include <QListWidgetItem>

#include <algorithm>
#include <vector>

namespace {

// Works on the current scene and records with each edit an undo action made of two callbacks and
// their string data. That data is a name, a uuid or, for a removal, a JSON record, because a
// source may have been destroyed and re-created by the time a step runs. Adding and duplicating
// share one prompt for a free name, and their undo removes the source by name. Removing first
// records the scene, the sources of its items and the scenes that show it, and RestoreRemovedScene
// replays that record. Renaming starts as an in-place list edit and ends in RenameListEntry.
bool scene_name_taken(const std::string &name)
{
	VUKSourceAutoRelease found = vuk_get_source_by_name(name.c_str());
	return found.Get() != nullptr;
}

// The format filled with 2, 3 and so on until no source has the result.
QString first_free_scene_name(const QString &format)
{
	// With the format "Scene %1" and "Scene 2" already present, the result is "Scene 3". Any
	// source blocks a name, not just another scene, because the lookup goes through all named
	// sources.
	int number = 2;
	QString name = format.arg(number);
	while (scene_name_taken(name.toStdString()))
		name = format.arg(++number);
	return name;
}

// Asks until the name is free; false when the user cancels.
bool prompt_new_scene_name(QWidget *parent, const QString &proposal, std::string &name)
{
	for (;;) {
		// Cleared on each round so a refused answer cannot pass for the new one.
		name.clear();
		if (!NameDialog::PromptForName(parent, LocaleString("Basic.Main.AddSceneDlg.Title"),
					       LocaleString("Basic.Main.AddSceneDlg.Text"), name, proposal))
			return false;
		if (name.empty())
			VUKMessageBox::warning(parent, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
		else if (scene_name_taken(name))
			VUKMessageBox::warning(parent, LocaleString("NameExists.Title"),
					       LocaleString("NameExists.Text"));
		else
			return true;
	}
}

// Serves as the undo of adding and duplicating and as the first half of redoing a removal. A name
// that no longer exists is passed over.
void remove_source_named(const std::string &name)
{
	VUKSourceAutoRelease source = vuk_get_source_by_name(name.c_str());
	if (source)
		vuk_source_remove(source);
}

void set_current_scene_of(VUKBasic *window, vuk_scene *scene, bool force)
{
	window->SetCurrentScene(VUKSource(vuk_scene_get_source(scene)), force);
}

// The sources a scene's items use, a group's members before the group, each name once.
struct removed_scene_sources {
	std::vector<std::string> names;
	VUKDataArrayAutoRelease array{vuk_data_array_create()};
};

// Calls itself for groups. For a group G holding A, followed by A again at the top level, the
// names become A, G and the second A is skipped.
bool collect_item_source(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *collected = static_cast<removed_scene_sources *>(data);
	vuk_source *source = vuk_sceneitem_get_source(item);
	if (vuk_obj_is_private(source) && !vuk_source_removed(source))
		return true;
	const std::string name = vuk_source_get_name(source);
	if (std::find(collected->names.begin(), collected->names.end(), name) != collected->names.end())
		return true;
	// Members go in before the group because RestoreRemovedScene loads the array from front to
	// back.
	if (vuk_source_is_group(source))
		vuk_scene_enum_items(vuk_group_from_source(source), collect_item_source, data);
	collected->names.push_back(name);
	VUKDataAutoRelease saved = vuk_save_source(source);
	vuk_data_array_push_back(collected->array, saved);
	return true;
}

struct scenes_using {
	std::string name;
	VUKDataArrayAutoRelease array{vuk_data_array_create()};
};

// Saves the scene or group that directly holds the item, since refill_scene later needs the
// complete item list of that holder.
bool collect_scene_using(void *data, vuk_source *source)
{
	auto *using_scenes = static_cast<scenes_using *>(data);
	// The removed scene itself is skipped; it is already saved with its sources.
	if (using_scenes->name == vuk_source_get_name(source))
		return true;
	vuk_scene *scene = vuk_source_is_group(source) ? vuk_group_from_source(source) : vuk_scene_from_source(source);
	if (vuk_sceneitem *item = vuk_scene_find_source(scene, using_scenes->name.c_str())) {
		VUKDataAutoRelease saved = vuk_save_source(vuk_scene_get_source(vuk_sceneitem_get_scene(item)));
		vuk_data_array_push_back(using_scenes->array, saved);
	}
	return true;
}

// Has to run before the scene is removed, while its items and the scenes showing it can still be
// enumerated. The result is plain JSON text, so the undo stack keeps no reference to any source.
std::string removed_scene_record(vuk_scene *scene, int row)
{
	vuk_source *source = vuk_scene_get_source(scene);
	removed_scene_sources sources;
	vuk_scene_enum_items(scene, collect_item_source, &sources);
	VUKDataAutoRelease saved_scene = vuk_save_source(source);
	// The scene goes last: its sources are loaded before it, and RestoreRemovedScene recognises it
	// by this position.
	vuk_data_array_push_back(sources.array, saved_scene);

	scenes_using using_scenes;
	using_scenes.name = vuk_source_get_name(source);
	vuk_enum_scenes(collect_scene_using, &using_scenes);

	VUKDataAutoRelease record = vuk_data_create();
	vuk_data_set_array(record, "sources_in_deleted_scene", sources.array);
	vuk_data_set_array(record, "scene_used_in_other_scenes", using_scenes.array);
	vuk_data_set_int(record, "index", row);
	return vuk_data_get_json(record);
}

bool hold_item_source(vuk_scene *, vuk_sceneitem *item, void *data)
{
	static_cast<std::vector<VUKSceneItem> *>(data)->emplace_back(item);
	return true;
}

// Replaces all items of a scene with the saved ones instead of adding just the missing item, which
// brings back the saved order too. A name that now belongs to something other than a scene or
// group is left untouched.
void refill_scene(vuk_data *saved)
{
	VUKSourceAutoRelease source = vuk_get_source_by_name(vuk_data_get_string(saved, "name"));
	vuk_scene *scene = vuk_source_is_group(source) ? vuk_group_from_source(source) : vuk_scene_from_source(source);
	if (!scene)
		return;
	// The items are gathered first because removing them during the enumeration would change the
	// list being walked.
	std::vector<VUKSceneItem> items;
	vuk_scene_enum_items(scene, hold_item_source, &items);
	// The sources stay alive until the saved items are back.
	std::vector<VUKSource> held;
	for (const VUKSceneItem &item : items) {
		held.emplace_back(vuk_sceneitem_get_source(item));
		vuk_sceneitem_remove(item);
	}
	VUKDataAutoRelease settings = vuk_data_get_obj(saved, "settings");
	VUKDataArrayAutoRelease saved_items = vuk_data_get_array(settings, "items");
	vuk_sceneitems_add(scene, saved_items);
}

// Compares scene pointers, not texts, so the entry is found whatever its label says. Returns null
// when the scene has no entry.
QListWidgetItem *entry_of_scene(QListWidget *list, vuk_scene *scene)
{
	for (int row = 0; row < list->count(); row++) {
		VUKSceneAutoRelease held(GetSceneFromListItem(list->item(row)));
		if (held.Get() == scene)
			return list->item(row);
	}
	return nullptr;
}

} // namespace

// The id test keeps vuk_scene_prune_sources away from any source whose id is not "scene".
bool PruneRemovedItems(void *, vuk_source *source)
{
	if (strcmp(vuk_source_get_id(source), "scene") == 0)
		vuk_scene_prune_sources(vuk_scene_from_source(source));
	return true;
}

// Works in three steps: re-create the sources, refill the scenes that showed the scene, then
// select it and move its entry back to the recorded row. The refill must follow the re-creation,
// as the saved items need their sources to exist.
void RestoreRemovedScene(VUKBasic *window, const std::string &json)
{
	VUKDataAutoRelease record = vuk_data_create_from_json(json.c_str());
	VUKDataArrayAutoRelease sources = vuk_data_get_array(record, "sources_in_deleted_scene");
	VUKDataArrayAutoRelease using_scenes = vuk_data_get_array(record, "scene_used_in_other_scenes");

	std::vector<VUKSource> recreated;
	std::string recreated_last;
	for (size_t i = 0; i < vuk_data_array_count(sources); i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(sources, i);
		// A source that survived the removal, for example because another scene still uses it, is
		// kept as it is and not loaded a second time.
		if (scene_name_taken(vuk_data_get_string(saved, "name")))
			continue;
		VUKSourceAutoRelease source = vuk_load_source(saved);
		recreated.emplace_back(source.Get());
		recreated_last = vuk_data_get_string(saved, "name");
	}
	// The second loading pass starts once all sources of the record exist, so their order in the
	// record does not matter to it.
	for (const VUKSource &source : recreated)
		vuk_source_load2(source);
	for (size_t i = 0; i < vuk_data_array_count(using_scenes); i++) {
		VUKDataAutoRelease saved = vuk_data_array_item(using_scenes, i);
		refill_scene(saved);
	}

	// The record lists the removed scene last; when another source took its name meanwhile there
	// is no re-created scene to select.
	const size_t count = vuk_data_array_count(sources);
	VUKDataAutoRelease last_saved = count ? vuk_data_array_item(sources, count - 1) : nullptr;
	// The last re-created source need not be the removed scene. With the record Cam, Intro, Main
	// and the name Main taken, the last one is Intro, which may itself be a scene; comparing its
	// name with Main stops it from being selected.
	vuk_scene *scene = recreated.empty() ? nullptr : vuk_scene_from_source(recreated.back());
	if (!scene || !last_saved || recreated_last != vuk_data_get_string(last_saved, "name")) {
		blog(LOG_WARNING, "Removed scene '%s' was not restored: its name is taken",
		     last_saved ? vuk_data_get_string(last_saved, "name") : "");
		return;
	}
	set_current_scene_of(window, scene, true);

	QListWidget *list = window->Form()->scenes;
	QListWidgetItem *entry = entry_of_scene(list, scene);
	if (!entry)
		return;
	// Taking the entry out and putting it back changes the current row, and without the blocker
	// each change would reach the list's handlers as a scene switch.
	const QSignalBlocker blocker(list);
	list->takeItem(list->row(entry));
	// The entry is already out of the list here, so count() is a valid insert position. A recorded
	// row 5 with three other entries left becomes 3, and a recorded -1 becomes 0.
	const int index = std::clamp(int(vuk_data_get_int(record, "index")), 0, list->count());
	list->insertItem(index, entry);
	list->setCurrentRow(index);
	// Set directly, because the blocked list signals cannot report the new current row.
	window->currentScene = scene;
}

// The same name returns at once, without a warning or an undo action. The source and the list's
// current entry must belong together, since the entry is not looked up by source.
void RenameListEntry(VUKBasic *parent, QListWidget *list, vuk_source *source, const std::string &name)
{
	const std::string previous = vuk_source_get_name(source);
	if (name == previous)
		return;
	QListWidgetItem *entry = list->currentItem();
	if (name.empty() || scene_name_taken(name)) {
		if (entry)
			entry->setText(QString::fromStdString(previous));
		if (name.empty())
			VUKMessageBox::warning(parent, LocaleString("NoNameEntered.Title"),
					       LocaleString("NoNameEntered.Text"));
		else
			VUKMessageBox::warning(parent, LocaleString("NameExists.Title"),
					       LocaleString("NameExists.Text"));
		return;
	}
	// Builds one callback for each direction. It captures the name by value because the undo stack
	// outlives this call, and it finds the source by uuid because the name is the very thing that
	// changes.
	auto rename_to = [](const std::string &new_name) {
		return [new_name](const std::string &uuid) {
			VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.c_str());
			if (found)
				vuk_source_set_name(found, new_name.c_str());
		};
	};
	const std::string uuid = vuk_source_get_uuid(source);
	parent->UndoStack().add_action(LocaleString("Undo.Rename").arg(QString::fromStdString(name)),
				       rename_to(previous), rename_to(name), uuid, uuid);
	if (entry)
		entry->setText(QString::fromStdString(name));
	vuk_source_set_name(source, name.c_str());
}

void VUKBasic::on_actionAddScene_triggered()
{
	std::string name;
	if (!prompt_new_scene_name(this, first_free_scene_name(LocaleString("Basic.Main.DefaultSceneName.Text")), name))
		return;
	// Redo makes a new, empty scene under the old name.
	auto recreate = [this](const std::string &data) {
		VUKSceneAutoRelease scene = vuk_scene_create(data.c_str());
		set_current_scene_of(this, scene, true);
	};
	undoStack.add_action(LocaleString("Undo.Add").arg(QString::fromStdString(name)), remove_source_named, recreate,
			     name, name);
	VUKSceneAutoRelease scene = vuk_scene_create(name.c_str());
	set_current_scene_of(this, scene, false);
}

// The proposal is built from the current name, so "Intro" is offered as "Intro 2", or "Intro 3"
// when that is taken.
void VUKBasic::DuplicateSelectedScene()
{
	VUKScene current(currentScene.load());
	if (!current)
		return;
	const std::string source_name = vuk_source_get_name(vuk_scene_get_source(current));
	std::string name;
	if (!prompt_new_scene_name(this, first_free_scene_name(QString::fromStdString(source_name) + " %1"), name))
		return;
	VUKSceneAutoRelease copy = vuk_scene_duplicate(current, name.c_str(), VUK_SCENE_DUP_REFS);
	set_current_scene_of(this, copy, true);

	// Redo copies the original as it is at that time, not as it was at the first duplication. It
	// does nothing when no scene has the original's name.
	auto duplicate_again = [this, name](const std::string &data) {
		VUKSourceAutoRelease original = vuk_get_source_by_name(data.c_str());
		vuk_scene *scene = vuk_scene_from_source(original);
		if (!scene)
			return;
		VUKSceneAutoRelease again = vuk_scene_duplicate(scene, name.c_str(), VUK_SCENE_DUP_REFS);
		set_current_scene_of(this, again, true);
	};
	// The two data strings differ: undo gets the copy's name to remove it, redo gets the
	// original's name to copy it again.
	undoStack.add_action(LocaleString("Undo.Scene.Duplicate").arg(QString::fromStdString(name)),
			     remove_source_named, duplicate_again, name, source_name);
}

// The local VUKScene holds the scene while the question is open and while the removal runs.
void VUKBasic::RemoveSelectedScene()
{
	VUKScene scene(currentScene.load());
	if (!scene)
		return;
	vuk_source *source = vuk_scene_get_source(scene);
	if (!QueryRemoveSource(source))
		return;
	const std::string name = vuk_source_get_name(source);
	auto restore = [this](const std::string &data) { RestoreRemovedScene(this, data); };
	// Redo needs the pruning as well, or other scenes would keep items of the removed scene.
	auto remove_again = [](const std::string &data) {
		remove_source_named(data);
		vuk_enum_scenes(PruneRemovedItems, nullptr);
	};
	// The record is built as an argument of this call, which puts it before the removal below.
	undoStack.add_action(LocaleString("Undo.Delete").arg(QString::fromStdString(name)), restore, remove_again,
			     removed_scene_record(scene, ui->scenes->currentRow()), name);
	vuk_source_remove(source);
	vuk_enum_scenes(PruneRemovedItems, nullptr);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
}

void VUKBasic::EditSceneName()
{
	ui->scenesDock->removeAction(renameScene);
	QListWidgetItem *entry = ui->scenes->currentItem();
	if (!entry)
		return;
	// The editable flag is set just long enough for editItem to accept the entry; the old flags
	// then return, so the entry does not stay editable.
	const Qt::ItemFlags flags = entry->flags();
	entry->setFlags(flags | Qt::ItemIsEditable);
	ui->scenes->editItem(entry);
	entry->setFlags(flags);
}

// Takes the text from the closing line editor, without surrounding blanks, so a name of blanks
// counts as empty and is refused by RenameListEntry.
void VUKBasic::SceneNameEdited(QWidget *editor)
{
	auto *field = qobject_cast<QLineEdit *>(editor);
	VUKScene scene(currentScene.load());
	if (!field || !scene)
		return;
	RenameListEntry(this, ui->scenes, vuk_scene_get_source(scene), field->text().trimmed().toStdString());
	ui->scenesDock->addAction(renameScene);
	OnEvent(VUK_FRONTEND_EVENT_SCENE_LIST_CHANGED);
}
