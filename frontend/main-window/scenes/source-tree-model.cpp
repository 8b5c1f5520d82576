// The sources list's model: listing, rebuilds, minimal row moves, removal and group rows.
#include "main-window/scenes/source-tree-model.hpp"

#include "libvuk/vuk.h"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/scenes/source-tree.hpp"
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"

#include <algorithm>

namespace {

// Appends bottom first (a group's items before the group); the caller turns the list round.
bool AppendListedItem(vuk_scene *, vuk_sceneitem *item, void *data)
{
	auto *list = static_cast<std::vector<VUKSceneItem> *>(data);
	if (vuk_source_removed(vuk_sceneitem_get_source(item)))
		return true;
	// Recursion follows the collapsed setting at each level, so a collapsed group adds just its
	// own row. A group whose source is removed was already left out above, together with its
	// items.
	if (vuk_sceneitem_is_group(item) && !IsGroupCollapsed(item))
		vuk_scene_enum_items(vuk_sceneitem_group_get_scene(item), AppendListedItem, list);
	list->emplace_back(item);
	// Returning true keeps the enumeration going; a skipped item returns it too, so the items
	// after it are still reached.
	return true;
}

} // namespace

std::vector<VUKSceneItem> ListSceneItems(vuk_scene *scene)
{
	std::vector<VUKSceneItem> list;
	if (scene)
		vuk_scene_enum_items(scene, AppendListedItem, &list);
	// For a scene holding, bottom to top, A, an expanded group G with x and y, and B, the list
	// arrives as A, x, y, G, B and leaves as B, G, y, x, A. The group row thus comes right before
	// its items, which Remove and HideGroupItems rely on.
	std::reverse(list.begin(), list.end());
	return list;
}

bool IsGroupCollapsed(vuk_sceneitem *group)
{
	VUKDataAutoRelease settings = vuk_sceneitem_get_private_settings(group);
	return vuk_data_get_bool(settings, "collapsed");
}

SourceTreeModel::SourceTreeModel(SourceTree *view_) : QAbstractListModel(view_), view(view_)
{
	vuk_frontend_add_event_callback(OnFrontendEvent, this);
}

SourceTreeModel::~SourceTreeModel()
{
	// Removing twice (after the exit event) does nothing.
	vuk_frontend_remove_event_callback(OnFrontendEvent, this);
}

int SourceTreeModel::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : int(items.size());
}

QVariant SourceTreeModel::data(const QModelIndex &index, int role) const
{
	// The row widgets draw the visible content; the model itself answers just the accessible text
	// role, with the source's name.
	vuk_sceneitem *item = Get(index.row());
	if (!item || role != Qt::AccessibleTextRole)
		return QVariant();
	return QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(item)));
}

Qt::DropActions SourceTreeModel::supportedDropActions() const
{
	return QAbstractListModel::supportedDropActions() | Qt::MoveAction;
}

Qt::ItemFlags SourceTreeModel::flags(const QModelIndex &index) const
{
	// The invalid index stands for the list itself, so this allows drops between rows. Among the
	// rows, just groups also take a drop onto themselves.
	if (!index.isValid())
		return QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
	Qt::ItemFlags result = QAbstractListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
	vuk_sceneitem *item = Get(index.row());
	if (item && vuk_sceneitem_is_group(item))
		result |= Qt::ItemIsDropEnabled;
	return result;
}

void SourceTreeModel::OnFrontendEvent(enum vuk_frontend_event event, void *data)
{
	auto *model = static_cast<SourceTreeModel *>(data);
	switch (event) {
	case VUK_FRONTEND_EVENT_EXIT:
		model->Clear();
		vuk_frontend_remove_event_callback(OnFrontendEvent, model);
		break;
	case VUK_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED:
		model->SceneChanged();
		break;
	case VUK_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP:
		model->Clear();
		break;
	default:
		break;
	}
}

vuk_sceneitem *SourceTreeModel::Get(int row) const
{
	return row >= 0 && row < int(items.size()) ? items[size_t(row)].Get() : nullptr;
}

int SourceTreeModel::RowOf(vuk_sceneitem *item) const
{
	for (size_t i = 0; i < items.size(); i++)
		if (items[i] == item)
			return int(i);
	return -1;
}

void SourceTreeModel::Clear()
{
	// This emits modelAboutToBeReset, on which the view clears the row widgets using Count(). The
	// items must therefore still be the old ones here and change only after the call.
	beginResetModel();
	items.clear();
	endResetModel();
	hasGroups = false;
}

