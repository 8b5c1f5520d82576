// The editor of the import dialog's path column: a line edit, a "..." button that chooses files and,
// on a row that has a path, an "X" button that removes the row.
#pragma once

#include "dialogs/path-item-delegate.hpp"

class QLineEdit;

class ImporterEntryPathItemDelegate : public PathItemDelegate {
	Q_OBJECT

      public:
	using PathItemDelegate::PathItemDelegate;

	QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
			      const QModelIndex &index) const override;
	void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

      private:
	void Browse(QWidget *editor, QLineEdit *text);
	void Clear(QWidget *editor);
};

// The file filter of the import dialog's file choosers.
QString ImporterFileFilter();
