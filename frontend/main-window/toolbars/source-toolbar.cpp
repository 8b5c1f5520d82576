// Toolbar edits as undo entries: the source's whole settings before and after, tagged with its uuid,
// restored by uuid so the entry outlives the toolbar and the source's re-creation.
#include "main-window/toolbars/source-toolbar.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk.h"

#include <QComboBox>

namespace {

// The source's current settings with its uuid, as the undo data carries them.
VUKDataAutoRelease settings_with_uuid(vuk_source *source)
{
	VUKDataAutoRelease copy = vuk_data_create();
	VUKDataAutoRelease settings = vuk_source_get_settings(source);
	// Applied to a fresh object, so the copy keeps its values when the source's settings change
	// later.
	vuk_data_apply(copy, settings);
	// Set after the merge so that this uuid wins over an "undo_suuid" already in the settings,
	// which an earlier restore can have put there.
	vuk_data_set_string(copy, "undo_suuid", vuk_source_get_uuid(source));
	return copy;
}

// Serves as both the undo and the redo callback; only the JSON differs. A source or scene that no
// longer resolves by uuid is skipped, and the context bar is refreshed either way.
void restore_settings(VUKBasic *main, const std::string &sceneUuid, const std::string &json)
{
	VUKDataAutoRelease data = vuk_data_create_from_json(json.c_str());
	VUKSourceAutoRelease edited = vuk_get_source_by_uuid(vuk_data_get_string(data, "undo_suuid"));
	if (edited)
		vuk_source_reset_settings(edited, data);

	VUKSourceAutoRelease scene = vuk_get_source_by_uuid(sceneUuid.c_str());
	if (scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
	main->UpdateContextBar(false);
}

} // namespace

SourceToolbar::SourceToolbar(QWidget *parent, VUKSource source_)
    : QWidget(parent), properties(vuk_source_properties(source_), vuk_properties_destroy)
{
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(source_);
	source = weak.Get();
}

VUKSource SourceToolbar::GetSource() const
{
	VUKSourceAutoRelease strong = vuk_weak_source_get_source(source);
	return VUKSource(strong.Get());
}

void SourceToolbar::SnapshotSettings(vuk_source *edited)
{
	VUKDataAutoRelease snapshot = settings_with_uuid(edited);
	savedSettings = snapshot.Get();
}

// The snapshot has to come before the update, since SetUndoProperties compares it with the
// settings as they stand afterwards.
void SourceToolbar::ApplyEdit(vuk_source *edited, vuk_data *changes)
{
	SnapshotSettings(edited);
	vuk_source_update(edited, changes);
	SetUndoProperties(edited);
}

void SourceToolbar::ApplyComboChoice(QComboBox *combo, int idx, const char *key)
{
	VUKSource edited = GetSource();
	if (idx == -1 || !edited)
		return;
	VUKDataAutoRelease changes = vuk_data_create();
	vuk_data_set_string(changes, key, combo->itemData(idx).toString().toUtf8().constData());
	ApplyEdit(edited, changes);
}

// Needs a snapshot taken beforehand and uses it up, so each recorded edit needs its own
// SnapshotSettings call. Without a main window or current scene nothing is recorded.
void SourceToolbar::SetUndoProperties(vuk_source *edited, bool repeatable)
{
	if (!savedSettings) {
		blog(LOG_ERROR, "%s: somehow oldData was null.", "SourceToolbar::SetUndoProperties");
		return;
	}
	VUKBasic *main = App()->GetMainWindow();
	VUKSceneAutoRelease scene = main ? vuk_scene_get_ref(main->currentScene) : nullptr;
	if (!scene)
		return;
	// The scene current at the time of the edit is stored by uuid, so that undo and redo switch
	// back to where the edit was made.
	const std::string sceneUuid = vuk_source_get_uuid(vuk_scene_get_source(scene));

	VUKDataAutoRelease after = settings_with_uuid(edited);
	const std::string undoData = vuk_data_get_json(savedSettings);
	const std::string redoData = vuk_data_get_json(after);
	// Both sides are serialised the same way and carry the same uuid, so equal strings mean the
	// edit changed nothing and no entry is added.
	if (undoData != redoData) {
		auto restore = [main, sceneUuid](const std::string &json) { restore_settings(main, sceneUuid, json); };
		main->undoStack.add_action(LocaleString("Undo.Properties").arg(vuk_source_get_name(edited)), restore,
					   restore, undoData, redoData, repeatable);
	}
	savedSettings = nullptr;
}