// Full rebuild, also the fallback for ReorderItems and Add when exact row changes would not do.
// The row widgets are all replaced.
void SourceTreeModel::SceneChanged()
{
	VUKScene scene = view->CurrentScene();

	beginResetModel();
	items = ListSceneItems(scene);
	endResetModel();

	RecheckGroups(false);
	view->ResetRowWidgets();

	// A model reset empties the view's selection without touching the core's, so the core's
	// selected flags are copied back row by row.
	QItemSelectionModel *selection = view->selectionModel();
	for (size_t i = 0; i < items.size(); i++)
		selection->select(index(int(i)), vuk_sceneitem_selected(items[i]) ? QItemSelectionModel::Select
										  : QItemSelectionModel::Deselect);
}

// Moves rows instead of resetting, so that row widgets can stay. Each pass finds the first row
// that differs and moves the run starting there to where the wanted list has it. With A B C D
// listed and C A B D wanted, i is 0, j is 1 and the run is A B, so a single move finishes the job.
void SourceTreeModel::ReorderItems()
{
	VUKScene scene = view->CurrentScene();
	const std::vector<VUKSceneItem> wanted = ListSceneItems(scene);
	// Moves can neither add nor drop rows, so a different count needs a rebuild.
	if (wanted.size() != items.size()) {
		SceneChanged();
		return;
	}

	const int size = int(items.size());
	for (;;) {
		int i = 0;
		while (i < size && items[size_t(i)] == wanted[size_t(i)].Get())
			i++;
		if (i == size)
			return;
		int j = i + 1;
		while (j < size && !(wanted[size_t(j)] == items[size_t(i)].Get()))
			j++;
		// The item at row i has no place further down the wanted list, so the two lists hold
		// different items and moves cannot match them.
		if (j == size) {
			SceneChanged();
			return;
		}
		int count = 1;
		// Testing j + count is enough to bound both indices, because i is smaller than j.
		while (j + count < size && items[size_t(i + count)] == wanted[size_t(j + count)].Get())
			count++;

		// Qt counts the destination row before the move takes place, hence j + count and not j. In
		// the example above this is 3, the row in front of D.
		beginMoveRows(QModelIndex(), i, i + count - 1, QModelIndex(), j + count);
		for (int moved = 0; moved < count; moved++) {
			VUKSceneItem item = std::move(items[size_t(i)]);
			items.erase(items.begin() + i);
			// The erase has shifted the rows up by one, so the insert position is one less than
			// Qt's destination. Repeating this with the same i and target keeps the run's own
			// order: A B C D becomes B C A D, then C A B D.
			items.insert(items.begin() + (j + count - 1), std::move(item));
		}
		endMoveRows();
	}
}

void SourceTreeModel::Add(vuk_sceneitem *item)
{
	// A group may bring rows of its own items and changes the group flag, so the list is rebuilt
	// instead of gaining one row.
	if (vuk_sceneitem_is_group(item)) {
		SceneChanged();
		return;
	}
	beginInsertRows(QModelIndex(), 0, 0);
	items.insert(items.begin(), VUKSceneItem(item));
	endInsertRows();
	view->CreateRowWidget(index(0, 0), item);
}

void SourceTreeModel::Remove(vuk_sceneitem *item)
{
	const int first = RowOf(item);
	if (first == -1)
		return;
	int last = first;
	const bool group = vuk_sceneitem_is_group(item);
	if (group) {
		vuk_scene *inner = vuk_sceneitem_group_get_scene(item);
		// An expanded group's items follow its row directly and belong to its inner scene. A group
		// at row 2 with three listed items gives rows 2 to 5; a collapsed one gives row 2 alone.
		while (last + 1 < int(items.size()) && vuk_sceneitem_get_scene(items[size_t(last + 1)]) == inner)
			last++;
	}

	beginRemoveRows(QModelIndex(), first, last);
	items.erase(items.begin() + first, items.begin() + last + 1);
	endRemoveRows();

	if (group)
		RecheckGroups(true);
	if (VUKBasic *main = view->Main())
		QMetaObject::invokeMethod(main, "UpdateContextBar", Qt::QueuedConnection, Q_ARG(bool, false));
}

// Expects that the group's items are not listed yet, as no check for duplicates is made. The
// inserted rows have no widgets, and UpdateRowWidgets creates them while refreshing the others.
void SourceTreeModel::ShowGroupItems(vuk_sceneitem *group)
{
	const int row = RowOf(group);
	if (row == -1)
		return;
	std::vector<VUKSceneItem> inner = ListSceneItems(vuk_sceneitem_group_get_scene(group));
	if (inner.empty())
		return;
	beginInsertRows(QModelIndex(), row + 1, row + int(inner.size()));
	items.insert(items.begin() + row + 1, inner.begin(), inner.end());
	endInsertRows();
	view->UpdateRowWidgets(false);
}

// The group's own row belongs to the outer scene and stays. Everything between the first and last
// match is removed, which depends on the group's items being listed together.
void SourceTreeModel::HideGroupItems(vuk_sceneitem *group)
{
	vuk_scene *inner = vuk_sceneitem_group_get_scene(group);
	int first = -1;
	int last = -1;
	for (size_t i = 0; i < items.size(); i++) {
		if (vuk_sceneitem_get_scene(items[i]) != inner)
			continue;
		if (first == -1)
			first = int(i);
		last = int(i);
	}
	if (first == -1)
		return;
	beginRemoveRows(QModelIndex(), first, last);
	items.erase(items.begin() + first, items.begin() + last + 1);
	endRemoveRows();
}

