// The scene list's two display modes.
#include "main-window/scene-tree.hpp"

void SceneTree::SetGridMode(bool grid)
{
	gridMode = grid;
	setViewMode(grid ? QListView::IconMode : QListView::ListMode);
	setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
	setWrapping(grid);
	setResizeMode(grid ? QListView::Adjust : QListView::Fixed);
	setMovement(grid ? QListView::Snap : QListView::Free);
	setDragDropMode(QAbstractItemView::InternalMove);
}
