// Clearing list widgets with row widgets.
#include "common/clear-list-items.hpp"

#include <QListWidget>

void ClearListItems(QListWidget *list)
{
	list->setCurrentItem(nullptr, QItemSelectionModel::Clear);
	for (int row = 0; row < list->count(); row++)
		delete list->itemWidget(list->item(row));
	list->clear();
}
