// The Output page: its form, the choice between the simple and the advanced mode, and the load,
// save and check of the whole page in the order both modes rely on.
#include "settings/vuk-basic-settings.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "common/settings-host.hpp"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsStream.h"

#include "libvuk/util/c99defs.h"
#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"

namespace {

// Returns false for an empty list and stops at the first checked button.
bool AnyChecked(std::initializer_list<const QAbstractButton *> buttons)
{
	for (const QAbstractButton *button : buttons)
		if (button->isChecked())
			return true;
	return false;
}

} // namespace

void VUKBasicSettings::SetUpOutputPage()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	o.simpleOutputVBitrate->setSingleStep(50);
	o.simpleOutputVBitrate->setSuffix(" Kbps");
	// The lists are filled before any signal is connected, so adding the first items doesn't run
	// the handlers below.
	FillSimpleRecordingValues();

	using Self = VUKBasicSettings;
	// Directly connected slots run in the order of their connection, so the quality change is
	// handled before the lossless warning.
	connect(o.simpleOutRecQuality, &QComboBox::currentIndexChanged, this, &Self::SimpleRecordingQualityChanged);
	connect(o.simpleOutRecQuality, &QComboBox::currentIndexChanged, this,
		&Self::SimpleRecordingQualityLosslessWarning);
	connect(o.simpleOutRecFormat, &QComboBox::currentIndexChanged, this, &Self::SimpleRecordingEncoderChanged);
	// Connected ahead of the recording check on the same signal, so the preset list is already
	// rebuilt when that check runs.
	connect(o.simpleOutStrEncoder, &QComboBox::currentIndexChanged, this, &Self::SimpleStreamingEncoderChanged);
	connect(o.simpleOutStrEncoder, &QComboBox::currentIndexChanged, this, &Self::SimpleRecordingEncoderChanged);
	for (QComboBox *box : {o.simpleOutRecEncoder, o.simpleOutRecAEncoder, o.simpleOutputABitrate})
		connect(box, &QComboBox::currentIndexChanged, this, &Self::SimpleRecordingEncoderChanged);
	connect(o.simpleOutputVBitrate, &QSpinBox::valueChanged, this, &Self::SimpleRecordingEncoderChanged);
	connect(o.simpleOutAdvanced, &QAbstractButton::toggled, this, &Self::SimpleRecordingEncoderChanged);
	// The bitrate warnings hold only while the service's recommendations are followed.
	connect(streamUi->ignoreRecommended, &QAbstractButton::toggled, this, &Self::SimpleRecordingEncoderChanged);
	connect(o.simpleReplayBuf, &QGroupBox::toggled, this, &Self::SimpleReplayBufferChanged);
	connect(o.simpleOutputVBitrate, &QSpinBox::valueChanged, this, &Self::SimpleReplayBufferChanged);
	connect(o.simpleOutputABitrate, &QComboBox::currentIndexChanged, this, &Self::SimpleReplayBufferChanged);
	connect(o.simpleRBSecMax, &QSpinBox::valueChanged, this, &Self::SimpleReplayBufferChanged);
	connect(o.simpleOutStrAEncoder, &QComboBox::currentIndexChanged, this, &Self::SimpleStreamAudioEncoderChanged);

	// The notice belongs to multitrack video, which shows it only while it is switched on.
	o.multitrackVideoNoticeBox->hide();
	// A placeholder shows only while the box has no selection, which is how
	// LoadSimpleOutputSettings leaves it when a stored recording encoder or container isn't in the
	// list.
	o.simpleOutRecEncoder->setPlaceholderText(LocaleString("CodecCompat.CodecPlaceholder"));
	o.simpleOutRecAEncoder->setPlaceholderText(LocaleString("CodecCompat.CodecPlaceholder"));
	o.simpleOutRecFormat->setPlaceholderText(LocaleString("CodecCompat.ContainerPlaceholder"));
}

void VUKBasicSettings::LoadOutputSettings()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	// Handlers set off by filling the widgets look at this flag; CheckServiceCodecCompatibility,
	// for one, returns at once while it is set. It must stay set until both modes are loaded.
	loading = true;
	// The encoder lists have to exist before the stored encoders can be selected in them.
	RefillEncoderLists(false);
	const char *mode = config_get_string(main->Config(), "Output", "Mode");
	// The comparison ignores case, and a missing or unknown mode opens the simple one.
	o.outputMode->setCurrentIndex(mode && astrcmpi(mode, "Advanced") == 0 ? 1 : 0);
	LoadSimpleOutputSettings();
	LoadAdvOutputSettings();

	// What a running output uses cannot change under it.
	if (vuk_video_active()) {
		for (QWidget *widget : std::initializer_list<QWidget *>{
			     o.outputMode, o.outputModeLabel, o.simpleOutStrEncoderLabel, o.simpleOutStrEncoder,
			     o.simpleOutStrAEncoderLabel, o.simpleOutStrAEncoder, o.simpleRecordingGroupBox,
			     o.simpleReplayBuf, advancedUi->advNetworkGroupBox})
			widget->setEnabled(false);
	}
	loading = false;
}

