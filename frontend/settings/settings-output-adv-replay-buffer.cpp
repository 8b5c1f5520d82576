// The advanced mode's replay buffer tab: an estimate of its memory when the recording encoder's
// bitrate is known, else a memory limit to fill in.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "common/settings-host.hpp"
#include "settings/replay-buffer-estimate.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"

#include "libvuk/util/config-file.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"

#include <QStyle>

#include <array>

namespace {

// The match ignores case, so "cbr" counts as known, while "CRF", "CQP" or an empty string gives
// false. AdvReplayBufferChanged shows a memory limit field instead of an estimate in that case.
bool KnownBitrateControl(const QString &rateControl)
{
	for (const char *known : {"CBR", "VBR", "ABR"})
		if (rateControl.compare(known, Qt::CaseInsensitive) == 0)
			return true;
	return false;
}

} // namespace

// Picks the settings that the recording will encode with: the stream encoder's when the recording
// reuses it, else the recording encoder's own. The result is null when no encoder is chosen or its
// defaults can't be had, so callers must test it.
VUKDataAutoRelease VUKBasicSettings::ReplayBufferEncoderSettings() const
{
	const Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// The reuse entry is recognised by its displayed text, so the list must be filled from this
	// same locale key.
	const bool usesStream = a.advOutRecEncoder->currentText() ==
				LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder");
	const VUKPropertiesView *view = usesStream ? streamEncoderView.get() : recordEncoderView.get();
	if (view) {
		// The returned holder gives up one reference when it is destroyed. Adding one first leaves
		// the view's own reference in place.
		vuk_data_addref(view->Settings());
		return VUKDataAutoRelease(view->Settings());
	}
	// Before its view exists, the encoder's defaults with the profile's saved settings over them.
	const QString id = (usesStream ? a.advOutEncoder : a.advOutRecEncoder)->currentData().toString();
	if (id.isEmpty())
		return VUKDataAutoRelease(nullptr);
	VUKDataAutoRelease settings = vuk_encoder_defaults(id.toUtf8().constData());
	if (!settings)
		return settings;
	const std::string path = ProfileFilePath(usesStream ? "streamEncoder.json" : "recordEncoder.json");
	VUKDataAutoRelease saved = vuk_data_create_from_json_file_safe(path.c_str(), "bak");
	vuk_data_apply(settings, saved);
	return settings;
}

// Recomputes the whole tab from the widgets, so any input may call it in any order. Without
// encoder settings it returns early and leaves the label, fields and enabled states as they were.
void VUKBasicSettings::AdvReplayBufferChanged()
{
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	VUKDataAutoRelease settings = ReplayBufferEncoderSettings();
	if (!settings)
		return;
	const int64_t video = vuk_data_get_int(settings, "bitrate");
	const QString rateControl = QString::fromUtf8(vuk_data_get_string(settings, "rate_control"));
	const bool losslessOrCustom = rateControl == "lossless" || a.advOutRecType->currentIndex() == 1;

	const std::array<const QAbstractButton *, 6> recorded = {a.advOutRecTrack1, a.advOutRecTrack2,
								 a.advOutRecTrack3, a.advOutRecTrack4,
								 a.advOutRecTrack5, a.advOutRecTrack6};
	const std::array<const QComboBox *, 6> bitrates = {a.advOutTrack1Bitrate, a.advOutTrack2Bitrate,
							   a.advOutTrack3Bitrate, a.advOutTrack4Bitrate,
							   a.advOutTrack5Bitrate, a.advOutTrack6Bitrate};
	// Only recorded tracks count: with tracks 1 and 3 checked at 160 and 128 the sum is 288. Text
	// that is not a number adds 0.
	int64_t audio = 0;
	for (size_t n = 0; n < recorded.size(); n++)
		if (recorded[n]->isChecked())
			audio += bitrates[n]->currentText().toInt();

	const int64_t ceiling = ReplayBufferMemoryCeiling(os_get_sys_total_size());
	const int64_t estimate = ReplayBufferEstimate(video, audio, a.advRBSecMax->value());
	const bool computable = video != 0 && KnownBitrateControl(rateControl);

	QLabel *label = a.advRBEstimate;
	label->setObjectName(QString());
	a.advRBMegsMax->setVisible(!computable);
	a.advRBMegsMaxLabel->setVisible(!computable);
	if (computable) {
		const ReplayBufferEstimateText described = DescribeReplayBufferEstimate(estimate, ceiling);
		label->setText(described.text);
		if (described.tooLarge)
			label->setProperty("class", "text-warning");
	} else {
		// Lowering the maximum also lowers a value already above it, so the field can't ask for
		// more than the ceiling.
		a.advRBMegsMax->setMaximum(int(ceiling));
		label->setText(LocaleString("Basic.Settings.Output.ReplayBuffer.EstimateUnknown"));
	}
	// The checkbox keeps its state while disabled, so the frame has to test both conditions.
	a.advReplayBufferFrame->setEnabled(!losslessOrCustom && a.advReplayBuf->isChecked());
	label->style()->polish(label);
	a.advReplayBuf->setEnabled(!losslessOrCustom);
	UpdateAutomaticReplayBufferCheckboxes();
}

// The sum of video and audio bitrate in the mode now chosen on the form, for example 6000 + 160 =
// 6160. No value, as opposed to 0, means that the advanced mode has no stream encoder view yet.
std::optional<int> VUKBasicSettings::CurrentStreamBitrate()
{
	if (outputUi->outputMode->currentIndex() == 0) {
		const Ui::VUKBasicSettingsOutput &o = *outputUi;
		return o.simpleOutputVBitrate->value() + o.simpleOutputABitrate->currentText().toInt();
	}
	if (!streamEncoderView)
		return std::nullopt;
	const Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const std::array<const QComboBox *, 6> bitrates = {a.advOutTrack1Bitrate, a.advOutTrack2Bitrate,
							   a.advOutTrack3Bitrate, a.advOutTrack4Bitrate,
							   a.advOutTrack5Bitrate, a.advOutTrack6Bitrate};
	const uint64_t track = config_get_uint(main->Config(), "AdvOut", "TrackIndex");
	// Tracks count from 1, so track 6 reads bitrates[5]. The range test comes first because an
	// unset 0 would wrap around in track - 1; such a track adds no audio.
	const int audio = track >= 1 && track <= 6 ? bitrates[track - 1]->currentText().toInt() : 0;
	return int(vuk_data_get_int(streamEncoderView->Settings(), "bitrate")) + audio;
}
