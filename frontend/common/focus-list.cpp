// The filters window's list widget: focus notice and refusal of drops that change nothing.
#include "common/focus-list.hpp"

#include <QDragMoveEvent>

FocusList::FocusList(QWidget *parent) : QListWidget(parent) {}

void FocusList::focusInEvent(QFocusEvent *event)
{
	QListWidget::focusInEvent(event);
	emit GotFocus();
}

void FocusList::dragMoveEvent(QDragMoveEvent *event)
{
	const QPoint position = event->position().toPoint();
	const int row = indexAt(position).row();
	const int current = currentRow();
	// A drop just below the dragged row, or below all rows while dragging the last one, keeps the order.
	const bool sameOrder = row == current + 1 || (current == count() - 1 && row == -1);
	if (sameOrder) {
		event->ignore();
		return;
	}
	QListWidget::dragMoveEvent(event);
}
