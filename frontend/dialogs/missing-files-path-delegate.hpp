// The editor of the missing-files table's new-file column: a line edit, a browse button and a
// button that clears the reference.
#pragma once

#include "dialogs/path-item-delegate.hpp"

class MissingFilesPathItemDelegate : public PathItemDelegate {
	Q_OBJECT

      public:
	using PathItemDelegate::PathItemDelegate;

	QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
			      const QModelIndex &index) const override;
	void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

	// The actions of the editor's buttons, given the editor container.
	void browse(QWidget *editor);
	void clearPath(QWidget *editor);

      protected:
	void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
