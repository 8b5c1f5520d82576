// The main window's own clipboard of sources and of a transform: copying the selected items with
// their look, pasting them as references or duplicates, and pasting a transform onto the selection,
// each paste one undo step.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-basic-source-select.hpp"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scene-transform-states.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <QItemSelectionModel>

namespace {

// A copy of the settings, so that later edits do not reach the clipboard.
VUKData copied_settings(vuk_data *settings)
{
	// Null settings still give an empty data object, so an item without a transition gets a
	// settings object too.
	VUKDataAutoRelease copy = vuk_data_create();
	if (settings)
		vuk_data_apply(copy, settings);
	// The returned handle has to hold a reference of its own, because the local one is released
	// when the function ends.
	return VUKData(copy.Get());
}

// The flag picks the show or the hide transition. With none set, the id becomes empty and the
// settings an empty object, while the duration is still read from the item.
void copy_transition(vuk_sceneitem *item, bool show, std::string &id, VUKData &settings, uint32_t &duration)
{
	vuk_source *transition = vuk_sceneitem_get_transition(item, show);
	const char *transitionId = transition ? vuk_source_get_id(transition) : nullptr;
	id = transitionId ? transitionId : "";
	VUKDataAutoRelease transitionSettings = transition ? vuk_source_get_settings(transition) : nullptr;
	settings = copied_settings(transitionSettings);
	duration = vuk_sceneitem_get_transition_duration(item, show);
}

// The source is kept by weak reference, so the clipboard does not keep a removed source alive; the
// rest is a snapshot of the item's look at copy time.
CopiedSourceEntry copy_item(vuk_sceneitem *item)
{
	CopiedSourceEntry entry;
	VUKWeakSourceAutoRelease weak = vuk_source_get_weak_source(vuk_sceneitem_get_source(item));
	entry.weakSource = weak.Get();
	entry.visible = vuk_sceneitem_visible(item);
	vuk_sceneitem_get_crop(item, &entry.crop);
	vuk_sceneitem_get_info2(item, &entry.transform);
	entry.blendMethod = vuk_sceneitem_get_blending_method(item);
	entry.blendMode = vuk_sceneitem_get_blending_mode(item);
	entry.scaleType = vuk_sceneitem_get_scale_filter(item);
	copy_transition(item, true, entry.showTransitionId, entry.showTransitionSettings, entry.showTransitionDuration);
	copy_transition(item, false, entry.hideTransitionId, entry.hideTransitionSettings,
			entry.hideTransitionDuration);
	VUKDataAutoRelease privateSettings = vuk_sceneitem_get_private_settings(item);
	entry.privateSettings = copied_settings(privateSettings);
	return entry;
}

// Adding undo steps is off while the paste runs, so the adds it makes record none of their own.
class UndoPause {
      public:
	// Enabling in the destructor restores recording on every way out of the scope. Copies are
	// ruled out because each would enable the stack once more.
	explicit UndoPause(undo_stack &stack) : stack(stack) { stack.disable(); }
	~UndoPause() { stack.enable(); }
	UndoPause(const UndoPause &) = delete;
	UndoPause &operator=(const UndoPause &) = delete;

      private:
	undo_stack &stack;
};

bool paste_transform_onto(vuk_scene *, vuk_sceneitem *item, void *data)
{
	// Skipped items return true as well, so the walk goes on to the remaining ones.
	if (!vuk_sceneitem_selected(item) || vuk_sceneitem_locked(item))
		return true;
	const auto *main = static_cast<const VUKBasic *>(data);
	// Transform and crop are set within one deferred update, so the item is not updated with the
	// new transform and the old crop.
	vuk_sceneitem_defer_update_begin(item);
	vuk_sceneitem_set_info2(item, &main->copiedTransformInfo);
	vuk_sceneitem_set_crop(item, &main->copiedCropInfo);
	vuk_sceneitem_defer_update_end(item);
	return true;
}

} // namespace

// Replaces the clipboard with the selection, in the order of the selected indexes; an empty
// selection leaves it empty.
void VUKBasic::on_actionCopySource_triggered()
{
	clipboard.clear();
	SourceTreeModel *model = ui->sources->GetModel();
	for (const QModelIndex &index : ui->sources->selectionModel()->selectedIndexes()) {
		const int row = index.row();
		if (row == -1 || row >= model->rowCount())
			continue;
		if (vuk_sceneitem *item = model->Get(row))
			clipboard.push_back(copy_item(item));
	}
	// Which paste entries are offered depends on the clipboard, so the menu is refreshed after the
	// change.
	UpdateEditMenu();
}

// The clipboard's first entry is added last, so it ends up on top.
static void paste_clipboard(VUKBasic &main, bool duplicate)
{
	vuk_scene *scene = main.currentScene.load();
	if (!scene)
		return;
	// Holds the scene until both snapshots and the undo step are made.
	VUKSceneAutoRelease held = vuk_scene_get_ref(scene);
	VUKDataAutoRelease before = CaptureSceneContent(scene);
	{
		// The pause must end before the combined step is recorded below, or that step would be
		// refused as well.
		UndoPause pause(main.undoStack);
		// With entries A, B, C the adds run C, B, A.
		for (auto entry = main.clipboard.rbegin(); entry != main.clipboard.rend(); ++entry) {
			// Null once the source is gone; such an entry is skipped and the others are still
			// pasted.
			VUKSourceAutoRelease source = vuk_weak_source_get_source(entry->weakSource);
			if (!source) {
				if (duplicate)
					QMetaObject::invokeMethod(&main, "RefreshSources",
								  Q_ARG(VUKScene, VUKScene(scene)));
				continue;
			}
			// A reference is skipped when the scene already has a group of that name; a duplicate
			// passes this test.
			if (!duplicate && vuk_scene_get_group(scene, vuk_source_get_name(source)))
				continue;
			AddExistingSource(source, entry->visible, duplicate, &*entry);
			QMetaObject::invokeMethod(&main, "RefreshSources", Q_ARG(VUKScene, VUKScene(scene)));
		}
	}
	// Taken after the last add, so one undo step spans the whole paste.
	VUKDataAutoRelease after = CaptureSceneContent(scene);
	const QString sceneName = QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene)));
	main.CreateSceneUndoRedoAction(
		LocaleString(duplicate ? "Undo.PasteSource" : "Undo.PasteSourceRef").arg(sceneName), before, after);
}

void VUKBasic::on_actionPasteRef_triggered()
{
	paste_clipboard(*this, false);
}

void VUKBasic::on_actionPasteDup_triggered()
{
	paste_clipboard(*this, true);
}

// Saves the scene's transforms around the change, so undo and redo are the same restore function
// fed with different text.
void VUKBasic::on_actionPasteTransform_triggered()
{
	vuk_scene *scene = currentScene.load();
	if (!scene)
		return;
	const std::string before = SaveSceneTransformStates(scene);
	vuk_scene_enum_items(scene, paste_transform_onto, this);
	const std::string after = SaveSceneTransformStates(scene);
	auto restore = [this](const std::string &json) { RestoreSceneTransformStates(this, json); };
	undoStack.add_action(LocaleString("Undo.Transform.Paste")
				     .arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene)))),
			     restore, restore, before, after, false);
}
