// The fader's dB ticks and its accessible value.
#include "mixer/volume-slider.hpp"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

// Levels are written as decibel text, and the fader's own curve places the tick marks. The slider
// paints its ticks first and then lets its base class draw over them. The accessible interface
// reads the level from the same fader the slider holds.
QString VolumeDbText(float db)
{
	if (db < -96.0f)
		return QStringLiteral("-inf dB");
	return QString::number(db, 'f', 1) + QStringLiteral(" dB");
}

// Only the pointer is kept and nothing here releases it, so the fader must outlive the slider's
// use of it.
VolumeSlider::VolumeSlider(vuk_fader_t *fader, QWidget *parent) : AbsoluteSlider(parent), fader(fader) {}

void VolumeSlider::paintEvent(QPaintEvent *event)
{
	if (showDbTicks) {
		QStyleOptionSlider option;
		initStyleOption(&option);
		const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
		const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
		float (*db_to_def)(float) = vuk_fader_db_to_def(fader);
		QPainter painter(this);
		const QColor tick(91, 98, 115, 255);
		if (orientation() == Qt::Horizontal) {
			// The handle's centre travels the groove less one handle width. With a groove of 220
			// from 0 and a handle of 20, a deflection of 0.5 puts the tick at 100 + 0 + 10 = 110,
			// under the handle's centre.
			const int track = groove.width() - handle.width();
			const int h = groove.height();
			// Ticks stick out past the groove by at least 8 pixels: a height of 4 gives 12, a
			// height of 10 gives 25.
			const int length = std::max(h + static_cast<int>(1.5 * h), h + 8);
			const int y = static_cast<int>(groove.center().y() - length * 0.5 + 1.0);
			for (int db = -10; db >= -90; db -= 10) {
				const int x = static_cast<int>(track * db_to_def(static_cast<float>(db)) +
							       groove.left() + handle.width() / 2);
				painter.fillRect(x, y, 1, length, tick);
			}
		} else {
			const int track = groove.height() - handle.height();
			const int w = groove.width();
			const int length = std::max(w + static_cast<int>(1.5 * w), w + 8);
			const int x = static_cast<int>(groove.center().x() - length * 0.5 + 1.0);
			for (int db = -10; db >= -90; db -= 10) {
				// Louder levels lie higher while y grows downwards, so the travel is subtracted
				// from the groove's bottom edge.
				const int y = static_cast<int>(groove.bottom() + 1 -
							       track * db_to_def(static_cast<float>(db)) -
							       handle.height() / 2);
				painter.fillRect(x, y, length, 1, tick);
			}
		}
	}
	// The painter above has already ended with its block, which matters because a widget takes one
	// active painter at a time.
	AbsoluteSlider::paintEvent(event);
}

VolumeAccessibleInterface::VolumeAccessibleInterface(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Client)
{
}

QAccessible::Role VolumeAccessibleInterface::role() const
{
	return QAccessible::Slider;
}

QString VolumeAccessibleInterface::text(QAccessible::Text kind) const
{
	// The cast is unchecked, so this interface may only be created for a VolumeSlider.
	auto *slider = static_cast<VolumeSlider *>(widget());
	if (kind == QAccessible::Value && slider->isVisible())
		return VolumeDbText(vuk_fader_get_db(slider->fader));
	return QAccessibleWidget::text(kind);
}
