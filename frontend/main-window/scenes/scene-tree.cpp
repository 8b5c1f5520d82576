// The scene list's two display modes, its tile arithmetic and the reorder by dragging.
#include "main-window/scenes/scene-tree.hpp"

#include "common/core-refs.hpp"

#include <QDropEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

// Lays out the scene list as plain rows or as equal tiles and lets the user reorder it by
// dragging. The layout work sits in resizeEvent; mode changes, inserted rows and drops run it
// again through RelayOut. Drag moves and drops both turn the pointer position into a slot with
// GridSlotAt, which relies on MeasureGrid for the column count, so the preview and the drop agree
// on the target.
SceneTree::SceneTree(QWidget *parent) : QListWidget(parent)
{
	installEventFilter(this);
	setDragDropMode(InternalMove);
	setMovement(Snap);
}

bool SceneTree::eventFilter(QObject *obj, QEvent *event)
{
	return QListWidget::eventFilter(obj, event);
}

void SceneTree::SetGridMode(bool grid)
{
	// A hook for the theme's style sheets.
	if (QWidget *frame = parentWidget())
		frame->setProperty("class", grid ? "list-grid" : "");
	// Set before RelayOut, because resizeEvent picks its branch by this flag.
	gridMode = grid;
	if (grid) {
		setResizeMode(Adjust);
		setViewMode(IconMode);
		setUniformItemSizes(true);
		setStyleSheet("*{padding: 0; margin: 0;}");
	} else {
		setViewMode(ListMode);
		setResizeMode(Fixed);
		setStyleSheet("");
		// The grid measure pins the scroll bar on or off; a list scrolls as it needs.
		setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
	}
	RelayOut();
}

SceneTree::GridMeasure SceneTree::MeasureGrid()
{
	// Measuring also sets the scroll bar policy: the bar is off, and takes no width, when the last
	// row ends above the widget's bottom edge, and on otherwise.
	int scrollWidth = verticalScrollBar()->sizeHint().width();
	const QRect lastRect = visualRect(model()->index(count() - 1, 0));
	if (lastRect.bottom() + 1 < height()) {
		setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		scrollWidth = 0;
	} else {
		setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
	}
	// A widget narrower than its scroll bar, or a theme's zero tile width, still lays out one column.
	const int available = std::max(1, contentsRect().width() - 1 - scrollWidth);
	// Rounding up makes maxWidth an upper bound for a tile: 500 available pixels with a maxWidth
	// of 150 give 4 columns of 125 pixels.
	const float columns = std::ceil(float(available) / float(std::max(1, maxWidth)));
	return {available, std::max(1, int(columns))};
}

int SceneTree::GridSlotAt(const QPoint &pos)
{
	const GridMeasure measure = MeasureGrid();
	// Once the list is scrolled, the first row's top is negative; its absolute value is the
	// scrolled distance to add to the pointer's y.
	const int firstY = std::abs(visualRect(model()->index(0, 0)).top());
	const int column = int(float(pos.x()) / float(measure.available) * float(measure.columns));
	const int line = (pos.y() + firstY) / std::max(1, itemHeight);
	return line * measure.columns + column;
}

void SceneTree::RelayOut()
{
	// Old and new size are equal: the event only serves to run the layout code again.
	QResizeEvent event(size(), size());
	resizeEvent(&event);
}

void SceneTree::resizeEvent(QResizeEvent *event)
{
	if (gridMode) {
		const GridMeasure measure = MeasureGrid();
		const QSize tile(measure.available / measure.columns, itemHeight);
		setGridSize(tile);
		for (int i = 0; i < count(); i++)
			item(i)->setSizeHint(tile);
	} else {
		// An invalid size turns the view's grid off, and the empty size hints let the delegate
		// size the rows again.
		setGridSize(QSize());
		for (int i = 0; i < count(); i++)
			item(i)->setData(Qt::SizeHintRole, QVariant());
	}
	QListWidget::resizeEvent(event);
}

void SceneTree::rowsInserted(const QModelIndex &parent, int start, int end)
{
	RelayOut();
	QListWidget::rowsInserted(parent, start, end);
}

void SceneTree::startDrag(Qt::DropActions supportedActions)
{
	QListView::startDrag(supportedActions);
}

void SceneTree::dropEvent(QDropEvent *event)
{
	if (event->source() != this) {
		QListWidget::dropEvent(event);
		return;
	}
	if (gridMode) {
		const QModelIndexList selected = selectedIndexes();
		// Without a selected row there is nothing to move.
		if (selected.isEmpty()) {
			event->ignore();
			return;
		}
		const int target = GridSlotAt(event->position().toPoint());
		// takeItem shortens the list and hands over ownership of the item, so the target counts
		// positions in the list without it.
		QListWidgetItem *moved = takeItem(selected.first().row());
		insertItem(target, moved);
		setCurrentItem(moved);
		resize(size());
	}
	QListWidget::dropEvent(event);
	RelayOut();
	// The signal goes out once this handler has returned. With the list as context object, the
	// timer does not call into a list destroyed meanwhile.
	QTimer::singleShot(100, this, [this] { emit scenesReordered(); });
}

int SceneTreePreviewSlot(int row, int origin, int target)
{
	// The rows between the target and the origin make room on the target's side, so the target slot
	// is free in both directions.
	if (target < origin)
		return row >= target && row < origin ? row + 1 : row;
	// Moving row 1 to slot 3 shifts rows 2 and 3 to slots 1 and 2; moving row 3 to slot 1 shifts
	// rows 1 and 2 to slots 2 and 3.
	return row > origin && row <= target ? row - 1 : row;
}

void SceneTree::PlaceAtSlot(int row, int slot, int columns)
{
	const QPoint position(slot % columns * gridSize().width(), slot / columns * gridSize().height());
	setPositionForIndex(position, model()->index(row, 0));
}

void SceneTree::dragMoveEvent(QDragMoveEvent *event)
{
	const QModelIndexList selected = selectedIndexes();
	if (gridMode && !selected.isEmpty()) {
		const int target = GridSlotAt(event->position().toPoint());
		const int origin = selected.first().row();
		const int columns = MeasureGrid().columns;
		for (int i = 0; i < count(); i++) {
			if (item(i)->isSelected())
				continue;
			PlaceAtSlot(i, SceneTreePreviewSlot(i, origin, target), columns);
		}
	}
	QListWidget::dragMoveEvent(event);
}

void SceneTree::dragLeaveEvent(QDragLeaveEvent *event)
{
	if (gridMode) {
		const int columns = MeasureGrid().columns;
		for (int i = 0; i < count(); i++) {
			if (item(i)->isSelected())
				continue;
			// Each row goes back to the slot of its own number, which undoes the preview of
			// dragMoveEvent.
			PlaceAtSlot(i, i, columns);
		}
	}
	QListWidget::dragLeaveEvent(event);
}

vuk_scene *GetSceneFromListItem(QListWidgetItem *item)
{
	// The item must not be null. The caller has to release the reference it gets.
	return vuk_scene_get_ref(item->data(Qt::UserRole).value<VUKScene>());
}
