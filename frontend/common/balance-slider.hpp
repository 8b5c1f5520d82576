// A slider that reports double clicks (the balance column resets on them).
#pragma once

#include <QMouseEvent>
#include <QSlider>

class BalanceSlider : public QSlider {
	Q_OBJECT

      public:
	explicit BalanceSlider(QWidget *parent = nullptr) : QSlider(parent) {}

      signals:
	void doubleClicked();

      protected:
	void mouseDoubleClickEvent(QMouseEvent *event) override
	{
		emit doubleClicked();
		event->accept();
	}
};