// Refreshes the rows only when the presence of groups has changed. Callers that build the row
// widgets themselves pass false.
void SourceTreeModel::RecheckGroups(bool refresh)
{
	const bool found = std::any_of(items.begin(), items.end(),
				       [](const VUKSceneItem &item) { return vuk_sceneitem_is_group(item); });
	if (found == hasGroups)
		return;
	hasGroups = found;
	if (refresh)
		view->UpdateRowWidgets(true);
}

// Tries the plain name first, then numbers from 2 upwards until no source has the name. With the
// plain name and number 2 taken, the result carries number 3.
QString SourceTreeModel::NextGroupName() const
{
	QString name = LocaleString("Group");
	for (int n = 2;; n++) {
		VUKSourceAutoRelease existing = vuk_get_source_by_name(name.toUtf8().constData());
		if (!existing)
			return name;
		name = LocaleString("Basic.Main.Group").arg(n);
	}
}

void SourceTreeModel::AddGroup()
{
	VUKScene scene = view->CurrentScene();
	if (!scene)
		return;
	vuk_sceneitem *group = vuk_scene_add_group(scene, NextGroupName().toUtf8().constData());
	if (!group)
		return;
	// The core announces no empty group; should a list entry have taken it all the same, the group
	// keeps its one row.
	if (Get(0) != group) {
		beginInsertRows(QModelIndex(), 0, 0);
		items.insert(items.begin(), VUKSceneItem(group));
		endInsertRows();
		view->CreateRowWidget(index(0, 0), group);
	}
	RecheckGroups(true);
	// Queued, so the rename starts from the event loop after this call has returned.
	QMetaObject::invokeMethod(view, "Edit", Qt::QueuedConnection, Q_ARG(int, 0));
}

void SourceTreeModel::GroupSelectedItems(const QModelIndexList &indices)
{
	if (indices.isEmpty())
		return;
	VUKBasic *main = view->Main();
	VUKScene scene = view->CurrentScene();
	if (!main || !scene)
		return;
	const QString name = NextGroupName();
	// The indices come sorted by row from the view, so this is the topmost selected row, where the
	// rename is later asked for.
	const int firstRow = indices.first().row();

	std::vector<VUKSceneItem> held;
	std::vector<vuk_sceneitem *> grouped;
	// Walks from the last row to the first because the core orders items bottom first: selected
	// rows 1, 2 and 4 are handed over as 4, 2, 1. The held list keeps the items while the scene
	// and the rows change.
	for (qsizetype i = indices.size(); i > 0; i--) {
		held.emplace_back(Get(indices[i - 1].row()));
		grouped.push_back(held.back());
	}

	// Taken before the scene changes and kept in the view, because the undo step is recorded only
	// after the naming step. A failed insertion empties it again.
	view->pendingGroupRecord = CaptureSceneContent(scene);
	vuk_sceneitem *group = vuk_scene_insert_group(scene, name.toUtf8().constData(), grouped.data(), grouped.size());
	if (!group) {
		view->pendingGroupRecord = VUKDataAutoRelease();
		return;
	}
	// Stays off past the end of this method; NewGroupEdit turns it on again if the row cannot be
	// edited.
	main->undoStack.disable();

	for (vuk_sceneitem *item : grouped)
		vuk_sceneitem_select(item, false);
	hasGroups = true;
	view->UpdateRowWidgets(true);
	vuk_sceneitem_select(group, true);
	QMetaObject::invokeMethod(view, "NewGroupEdit", Qt::QueuedConnection, Q_ARG(int, firstRow));
}

void SourceTreeModel::UngroupSelectedGroups(const QModelIndexList &indices)
{
	if (indices.isEmpty())
		return;
	VUKBasic *main = view->Main();
	VUKScene scene = view->CurrentScene();
	if (!main || !scene)
		return;
	VUKDataAutoRelease before = CaptureSceneContent(scene);
	// Dissolving a group removes its row at once, so the items are taken first.
	std::vector<VUKSceneItem> selected;
	for (const QModelIndex &index : indices)
		selected.emplace_back(Get(index.row()));
	// The scene content is captured before the first group is dissolved and after the last, so
	// undo restores all the groups in one step.
	for (size_t i = selected.size(); i > 0; i--)
		vuk_sceneitem_group_ungroup(selected[i - 1]);
	SceneChanged();
	VUKDataAutoRelease after = CaptureSceneContent(scene);
	main->CreateSceneUndoRedoAction(LocaleString("Basic.Main.Ungroup"), before, after);
}
