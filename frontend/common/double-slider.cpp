// Integer positions i stand for minimum + i × step.
#include "common/double-slider.hpp"

#include <climits>
#include <cmath>

namespace {

// Positions beyond the integer range are clamped rather than left undefined.
int clamped_position(double position)
{
	// NaN fails both comparisons below, so without this test it would reach the cast, which is
	// undefined for it.
	if (std::isnan(position))
		return 0;
	if (position >= static_cast<double>(INT_MAX))
		return INT_MAX;
	if (position <= static_cast<double>(INT_MIN))
		return INT_MIN;
	return static_cast<int>(position);
}

} // namespace

DoubleSlider::DoubleSlider(QWidget *parent) : SliderIgnoreScroll(parent)
{
	connect(this, &DoubleSlider::valueChanged, this,
		[this](int val) { emit doubleValChanged((minVal / minStep + val) * minStep); });
}

void DoubleSlider::setDoubleRange(double newMin, double newMax, double newStep, double value)
{
	const bool usable = newStep > 0.0 && std::isfinite(newMin) && std::isfinite(newMax) && std::isfinite(newStep);
	// The fields are set before the bounds, since a changed bound can move the value and emit
	// doubleValChanged from them.
	minVal = usable ? newMin : 0.0;
	maxVal = usable ? newMax : 0.0;
	minStep = usable ? newStep : 1.0;
	setMinimum(0);
	// Truncating keeps the last position within the maximum: 0 to 1 by 0.3 gives positions 0 to 3,
	// ending at 0.9.
	setMaximum(usable ? clamped_position(std::trunc((maxVal - minVal) / minStep)) : 0);
	setDoubleVal(value);
}

void DoubleSlider::setDoubleVal(double val)
{
	setValue(clamped_position(std::round((val - minVal) / minStep)));
}
