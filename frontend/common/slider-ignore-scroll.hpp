// Sliders that leave the wheel to the scroll area around them unless they have the focus, and
// one of them that moves only when its handle is grabbed.
#pragma once

#include <QSlider>

class SliderIgnoreScroll : public QSlider {
	Q_OBJECT

      public:
	explicit SliderIgnoreScroll(QWidget *parent = nullptr);
	SliderIgnoreScroll(Qt::Orientation orientation, QWidget *parent = nullptr);

      protected:
	void wheelEvent(QWheelEvent *event) override;
};

class SliderIgnoreClick : public SliderIgnoreScroll {
      public:
	SliderIgnoreClick(Qt::Orientation orientation, QWidget *parent = nullptr)
	    : SliderIgnoreScroll(orientation, parent)
	{
	}

      protected:
	void mousePressEvent(QMouseEvent *event) override;
	void mouseMoveEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;

      private:
	bool dragging = false;
};
