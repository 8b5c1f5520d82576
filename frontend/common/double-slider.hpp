// A slider carrying a double value over its integer positions (float properties).
#pragma once

#include "common/slider-ignore-scroll.hpp"

class DoubleSlider : public SliderIgnoreScroll {
	Q_OBJECT

      public:
	explicit DoubleSlider(QWidget *parent = nullptr);

	// A step of 0 or less, or a bound that is not finite, gives the range 0..0.
	void setDoubleRange(double newMin, double newMax, double newStep, double value);

      signals:
	void doubleValChanged(double val);

      public slots:
	void setDoubleVal(double val);

      private:
	double minVal = 0.0;
	double maxVal = 0.0;
	double minStep = 0.0;
};
