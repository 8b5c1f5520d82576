// Spin boxes that update without echo, and that leave the wheel to the scroll area unless focused.
#pragma once

#include <QSpinBox>
#include <QWheelEvent>

class SilentUpdateSpinBox : public QSpinBox {
	Q_OBJECT

      public:
	explicit SilentUpdateSpinBox(QWidget *parent = nullptr) : QSpinBox(parent) {}

      public slots:
	void setValueSilently(int val)
	{
		const bool blocked = blockSignals(true);
		setValue(val);
		blockSignals(blocked);
	}
};

class SpinBoxIgnoreScroll : public QSpinBox {
	Q_OBJECT

      public:
	explicit SpinBoxIgnoreScroll(QWidget *parent = nullptr) : QSpinBox(parent) { setFocusPolicy(Qt::StrongFocus); }

      protected:
	void wheelEvent(QWheelEvent *event) override
	{
		if (!hasFocus())
			event->ignore();
		else
			QSpinBox::wheelEvent(event);
	}
};
