// The strip's fader slider, with dB tick marks placed by the fader's curve, and what screen readers
// read of it.
#pragma once

#include "common/absolute-slider.hpp"
#include "libvuk/vuk-audio-controls.h"

#include <QAccessibleWidget>

class VolumeSlider : public AbsoluteSlider {
	Q_OBJECT

      public:
	VolumeSlider(vuk_fader_t *fader, QWidget *parent = nullptr);

	vuk_fader_t *fader;
	bool showDbTicks = false;

      protected:
	void paintEvent(QPaintEvent *event) override;
};

class VolumeAccessibleInterface : public QAccessibleWidget {
      public:
	explicit VolumeAccessibleInterface(QWidget *widget);

	QAccessible::Role role() const override;
	QString text(QAccessible::Text kind) const override;
};

// A fader level as the strip and screen readers show it: "-inf dB" below -96 dB.
QString VolumeDbText(float db);