// Both modes are saved whichever is selected, so the settings of the other one survive a switch.
// The outputs are reset last, once all the values have been written.
void VUKBasicSettings::SaveOutputSettings()
{
	config_set_string(main->Config(), "Output", "Mode",
			  outputUi->outputMode->currentIndex() == 1 ? "Advanced" : "Simple");
	SaveSimpleOutputSettings();
	SaveAdvOutputSettings();
	SaveVodTrackSettings();
	main->TryResetOutputs(this);
}

bool VUKBasicSettings::ValidateOutputSettings()
{
	// Only the selected mode is checked, so a gap in the hidden one doesn't block saving. Index 0
	// is the simple mode, as in LoadOutputSettings.
	if (outputUi->outputMode->currentIndex() != 0)
		return ValidateAdvOutputSettings();
	return ValidateSimpleOutputSettings();
}

// Reports one problem at a time, in the order codec, container, tracks, and returns true without a
// message when there is none.
bool VUKBasicSettings::ValidateSimpleOutputSettings()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	const char *title = nullptr;
	const char *text = nullptr;
	// An index below 0 means no selection, for instance after a load whose stored encoder was not
	// found.
	const bool codecMissing =
		o.simpleOutRecEncoder->currentIndex() < 0 || o.simpleOutStrEncoder->currentIndex() < 0 ||
		o.simpleOutRecAEncoder->currentIndex() < 0 || o.simpleOutStrAEncoder->currentIndex() < 0;
	// Having no track is accepted for "Stream" quality and for an flv container. "HQ" in any other
	// container with all six boxes clear is refused.
	const bool tracksMissing = !AnyChecked({o.simpleOutRecTrack1, o.simpleOutRecTrack2, o.simpleOutRecTrack3,
						o.simpleOutRecTrack4, o.simpleOutRecTrack5, o.simpleOutRecTrack6}) &&
				   o.simpleOutRecQuality->currentData().toString() != "Stream" &&
				   o.simpleOutRecFormat->currentData().toString() != "flv";
	if (codecMissing) {
		title = "CodecCompat.CodecMissingOnExit.Title";
		text = "CodecCompat.CodecMissingOnExit.Text";
	} else if (o.simpleOutRecFormat->currentIndex() < 0) {
		title = "CodecCompat.ContainerMissingOnExit.Title";
		text = "CodecCompat.ContainerMissingOnExit.Text";
	} else if (tracksMissing) {
		title = "OutputWarnings.NoTracksSelectedOnExit.Title";
		text = "OutputWarnings.NoTracksSelectedOnExit.Text";
	} else {
		return true;
	}
	// Both texts are set here, since the branch that leaves them null has already returned.
	VUKMessageBox::warning(this, LocaleString(title), LocaleString(text));
	return false;
}

void VUKBasicSettings::on_simpleOutputBrowse_clicked()
{
	const QString folder = GetDialogProvider().ShowFolderChooser(
		{this, LocaleString("Basic.Settings.Output.SelectDirectory"), outputUi->simpleOutputPath->text()});
	// An empty result keeps the path as it was.
	if (!folder.isEmpty())
		outputUi->simpleOutputPath->setText(folder);
}

// Locks the replay buffer switch of the selected mode where it can't be used, then lets the
// General page's replay options follow that switch.
void VUKBasicSettings::UpdateAutomaticReplayBufferCheckboxes()
{
	Ui::VUKBasicSettingsOutput &o = *outputUi;
	Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	bool on = false;
	if (o.outputMode->currentIndex() == 0) {
		on = o.simpleReplayBuf->isChecked();
		// The switch is locked while the replay buffer runs and for "Lossless" quality. Locking
		// doesn't uncheck it, so `on` can be true for a locked switch.
		o.simpleReplayBuf->setEnabled(!main->ReplayBufferActive() &&
					      o.simpleOutRecQuality->currentData().toString() != "Lossless");
	} else if (o.outputMode->currentIndex() == 1) {
		// The custom output records through FFmpeg, which has no replay buffer.
		const bool customOutput = a.advOutRecType->currentIndex() == 1;
		on = a.advReplayBuf->isChecked();
		a.advReplayBuf->setEnabled(!main->ReplayBufferActive() && !customOutput);
		a.advReplayBufCustomFFmpeg->setVisible(customOutput);
	}
	Ui::VUKBasicSettingsGeneral &g = *generalUi;
	g.replayWhileStreaming->setEnabled(on);
	// This option needs two switches on: the replay buffer itself and replayWhileStreaming.
	g.keepReplayStreamStops->setEnabled(on && g.replayWhileStreaming->isChecked());
}
