// The mixer frame: its two scroll areas on a stacked widget and the switch between them.
#include "mixer/audio-mixer.hpp"

#include "main-window/vuk-basic.hpp"

#include <QBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

bool vertical_setting()
{
	return config_get_bool(App()->GetUserConfig(), "BasicWindow", "VerticalVolumeControl");
}

QScrollArea *make_mixer_area(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal, QBoxLayout *layout,
			     Qt::Alignment alignment)
{
	auto *area = new QScrollArea();
	area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	area->setVerticalScrollBarPolicy(vertical);
	area->setHorizontalScrollBarPolicy(horizontal);
	area->setWidgetResizable(true);
	area->setContextMenuPolicy(Qt::CustomContextMenu);
	auto *widgets = new QWidget();
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->setAlignment(alignment);
	widgets->setLayout(layout);
	area->setWidget(widgets);
	return area;
}

} // namespace

AudioMixer::AudioMixer(QWidget *parent) : QFrame(parent), mixerVertical(vertical_setting())
{
	auto *mainLayout = new QVBoxLayout(this);
	mainLayout->setContentsMargins(0, 0, 0, 0);
	mainLayout->setSpacing(0);
	setFrameShape(QFrame::NoFrame);
	setLineWidth(0);

	stackedMixerArea = new QStackedWidget(this);
	hMixerScrollArea =
		make_mixer_area(Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff, new QVBoxLayout(), Qt::AlignTop);
	hMixerScrollArea->widget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	vMixerScrollArea =
		make_mixer_area(Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded, new QHBoxLayout(), Qt::AlignLeft);
	stackedMixerArea->addWidget(hMixerScrollArea);
	stackedMixerArea->addWidget(vMixerScrollArea);
	stackedMixerArea->setCurrentIndex(0);
	mainLayout->addWidget(stackedMixerArea);

	for (QScrollArea *area : {hMixerScrollArea, vMixerScrollArea})
		connect(area, &QWidget::customContextMenuRequested, this, &AudioMixer::mixerContextMenuRequested);
	if (VUKBasic *main = App()->GetMainWindow())
		connect(main, &VUKBasic::userSettingChanged, this, &AudioMixer::settingChanged);
}

void AudioMixer::settingChanged(const std::string &category, const std::string &name)
{
	if (category == "BasicWindow" && name == "VerticalVolumeControl")
		updateLayout();
}

void AudioMixer::updateLayout()
{
	setMixerLayoutVertical(vertical_setting());
}

void AudioMixer::setMixerLayoutVertical(bool vertical)
{
	mixerVertical = vertical;
	stackedMixerArea->setCurrentIndex(vertical ? 1 : 0);
}

// The options menu is built from the strips' states, which come with the strips.
void AudioMixer::mixerContextMenuRequested() {}
