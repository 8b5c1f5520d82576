// Reordering the sources list by dragging its rows: where they land, into or out of groups, the one
// atomic reorder of the scene and its one undo action.
#include "main-window/scenes/source-tree.hpp"

#include "common/locale-string.hpp"
#include "main-window/scenes/scene-content-record.hpp"
#include "main-window/vuk-basic.hpp"

#include <QDropEvent>
#include <QPersistentModelIndex>

#include <algorithm>

namespace {

// Carries out a drag inside the sources list. DropSelectedRows works out the landing row and
// group, records the scene, moves the rows in the model and then has the core take over the new
// order in one atomic update. ApplyDropOrder reads that order back from the already moved rows,
// with this struct carrying the rows and the drop's facts through the callback's data pointer. A
// second record after the update completes the undo action. The model must therefore be rearranged
// before the core update, and the first record taken before either.
struct DropOrderBuild {
	const std::vector<VUKSceneItem> *rows;
	// Null puts the dropped items at the top level of the scene.
	vuk_sceneitem *dropGroup;
	bool selectionHasGroups;
	// Inclusive range of the dropped rows after the move; last is -1 when nothing was moved, so no
	// row matches.
	int first;
	int last;
};

using OrderList = std::vector<vuk_item_order_entry>;

// A collapsed group's items have no rows: they go below everything listed so far, in their order.
void FlushGroup(OrderList &order, vuk_sceneitem *group)
{
	if (IsGroupCollapsed(group)) {
		struct Collect {
			OrderList *order;
			vuk_sceneitem *group;
			size_t position;
		} collect = {&order, group, 0};
		vuk_sceneitem_group_enum_items(
			group,
			[](vuk_scene *, vuk_sceneitem *item, void *data) {
				auto *c = static_cast<Collect *>(data);
				// The rising position keeps the order of the walk; inserting at the front each
				// time would reverse it.
				c->order->insert(c->order->begin() + long(c->position++), {c->group, item});
				return true;
			},
			&collect);
	}
	order.insert(order.begin(), {nullptr, group});
}

// The order list runs bottom first, the rows top first: every pair goes in at the front.
void ApplyDropOrder(void *data, vuk_scene *scene)
{
	const auto *build = static_cast<const DropOrderBuild *>(data);
	OrderList order;
	vuk_sceneitem *currentGroup = nullptr;
	// Rows A, G, m1, m2, B, with m1 and m2 in the expanded group G, become B, G, m2, m1, A: a
	// group's entry is put in once its last member has been passed.
	for (int i = 0; i < int(build->rows->size()); i++) {
		vuk_sceneitem *item = (*build->rows)[size_t(i)];
		if (vuk_sceneitem_is_group(item)) {
			if (currentGroup)
				FlushGroup(order, currentGroup);
			currentGroup = item;
			continue;
		}
		// Only the dropped rows take the new group. If groups were dragged, each item keeps the
		// group it has.
		const bool dropped = !build->selectionHasGroups && i >= build->first && i <= build->last;
		vuk_sceneitem *group = dropped ? build->dropGroup : vuk_sceneitem_get_group(scene, item);
		if (currentGroup && currentGroup != group)
			FlushGroup(order, currentGroup);
		currentGroup = group;
		order.insert(order.begin(), {group, item});
	}
	if (currentGroup)
		FlushGroup(order, currentGroup);
	vuk_scene_reorder_items2(scene, order.data(), order.size());
}

} // namespace

void SourceTree::dropEvent(QDropEvent *event)
{
	if (event->source() == this &&
	    DropSelectedRows(indexAt(event->position().toPoint()).row(), dropIndicatorPosition())) {
		// Accepted with the copy action, the list view moves no rows itself and the drag removes none.
		event->setDropAction(Qt::CopyAction);
		event->accept();
	}
	QListView::dropEvent(event);
}

