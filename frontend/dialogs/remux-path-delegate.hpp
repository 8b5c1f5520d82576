// The in-place editor of the remux table's source and target cells: a line edit with a browse
// button, and in the source column a clear button that removes the row.
#pragma once

#include <QString>
#include "dialogs/path-item-delegate.hpp"

class RemuxEntryPathItemDelegate : public PathItemDelegate {
	Q_OBJECT

      public:
	RemuxEntryPathItemDelegate(bool isTarget, const QString &defaultPath);

	QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
			      const QModelIndex &index) const override;
	void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
	void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

	// The actions of the editor's buttons, given the editor container.
	void browse(QWidget *editor);
	void clearPath(QWidget *editor);

      private:
	bool forTarget;
	QString startFolder;
};
