// The scene list's two display modes and the scenes its entries hold.
#include "main-window/scene-tree.hpp"

#include "main-window/core-refs.hpp"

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

vuk_scene *GetSceneFromListItem(QListWidgetItem *item)
{
	return vuk_scene_get_ref(item->data(Qt::UserRole).value<VUKScene>());
}
