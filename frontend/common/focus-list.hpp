// The list widget of the filters window: reports when it gains the focus, so the window knows which
// of its two lists the user works in, and refuses drags that would leave the order as it was.
#pragma once

#include <QListWidget>

class FocusList : public QListWidget {
	Q_OBJECT

      public:
	explicit FocusList(QWidget *parent = nullptr);

      signals:
	void GotFocus();

      protected:
	void focusInEvent(QFocusEvent *event) override;
	void dragMoveEvent(QDragMoveEvent *event) override;
};
