// The simple output mode's replay buffer box: its memory limit field and the estimate below it.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "settings/replay-buffer-estimate.hpp"
#include "ui_VUKBasicSettingsOutput.h"

#include "libvuk/util/platform.h"

#include <QStyle>

void VUKBasicSettings::SimpleReplayBufferChanged()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	// Only a recording of the stream has a known bitrate; the others need a memory limit instead.
	const bool streamQuality = o.simpleOutRecQuality->currentData().toString() == "Stream";
	o.simpleRBMegsMax->setVisible(!streamQuality);
	o.simpleRBMegsMaxLabel->setVisible(!streamQuality);

	const int64_t ceiling = ReplayBufferMemoryCeiling(os_get_sys_total_size());
	const int64_t estimate =
		ReplayBufferEstimate(o.simpleOutputVBitrate->value(), o.simpleOutputABitrate->currentText().toInt(),
				     o.simpleRBSecMax->value());
	QLabel *label = o.simpleRBEstimate;
	label->setObjectName(QString());
	if (!streamQuality) {
		label->setText(LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateUnknown"));
		o.simpleRBMegsMax->setMaximum(int(ceiling));
	} else {
		const ReplayBufferEstimateText described = DescribeReplayBufferEstimate(estimate, ceiling);
		label->setText(described.text);
		if (described.tooLarge)
			label->setProperty("class", "text-warning");
	}
	label->style()->polish(label);
	UpdateAutomaticReplayBufferCheckboxes();
}
