// The main window's scene item edits that are not transforms: taking in added items, removing the
// selected ones and moving the current one, each undoable through scene content records.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scenes/scene-item-selection.hpp"
#include "main-window/scenes/source-tree-item.hpp"
#include "main-window/scenes/source-tree-model.hpp"
#include "main-window/scenes/source-tree.hpp"

#include "ui_VUKBasic.h"

#include <vector>

namespace {

// A selected group is taken whole; an unselected one is searched for selected members.
bool CollectSelectedItems(vuk_scene *, vuk_sceneitem *item, void *data)
{
	// The vector's entries hold references, so the items stay valid after they have been taken out
	// of the scene.
	auto *items = static_cast<std::vector<VUKSceneItem> *>(data);
	if (vuk_sceneitem_selected(item))
		items->emplace_back(item);
	else if (vuk_sceneitem_is_group(item))
		vuk_sceneitem_group_enum_items(item, CollectSelectedItems, data);
	// Returning false would end the enumeration at this item.
	return true;
}

// Asks once for several items together; a single one goes through QueryRemoveSource instead. Any
// answer but Yes keeps them.
bool ConfirmRemovingItems(QWidget *parent, size_t count)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("ConfirmRemove.Title");
	request.text = LocaleString("ConfirmRemove.TextMultiple").arg(count);
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Yes;
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

} // namespace

void VUKBasic::AddSceneItem(const VUKSceneItem &item)
{
	vuk_scene *scene = vuk_sceneitem_get_scene(item);
	// An item added to another scene, or to the inner scene of a group, gets no row here.
	if (scene && scene == currentScene.load())
		ui->sources->GetModel()->Add(item);
	SaveProject();
	// While saving is held off, as well as for an item without a scene, the log line and the
	// change of selection are left out.
	if (disableSaving > 0 || !scene)
		return;
	vuk_source *source = vuk_sceneitem_get_source(item);
	blog(LOG_INFO, "User added source '%s' (%s) to scene '%s'", vuk_source_get_name(source),
	     vuk_source_get_id(source), vuk_source_get_name(vuk_scene_get_source(scene)));
	vuk_scene_enum_items(scene, SelectOneSceneItem, item.Get());
}

// The items are collected first and removed afterwards, since removing them during the enumeration
// would change the list being walked. The question comes before the first record is taken, so a
// refusal leaves no undo step.
void VUKBasic::on_actionRemoveSource_triggered()
{
	vuk_scene *scene = currentScene.load();
	if (!scene)
		return;
	std::vector<VUKSceneItem> items;
	vuk_scene_enum_items(scene, CollectSelectedItems, &items);
	if (items.empty())
		return;
	if (items.size() > 1) {
		if (!ConfirmRemovingItems(this, items.size()))
			return;
	} else {
		vuk_source *source = vuk_sceneitem_get_source(items.front());
		if (!source || !QueryRemoveSource(source))
			return;
	}

	const QString name =
		items.size() > 1
			? LocaleString("Undo.Sources.Multi").arg(items.size())
			: LocaleString("Undo.Delete")
				  .arg(QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(items.front()))));
	// The two captures must enclose the removal and nothing else: their difference is what undo
	// and redo switch between.
	VUKDataAutoRelease before = CaptureSceneContent(scene);
	for (const VUKSceneItem &item : items)
		vuk_sceneitem_remove(item);
	VUKDataAutoRelease after = CaptureSceneContent(scene);
	CreateSceneUndoRedoAction(name, before, after);
}

void VUKBasic::MoveSceneItem(int movement, const QString &undoText)
{
	vuk_scene *scene = currentScene.load();
	const VUKSceneItem item = GetCurrentSceneItem();
	vuk_source *source = item ? vuk_sceneitem_get_source(item) : nullptr;
	if (!scene || !source)
		return;

	// An item inside a group changes the group's order: the group is captured besides the scene.
	std::vector<vuk_source *> containers;
	// For a member of a group this is the group's own inner scene, which differs from the current
	// one; for a top-level item both are the same and no container is added.
	vuk_scene *parent = vuk_sceneitem_get_scene(item);
	if (parent && parent != scene)
		containers.push_back(vuk_scene_get_source(parent));
	VUKDataAutoRelease before = CaptureSceneContent(scene, containers);
	// The number is cast straight to the core's enum, so the movements 0 to 3 used by the callers
	// (up, down, top, bottom) must stay in step with vuk_order_move.
	vuk_sceneitem_set_order(item, vuk_order_move(movement));
	VUKDataAutoRelease after = CaptureSceneContent(scene, containers);

	// The first placeholder takes the source's name, the second the scene's.
	const QString name = QString(undoText)
				     .arg(QString::fromUtf8(vuk_source_get_name(source)))
				     .arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene))));
	CreateSceneUndoRedoAction(name, before, after);
}

// With nothing selected, the row passed on is -1.
void VUKBasic::EditSceneItemName()
{
	ui->sources->Edit(GetTopSelectedSourceItem());
}

// Walks the rows from the top and compares item ids. The loop has no bound of its own: the index
// past the last row is invalid and has no widget, which ends it with null. For the same reason
// each row above the wanted one must already have its widget.
SourceTreeItem *VUKBasic::GetItemWidgetFromSceneItem(vuk_sceneitem_t *sceneItem)
{
	SourceTreeModel *model = ui->sources->GetModel();
	const int64_t id = vuk_sceneitem_get_id(sceneItem);
	for (int row = 0;; row++) {
		auto *widget = qobject_cast<SourceTreeItem *>(ui->sources->indexWidget(model->index(row)));
		if (!widget)
			return nullptr;
		if (vuk_sceneitem_get_id(model->Get(row)) == id)
			return widget;
	}
}
