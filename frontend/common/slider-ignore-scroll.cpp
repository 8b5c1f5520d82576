// The wheel rule and the handle-only drag.
#include "common/slider-ignore-scroll.hpp"

#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QWheelEvent>

SliderIgnoreScroll::SliderIgnoreScroll(QWidget *parent) : QSlider(parent)
{
	// StrongFocus takes the focus by Tab or click but not by the wheel, so scrolling over the
	// slider cannot focus it and then change its value.
	setFocusPolicy(Qt::StrongFocus);
}

SliderIgnoreScroll::SliderIgnoreScroll(Qt::Orientation orientation, QWidget *parent) : QSlider(parent)
{
	setFocusPolicy(Qt::StrongFocus);
	setOrientation(orientation);
}

void SliderIgnoreScroll::wheelEvent(QWheelEvent *event)
{
	// An ignored wheel event passes on to the parent, so a surrounding scroll area can still
	// scroll.
	if (!hasFocus())
		event->ignore();
	else
		QSlider::wheelEvent(event);
}

void SliderIgnoreClick::mousePressEvent(QMouseEvent *event)
{
	QStyleOptionSlider option;
	initStyleOption(&option);
	const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
	if (handle.contains(event->position().toPoint())) {
		QSlider::mousePressEvent(event);
		dragging = true;
	} else {
		// Accepting the press keeps it from the parent. As dragging stays false, the moves that
		// follow are swallowed too.
		event->accept();
	}
}

void SliderIgnoreClick::mouseMoveEvent(QMouseEvent *event)
{
	if (dragging)
		QSlider::mouseMoveEvent(event);
	else
		event->accept();
}

void SliderIgnoreClick::mouseReleaseEvent(QMouseEvent *event)
{
	dragging = false;
	QSlider::mouseReleaseEvent(event);
}