bool SourceTree::DropSelectedRows(int row, DropIndicatorPosition indicator)
{
	VUKBasic *main = Main();
	VUKScene scene = CurrentScene();
	std::vector<VUKSceneItem> &rows = model->items;
	if (!scene)
		return false;

	// An invalid index means the drop hit the space below the rows: it counts as below the last
	// row and outside any group.
	const bool emptyAreaDrop = row == -1;
	if (emptyAreaDrop) {
		if (rows.empty())
			return false;
		row = int(rows.size()) - 1;
		indicator = BelowItem;
	}
	if (row < 0 || row >= int(rows.size()))
		return false;

	vuk_sceneitem *dropItem = rows[size_t(row)];
	const bool dropOnGroupRow = vuk_sceneitem_is_group(dropItem);
	vuk_sceneitem *dropGroup = dropOnGroupRow ? dropItem : vuk_sceneitem_get_group(scene, dropItem);
	// Above a group's row is outside that group; on it or below it is inside.
	if ((indicator == AboveItem && dropOnGroupRow) || emptyAreaDrop)
		dropGroup = nullptr;
	bool collapsedDrop = dropGroup && IsGroupCollapsed(dropGroup);

	// From here on, row is an insertion point from 0 to the row count: a drop below row 2 gives 3.
	if (indicator == OnItem || indicator == BelowItem || indicator == OnViewport)
		row++;
	if (row < 0 || row > int(rows.size()))
		return false;

	QModelIndexList indices = selectionModel()->selectedIndexes();
	const bool selectionHasGroups = std::any_of(indices.begin(), indices.end(), [&](const QModelIndex &index) {
		return vuk_sceneitem_is_group(rows[size_t(index.row())]);
	});
	// Dragged groups may land just after a group's last row, where the row below is no longer a
	// member; the drop then counts as top level. Between two members it is refused below.
	vuk_sceneitem *itemBelow = row == int(rows.size()) ? nullptr : rows[size_t(row)].Get();
	if (selectionHasGroups && !(itemBelow && vuk_sceneitem_get_group(scene, itemBelow) == dropGroup)) {
		dropGroup = nullptr;
		collapsedDrop = false;
	}
	// A group cannot be put inside a group.
	if (dropGroup && selectionHasGroups)
		return false;

	// The groups that lose or gain items are saved along with the scene, and the same list serves
	// both records so that they cover the same sources.
	std::vector<vuk_source *> containers;
	for (const QModelIndex &index : indices) {
		vuk_scene *holder = vuk_sceneitem_get_scene(rows[size_t(index.row())]);
		if (holder != scene.Get())
			containers.push_back(vuk_scene_get_source(holder));
	}
	if (dropGroup)
		containers.push_back(vuk_sceneitem_get_source(dropGroup));
	VUKDataAutoRelease before = CaptureSceneContent(scene, containers);

	// A dragged group takes its item rows along.
	if (selectionHasGroups) {
		// Selected member rows go out first, so that adding every member of the selected groups
		// below lists none twice. Both loops run backwards because they change the list they walk.
		for (qsizetype i = indices.size(); i > 0; i--)
			if (vuk_sceneitem_get_scene(rows[size_t(indices[i - 1].row())]) != scene.Get())
				indices.removeAt(i - 1);
		for (qsizetype i = indices.size(); i > 0; i--) {
			vuk_sceneitem *group = rows[size_t(indices[i - 1].row())];
			if (!vuk_sceneitem_is_group(group))
				continue;
			for (int j = int(rows.size()) - 1; j >= 0; j--)
				if (vuk_sceneitem_get_group(scene, rows[size_t(j)]) == group)
					indices.insert(i, model->index(j));
		}
	}

	// Persistent indexes follow the model's begin and end move calls, so row() stays right while
	// earlier rows are being moved.
	std::vector<QPersistentModelIndex> moving(indices.begin(), indices.end());
	const auto byRow = [](const QPersistentModelIndex &a, const QPersistentModelIndex &b) {
		return a.row() < b.row();
	};
	std::sort(moving.begin(), moving.end(), byRow);

	int to = row;
	for (const QPersistentModelIndex &index : moving) {
		const int from = index.row();
		// Taking the row out shifts the ones after it: from 1 to insertion point 4 ends at 3,
		// while from 4 to 1 ends at 1. A row already in place is skipped, as beginMoveRows refuses
		// such a move.
		const int position = to > from ? to - 1 : to;
		if (position != from) {
			model->beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
			VUKSceneItem item = std::move(rows[size_t(from)]);
			rows.erase(rows.begin() + from);
			rows.insert(rows.begin() + position, std::move(item));
			model->endMoveRows();
		}
		// The next row goes directly under this one, which makes the dropped rows one unbroken
		// block.
		to = index.row() + 1;
	}

	std::sort(moving.begin(), moving.end(), byRow);
	const int first = moving.empty() ? 0 : moving.front().row();
	const int last = moving.empty() ? -1 : moving.back().row();

	DropOrderBuild build = {&rows, dropGroup, selectionHasGroups, first, last};
	ignoreReorder = true;
	vuk_scene_atomic_update(scene, ApplyDropOrder, &build);
	ignoreReorder = false;

	VUKDataAutoRelease after = CaptureSceneContent(scene, containers);
	main->CreateSceneUndoRedoAction(
		LocaleString("Undo.ReorderSources")
			.arg(QString::fromUtf8(vuk_source_get_name(vuk_scene_get_source(scene)))),
		before, after);

	// Items of a collapsed group have no rows, so the rows just dropped into one leave the model,
	// but only after the core update has read them.
	if (collapsedDrop && last >= first) {
		model->beginRemoveRows(QModelIndex(), first, last);
		rows.erase(rows.begin() + first, rows.begin() + last + 1);
		model->endRemoveRows();
	}
	UpdateRowWidgets(true);
	return true;
}
