// A slider that jumps to the clicked place, reports the value under the pointer and can draw
// ticks (seek bar, font scale, mixer volumes).
#pragma once

#include "common/slider-ignore-scroll.hpp"

#include <QColor>

class AbsoluteSlider : public SliderIgnoreScroll {
	Q_OBJECT
	Q_PROPERTY(QColor tickColor READ getTickColor WRITE setTickColor DESIGNABLE true)

      public:
	explicit AbsoluteSlider(QWidget *parent = nullptr);

	QColor getTickColor() const { return tickColor; }
	void setTickColor(QColor c) { tickColor = std::move(c); }

	bool drawTicks = false;

      signals:
	void absoluteSliderHovered(int value);

      protected:
	void mouseMoveEvent(QMouseEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void mouseReleaseEvent(QMouseEvent *event) override;
	bool eventFilter(QObject *object, QEvent *event) override;
	void paintEvent(QPaintEvent *event) override;

	int posToRangeValue(QMouseEvent *event);

      private:
	bool dragging = false;
	QColor tickColor{91, 98, 115, 255};
};
