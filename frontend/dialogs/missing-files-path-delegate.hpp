// The editor of the missing-files table's new-file column: a line edit, a browse button and a
// button that clears the reference.
#pragma once

#include <QStyledItemDelegate>

class MissingFilesPathItemDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	using QStyledItemDelegate::QStyledItemDelegate;

	QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
			      const QModelIndex &index) const override;
	void setEditorData(QWidget *editor, const QModelIndex &index) const override;
	void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
	void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

	// The actions of the editor's buttons, given the editor container.
	void browse(QWidget *editor);
	void clearPath(QWidget *editor);

      protected:
	void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
