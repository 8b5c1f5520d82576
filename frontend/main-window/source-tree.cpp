// The sources list's model of scene items and the list view over it.
#include "main-window/source-tree.hpp"

// Keeps the items in a vector whose index is the row and announces changes to the views. The list
// is flat, so a valid parent has no rows. Lookups go through Get, which turns a bad row into null.
int SourceTreeModel::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : int(items.size());
}

QVariant SourceTreeModel::data(const QModelIndex &index, int role) const
{
	vuk_sceneitem *item = Get(index.row());
	if (!item || role != Qt::DisplayRole)
		return QVariant();
	return QString::fromUtf8(vuk_source_get_name(vuk_sceneitem_get_source(item)));
}

vuk_sceneitem *SourceTreeModel::Get(int row) const
{
	return row >= 0 && row < int(items.size()) ? items[size_t(row)].Get() : nullptr;
}

void SourceTreeModel::Add(vuk_sceneitem *item)
{
	// New items enter at row 0: adding A, then B shows B, A. The begin and end calls must enclose
	// the change.
	beginInsertRows(QModelIndex(), 0, 0);
	items.insert(items.begin(), VUKSceneItem(item));
	endInsertRows();
}

void SourceTreeModel::Clear()
{
	beginResetModel();
	items.clear();
	endResetModel();
}

void SourceTreeModel::SceneChanged()
{
	beginResetModel();
	endResetModel();
}

void SourceTreeModel::ReorderItems()
{
	emit layoutAboutToBeChanged();
	emit layoutChanged();
}

SourceTree::SourceTree(QWidget *parent) : QListView(parent), model(new SourceTreeModel(this))
{
	setModel(model);
}
