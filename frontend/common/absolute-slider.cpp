// The value under the pointer comes from the style's own mapping of a pixel to a value.
#include "common/absolute-slider.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

// Maps pointer positions to slider values and paints optional tick marks. Mouse presses and moves
// both go through posToRangeValue, which measures the groove and handle as the current style lays
// them out. The dragging flag links the handlers: a press sets it, moves change the value while it
// holds, and a release clears it. Hovering only reports a value and leaves the slider alone.
// Painting measures the same two rectangles and draws the ticks before the base class draws the
// slider.
struct SliderGeometry {
	QRect groove;
	QRect handle;
};

// The option must already be filled by initStyleOption, since the style derives both rectangles
// from it.
SliderGeometry slider_geometry(const QSlider *slider, QStyleOptionSlider &option)
{
	return {slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider),
		slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)};
}

} // namespace

AbsoluteSlider::AbsoluteSlider(QWidget *parent) : SliderIgnoreScroll(parent)
{
	// The slider filters its own events, so eventFilter sees key presses before the normal key
	// handling does.
	installEventFilter(this);
	// Without tracking, moves arrive only while a button is held, and hovering would report
	// nothing.
	setMouseTracking(true);
}

void AbsoluteSlider::mousePressEvent(QMouseEvent *event)
{
	// buttons() is the whole set held down, so a right press on its own starts no drag.
	dragging = event->buttons() & (Qt::LeftButton | Qt::MiddleButton);
	if (dragging) {
		setSliderDown(true);
		const int value = posToRangeValue(event);
		setValue(value);
		// Sent even when setValue changed nothing, so listeners hear of each press and drag step.
		emit sliderMoved(value);
	}
	event->accept();
}

void AbsoluteSlider::mouseReleaseEvent(QMouseEvent *event)
{
	dragging = false;
	setSliderDown(false);
	event->accept();
}

void AbsoluteSlider::mouseMoveEvent(QMouseEvent *event)
{
	const int value = posToRangeValue(event);
	emit absoluteSliderHovered(std::clamp(value, minimum(), maximum()));
	if (dragging) {
		setValue(value);
		emit sliderMoved(value);
	}
	// The base handler may ignore the event, so accept() has to come after it.
	QSlider::mouseMoveEvent(event);
	event->accept();
}

bool AbsoluteSlider::eventFilter(QObject *object, QEvent *event)
{
	if (event->type() == QEvent::KeyPress) {
		const int key = static_cast<QKeyEvent *>(event)->key();
		// Returning true swallows Up and Down before they can change the value; other keys pass
		// on.
		if (key == Qt::Key_Up || key == Qt::Key_Down)
			return true;
	}
	return QSlider::eventFilter(object, event);
}

int AbsoluteSlider::posToRangeValue(QMouseEvent *event)
{
	QStyleOptionSlider option;
	initStyleOption(&option);
	const SliderGeometry geometry = slider_geometry(this, option);
	const bool horizontal = orientation() == Qt::Horizontal;
	const int grooveStart = horizontal ? geometry.groove.left() : geometry.groove.top();
	const int grooveLength = horizontal ? geometry.groove.width() : geometry.groove.height();
	const int handleLength = horizontal ? geometry.handle.width() : geometry.handle.height();
	const QPointF point = event->position();
	const int coordinate = static_cast<int>(horizontal ? point.x() : point.y());
	const int halfHandle = handleLength / 2;
	// The handle's centre travels the groove less half a handle at each end. With a groove of 100
	// from 0, a handle of 10 and a range of 0 to 100, x = 50 gives 45 of 90, so 50; x of 5 or less
	// gives the minimum.
	return QStyle::sliderValueFromPosition(minimum(), maximum(), coordinate - grooveStart - halfHandle,
					       grooveLength - 2 * halfHandle, option.upsideDown);
}

void AbsoluteSlider::paintEvent(QPaintEvent *event)
{
	// No ticks for an empty range (the position would divide by zero) or a step that does not advance.
	if (!drawTicks || minimum() >= maximum() || singleStep() <= 0) {
		QSlider::paintEvent(event);
		return;
	}
	QStyleOptionSlider option;
	initStyleOption(&option);
	const SliderGeometry geometry = slider_geometry(this, option);
	const bool horizontal = orientation() == Qt::Horizontal;
	const QRect &groove = geometry.groove;
	const int available =
		horizontal ? groove.width() - geometry.handle.width() : groove.height() - geometry.handle.height();
	const int grooveStart = horizontal ? groove.left() : groove.top();
	const int handleLength = horizontal ? geometry.handle.width() : geometry.handle.height();
	const int thickness = horizontal ? groove.height() : groove.width();
	const int centre = horizontal ? (groove.top() + groove.bottom()) / 2 : (groove.left() + groove.right()) / 2;
	// Thickness 4 gives max(10, 12) = 12; thickness 10 gives max(25, 18) = 25.
	const int tickLength = std::max(thickness + static_cast<int>(1.5 * thickness), thickness + 8);
	const int crossStart = centre - tickLength / 2 + 1;

	QPainter painter(this);
	const double range = static_cast<double>(maximum()) - minimum();
	// Counting in double keeps the last step from overflowing when the maximum is near the int
	// limit.
	for (double v = minimum(); v <= maximum(); v += singleStep()) {
		const int position = static_cast<int>(std::floor((v - minimum()) / range * available) + grooveStart +
						      handleLength / 2);
		if (horizontal)
			painter.fillRect(position, crossStart, 1, tickLength, tickColor);
		else
			painter.fillRect(crossStart, position, tickLength, 1, tickColor);
	}
	// Ends before the base class opens its own painter on this widget, as two cannot be active at
	// once.
	painter.end();
	QSlider::paintEvent(event);
}
