// The scene list: a list widget shown as a list or as a grid of equal tiles, reordered by dragging.
#pragma once

#include "libvuk/vuk-scene.h"

#include <QListWidget>

class SceneTree : public QListWidget {
	Q_OBJECT
	Q_PROPERTY(int gridItemWidth READ GetGridItemWidth WRITE SetGridItemWidth DESIGNABLE true)
	Q_PROPERTY(int gridItemHeight READ GetGridItemHeight WRITE SetGridItemHeight DESIGNABLE true)

      public:
	explicit SceneTree(QWidget *parent = nullptr);

	void SetGridMode(bool grid);
	bool IsGridMode() const { return gridMode; }

	int GetGridItemWidth() const { return maxWidth; }
	void SetGridItemWidth(int width) { maxWidth = width; }
	int GetGridItemHeight() const { return itemHeight; }
	void SetGridItemHeight(int height) { itemHeight = height; }

	// The tile slot a point of the viewport falls on in grid mode.
	int GridSlotAt(const QPoint &pos);

      signals:
	void scenesReordered();

      protected:
	bool eventFilter(QObject *obj, QEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	void dragMoveEvent(QDragMoveEvent *event) override;
	void dragLeaveEvent(QDragLeaveEvent *event) override;
	void dropEvent(QDropEvent *event) override;
	void rowsInserted(const QModelIndex &parent, int start, int end) override;
	void startDrag(Qt::DropActions supportedActions) override;

      private:
	struct GridMeasure {
		int available;
		int columns;
	};
	GridMeasure MeasureGrid();
	void RelayOut();
	void PlaceAtSlot(int row, int slot, int columns);

	bool gridMode = false;
	int maxWidth = 150;
	int itemHeight = 24;
};

// The slot an unselected row takes while a drag previews the move of the row at origin to target.
int SceneTreePreviewSlot(int row, int origin, int target);

// The scene an entry of the list holds as its user data, with a new reference; null for none.
vuk_scene *GetSceneFromListItem(QListWidgetItem *item);
