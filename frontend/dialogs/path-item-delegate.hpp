// What the path columns' delegates share: the editor shows the cell's text and no chosen paths,
// a typed path commits when editing finishes, and a cell draws as an item view's cell.
#pragma once

#include <QStyledItemDelegate>

class PathItemDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	using QStyledItemDelegate::QStyledItemDelegate;

	void setEditorData(QWidget *editor, const QModelIndex &index) const override;
	void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

      protected slots:
	// Connected to the line edit's editingFinished.
	void updateText();
};
