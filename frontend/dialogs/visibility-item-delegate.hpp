// The item delegate of a filter list: keeps the row widgets' text colour in step with the list's
// active state, restyling a row only when its state changed.
#pragma once

#include <QStyledItemDelegate>

class VisibilityItemDelegate : public QStyledItemDelegate {
	Q_OBJECT

      public:
	explicit VisibilityItemDelegate(QObject *parent = nullptr);

	void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

      protected:
	bool eventFilter(QObject *object, QEvent *event) override;
};
