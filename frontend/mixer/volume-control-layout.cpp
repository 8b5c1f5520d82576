// The strip's two layouts, vertical for side-by-side strips and horizontal for stacked ones, and
// its part of the focus chain.
#include "mixer/volume-control.hpp"

#include "mixer/volume-meter.hpp"
#include "mixer/volume-name.hpp"
#include "mixer/volume-slider.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Rebuilds a strip's layout from scratch for either orientation while keeping its controls alive.
// setLayoutVertical deletes the old layouts, moves slider and meter into a fresh frame, arranges
// the rest in boxes without margins or spacing, and then calls updateTabOrder. isVertical is set
// first because LastWidget and updateTabOrder read it, and the child widgets must exist before the
// first call.
QBoxLayout *strip_row(QBoxLayout::Direction direction)
{
	auto *row = new QBoxLayout(direction);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(0);
	return row;
}

} // namespace

void VolumeControl::setLayoutVertical(bool vertical)
{
	isVertical = vertical;
	// The widgets stay the strip's (and the old frame's) children when their layouts go.
	delete mainLayout;
	mainLayout = nullptr;
	// Looked up before the new frame exists, as both carry the same object name; on the first call
	// there is none and this is null.
	QFrame *oldFrame = findChild<QFrame *>("volMeterFrame", Qt::FindDirectChildrenOnly);
	if (oldFrame)
		delete oldFrame->layout();
	auto *meterFrame = new QFrame(this);
	meterFrame->setObjectName("volMeterFrame");
	QBoxLayout *meterBox = strip_row(vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
	meterFrame->setLayout(meterBox);
	meter->setVertical(vertical);
	slider->setLayoutDirection(Qt::LeftToRight);
	slider->showDbTicks = true;
	meterBox->addWidget(slider);
	meterBox->addWidget(meter);
	meter->setFocusProxy(slider);
	// By now addWidget has moved slider and meter into the new frame; deleted any sooner, the old
	// one would take both with it.
	delete oldFrame;

	QBoxLayout *layout = strip_row(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
	if (vertical) {
		setMaximumWidth(110);
		setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
		meter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
		slider->setOrientation(Qt::Vertical);
		nameButton->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
		categoryLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
		volumeLabel->setAlignment(Qt::AlignLeft);

		auto centred_row = [](std::initializer_list<QWidget *> widgets) {
			QBoxLayout *row = strip_row(QBoxLayout::LeftToRight);
			row->setAlignment(Qt::AlignCenter);
			for (QWidget *widget : widgets)
				row->addWidget(widget);
			return row;
		};
		layout->addLayout(centred_row({categoryLabel}), 0);
		layout->addLayout(centred_row({nameButton}), 0);
		QBoxLayout *volumeRow = centred_row({volumeLabel});
		volumeRow->addItem(new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Maximum));
		layout->addLayout(volumeRow, 0);
		QBoxLayout *meterRow = centred_row({meterFrame});
		// The only row with a stretch factor, so spare height goes to the meter.
		layout->addLayout(meterRow, 1);
		layout->addLayout(centred_row({muteButton, monitorButton}), 0);
	} else {
		// Lifts the cap of 110 that a vertical layout leaves behind.
		setMaximumWidth(QWIDGETSIZE_MAX);
		setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
		meter->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
		slider->setOrientation(Qt::Horizontal);
		nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
		categoryLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
		volumeLabel->setAlignment(Qt::AlignRight);

		QBoxLayout *textColumn = strip_row(QBoxLayout::TopToBottom);
		QBoxLayout *labels = strip_row(QBoxLayout::LeftToRight);
		labels->addWidget(categoryLabel);
		labels->addWidget(volumeLabel);
		textColumn->addLayout(labels);
		textColumn->addWidget(nameButton);
		layout->addLayout(textColumn, 3);

		QBoxLayout *controls = strip_row(QBoxLayout::LeftToRight);
		QBoxLayout *buttons = strip_row(QBoxLayout::TopToBottom);
		buttons->addWidget(muteButton);
		buttons->addWidget(monitorButton);
		controls->addLayout(buttons, 2);
		controls->addWidget(meterFrame, 2);
		// With factors 3 and 6 the text gets about a third of the width, 300 of 900 pixels, where
		// size hints and limits allow.
		layout->addLayout(controls, 6);
	}

	// A widget accepts a layout only while it has none, hence the delete of mainLayout at the top.
	setLayout(layout);
	mainLayout = layout;
	updateTabOrder();
	adjustSize();
}

QWidget *VolumeControl::FirstWidget() const
{
	return nameButton;
}

QWidget *VolumeControl::LastWidget() const
{
	return isVertical ? static_cast<QWidget *>(monitorButton) : static_cast<QWidget *>(slider);
}

void VolumeControl::updateTabOrder()
{
	QWidget *previous = nameButton->previousInFocusChain();
	QWidget *next = LastWidget()->nextInFocusChain();
	const QList<QWidget *> chain =
		isVertical ? QList<QWidget *>{previous, nameButton, slider, muteButton, monitorButton, next}
			   : QList<QWidget *>{previous, nameButton, muteButton, monitorButton, slider, next};
	// Six entries give five adjacent pairs, one call each.
	for (qsizetype i = 1; i < chain.size(); i++)
		setTabOrder(chain[i - 1], chain[i]);
}
