// While multitrack video is on, the service chooses the stream's encoders and bitrates, so the
// Output page's widgets for them are locked; what only the recording uses stays free.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"

#include <array>
#include <initializer_list>

namespace {

// Null entries are skipped, so a caller may list a widget that does not exist at the moment, such
// as the stream encoder's view.
void SetEnabled(std::initializer_list<QWidget *> widgets, bool enabled)
{
	for (QWidget *widget : widgets)
		if (widget)
			widget->setEnabled(enabled);
}

} // namespace

// Sets the state in both directions: false enables the listed widgets again, so it can be called
// repeatedly with the current state.
void VUKBasicSettings::LockMultitrackOutputSettings(bool lock)
{
	const Ui::VUKBasicSettingsOutput &o = *outputUi;
	// When the recording quality is "Stream", the recording uses these same settings, so they stay
	// editable.
	const bool simpleLocked = lock && o.simpleOutRecQuality->currentData().toString() != "Stream";
	SetEnabled({o.simpleOutputVBitrateLabel, o.simpleOutputVBitrate, o.simpleOutputABitrateLabel,
		    o.simpleOutputABitrate, o.simpleOutStrEncoderLabel, o.simpleOutStrEncoder, o.simpleOutPresetLabel,
		    o.simpleOutPreset, o.simpleOutCustomLabel, o.simpleOutCustom, o.simpleOutStrAEncoderLabel,
		    o.simpleOutStrAEncoder},
		   !simpleLocked);

	const Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	// The video choice is recognised by its translated text, so the combo's entry must come from
	// the same locale key. The audio choice is recognised by its data, "none".
	const bool usesStreamVideo = a.advOutRecEncoder->currentText() ==
				     LocaleString("Basic.Settings.Output.Adv.Recording.UseStreamEncoder");
	const bool usesStreamAudio = a.advOutRecAEncoder->currentData().toString() == "none";
	const bool videoLocked = lock && !usesStreamVideo;
	SetEnabled({a.advOutEncLabel, a.advOutEncoder, a.advOutUseRescale, a.advOutRescale, a.advOutRescaleFilter,
		    streamEncoderView.get()},
		   !videoLocked);
	SetEnabled({a.advOutAEncLabel, a.advOutAEncoder}, !(lock && !usesStreamAudio));

	// The three arrays run in step: index n stands for track n + 1 in each.
	const std::array<std::array<QWidget *, 2>, 6> bitrates = {{
		{a.advOutTrack1BitrateLabel, a.advOutTrack1Bitrate},
		{a.advOutTrack2BitrateLabel, a.advOutTrack2Bitrate},
		{a.advOutTrack3BitrateLabel, a.advOutTrack3Bitrate},
		{a.advOutTrack4BitrateLabel, a.advOutTrack4Bitrate},
		{a.advOutTrack5BitrateLabel, a.advOutTrack5Bitrate},
		{a.advOutTrack6BitrateLabel, a.advOutTrack6Bitrate},
	}};
	const std::array<const QAbstractButton *, 6> recorded = {a.advOutRecTrack1, a.advOutRecTrack2,
								 a.advOutRecTrack3, a.advOutRecTrack4,
								 a.advOutRecTrack5, a.advOutRecTrack6};
	const std::array<const QAbstractButton *, 6> streamed = {a.advOutTrack1, a.advOutTrack2, a.advOutTrack3,
								 a.advOutTrack4, a.advOutTrack5, a.advOutTrack6};
	for (size_t n = 0; n < bitrates.size(); n++) {
		// Only a track that is streamed and not recorded is locked. If track 2 is both streamed
		// and recorded, its bitrate stays free, and so does that of an unused track.
		const bool locked = lock && !recorded[n]->isChecked() && streamed[n]->isChecked();
		SetEnabled({bitrates[n][0], bitrates[n][1]}, !locked);
	}
}
