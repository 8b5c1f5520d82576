// The Audio page: sample rate and speaker layout, the meters, low-latency buffering, the six
// global audio devices and every audio source's push-to-mute and push-to-talk.
#include "settings/vuk-basic-settings.hpp"

#include "app/vuk-app.hpp"
#include "common/check-boxes.hpp"
#include "common/locale-string.hpp"
#include "common/spin-boxes.hpp"
#include "common/text-widgets.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-source-label.hpp"
#include "common/settings-host.hpp"
#include "settings/audio-bitrate-lists.hpp"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsOutput.h"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk.h"

#include <QFormLayout>
#include <QStyle>

#include <climits>
#include <cstring>

namespace {

// These source types are used both to list devices in LoadListValues and to reset the channels on
// save.
const char *const InputCapture = "wasapi_input_capture";
const char *const OutputCapture = "wasapi_output_capture";

// The speaker layouts by `channelSetup` index.
const char *const ChannelSetups[] = {"Mono", "Stereo", "2.1", "4.0", "4.1", "5.1", "7.1"};
constexpr int StereoIndex = 1;

// The result is also the combo box index, so the table and the box's entries must keep the same
// order. "5.1" gives 5; a null or unknown layout gives 1, Stereo.
int ChannelSetupIndex(const char *layout)
{
	for (int index = 0; index < int(std::size(ChannelSetups)); index++)
		if (layout && strcmp(layout, ChannelSetups[index]) == 0)
			return index;
	return StereoIndex;
}

// The meters' decay rates by `meterDecayRate` index: fast, medium, slow.
constexpr double DecayRates[] = {23.53, 11.76, 8.57};

// The comparison is exact, which works for values written from the same table. Any other rate, say
// 10.0, counts as fast, index 0.
int DecayRateIndex(double rate)
{
	if (rate == DecayRates[1])
		return 1;
	if (rate == DecayRates[2])
		return 2;
	return 0;
}

// Joins the translated texts with a blank line between them, as the message boxes and the warning
// label show them.
QString JoinedTexts(std::initializer_list<const char *> keys)
{
	QStringList texts;
	for (const char *key : keys)
		texts << LocaleString(key);
	return texts.join("\n\n");
}

// A source's push-to-mute or push-to-talk switch changed on a core thread: its check box follows
// on its own thread, without marking the page.
void PostSwitchChange(void *checkBox, calldata_t *params)
{
	// An automatic connection calls directly on the widget's own thread and queues otherwise. The
	// flag is read out of params here, so a queued call carries its own copy. The method is looked
	// up by name at run time, so renaming it would not fail to compile.
	QMetaObject::invokeMethod(static_cast<QObject *>(checkBox), "setCheckedSilently", Qt::AutoConnection,
				  Q_ARG(bool, calldata_bool(params, "enabled")));
}

void PostDelayChange(void *spinBox, calldata_t *params)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(spinBox), "setValueSilently", Qt::AutoConnection,
				  Q_ARG(int, int(calldata_int(params, "delay"))));
}

} // namespace

// Lists the devices of a source type and selects the one used by the source on the given output
// channel. SaveAudioSettings later passes the selected data back to that channel.
void VUKBasicSettings::LoadListValues(QComboBox *widget, const char *sourceType, int channel)
{
	// A reload after a discarded change must not list the devices twice.
	widget->clear();
	vuk_properties *props = vuk_get_source_properties(sourceType);
	// The cleared box then has no current index, which ResetAudioDeviceChannel takes as nothing
	// chosen.
	if (!props)
		return;
	// Added first, so it is what the box shows when the channel has no source and the function
	// returns early below.
	widget->addItem(LocaleString("Basic.Settings.Audio.Disabled"), "disabled");
	if (vuk_property *devices = vuk_properties_get(props, "device_id")) {
		const size_t count = vuk_property_list_item_count(devices);
		for (size_t i = 0; i < count; i++)
			widget->addItem(QString::fromUtf8(vuk_property_list_item_name(devices, i)),
					QString::fromUtf8(vuk_property_list_item_string(devices, i)));
	}
	vuk_properties_destroy(props);

	VUKSourceAutoRelease source = vuk_get_output_source(uint32_t(channel));
	if (!source)
		return;
	VUKDataAutoRelease settings = vuk_source_get_settings(source);
	const QString deviceId = QString::fromUtf8(vuk_data_get_string(settings, "device_id"));
	const int index = widget->findData(deviceId);
	if (index >= 0) {
		widget->setCurrentIndex(index);
		return;
	}
	// The channel's source uses a device that is not listed. Its id is kept as the entry's data,
	// so saving hands back the same device instead of switching to another.
	widget->insertItem(0, LocaleString("Basic.Settings.Audio.UnknownAudioDevice"), deviceId);
	widget->setCurrentIndex(0);
	auto *layout = static_cast<QFormLayout *>(audioUi->audioDevicesGroupBox->layout());
	if (QWidget *label = layout->labelForField(widget)) {
		// The new object name only affects the look once the style evaluates the label again,
		// hence the unpolish and polish.
		label->setObjectName("errorLabel");
		label->style()->unpolish(label);
		label->style()->polish(label);
	}
}

// Fills the page under the loading flag, so that handlers such as SurroundWarning don't treat the
// stored values as edits and ask questions about them.
void VUKBasicSettings::LoadAudioSettings()
{
	Ui::VUKBasicSettingsAudio &a = *audioUi;
	config_t *profile = main->Config();
	loading = true;
	const uint64_t sampleRate = config_get_uint(profile, "Audio", "SampleRate");
	// Only two rates are offered: 48000 shows as 48 kHz, and any other stored value as 44.1 kHz.
	const int rateIndex = a.sampleRate->findText(sampleRate == 48000 ? "48 kHz" : "44.1 kHz");
	if (rateIndex >= 0)
		a.sampleRate->setCurrentIndex(rateIndex);
	a.channelSetup->setCurrentIndex(ChannelSetupIndex(config_get_string(profile, "Audio", "ChannelSetup")));
	// The starting point SurroundWarning compares with, and goes back to when a change is
	// declined.
	lastChannelSetupIdx = a.channelSetup->currentIndex();
	a.meterDecayRate->setCurrentIndex(DecayRateIndex(config_get_double(profile, "Audio", "MeterDecayRate")));
	a.peakMeterType->setCurrentIndex(int(config_get_uint(profile, "Audio", "PeakMeterType")));
	a.lowLatencyBuffering->setChecked(config_get_bool(App()->GetUserConfig(), "Audio", "LowLatencyAudioBuffering"));

	// Channels 1 and 2 hold the desktop devices and 3 to 6 the auxiliary ones. SaveAudioSettings
	// must use the same pairs of widget and channel, or devices would swap places on save.
	LoadListValues(a.auxAudioDevice1, InputCapture, 3);
	LoadListValues(a.auxAudioDevice2, InputCapture, 4);
	LoadListValues(a.auxAudioDevice3, InputCapture, 5);
	LoadListValues(a.auxAudioDevice4, InputCapture, 6);
	LoadListValues(a.desktopAudioDevice1, OutputCapture, 1);
	LoadListValues(a.desktopAudioDevice2, OutputCapture, 2);

	// While video is running, sample rate and speaker layout can be seen but not changed.
	if (vuk_video_active()) {
		a.sampleRate->setEnabled(false);
		a.channelSetup->setEnabled(false);
	}
	ReloadAudioSources();
	loading = false;
}

void VUKBasicSettings::ClearAudioSources()
{
	// The signal connections hold raw pointers to the rows' widgets, so they go first; a callback
	// arriving after the widgets were gone would use a dead pointer.
	audioSourceSignals.clear();
	audioSources.clear();
}

// Rebuilds the per-source rows from scratch. The layout holds a single spanning row, a container
// widget whose own form layout carries one row per audio source.
void VUKBasicSettings::ReloadAudioSources()
{
	QFormLayout *layout = audioUi->audioSourceLayout;
	ClearAudioSources();
	if (layout->rowCount() > 0) {
		// A source label's signal may have brought us here: its row goes once the signal returned.
		const QFormLayout::TakeRowResult row = layout->takeRow(0);
		// takeRow hands over the layout items, which are deleted here. Deleting an item doesn't
		// delete its widget, so that is scheduled separately. A spanning row has no label item,
		// which the null check covers.
		for (QLayoutItem *item : {row.labelItem, row.fieldItem}) {
			if (item && item->widget())
				item->widget()->deleteLater();
			delete item;
		}
	}

	auto *rows = new QWidget();
	auto *rowsLayout = new QFormLayout(rows);
	rowsLayout->setVerticalSpacing(15);
	rowsLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	rowsLayout->setContentsMargins(0, 0, 0, 0);
	// The container must be in place before the enumeration, because AddAudioSource finds it as
	// the layout's first row.
	layout->addRow(rows);

	vuk_enum_sources(
		[](void *data, vuk_source *source) {
			if (!vuk_source_removed(source))
				static_cast<VUKBasicSettings *>(data)->AddAudioSource(source);
			return true;
		},
		this);
	// With no audio sources the whole group is hidden rather than shown empty.
	audioUi->audioHotkeysGroupBox->setVisible(rowsLayout->rowCount() > 0);
}

void VUKBasicSettings::AddAudioSource(vuk_source *source)
{
	// Sources without the audio flag get no row.
	if ((vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO) == 0)
		return;
	// Relies on ReloadAudioSources having just added the container as spanning row 0; without it,
	// itemAt would return null.
	auto *rowsLayout = static_cast<QFormLayout *>(
		audioUi->audioSourceLayout->itemAt(0, QFormLayout::SpanningRole)->widget()->layout());

	auto *form = new QFormLayout();
	form->setVerticalSpacing(0);
	form->setHorizontalSpacing(5);
	// The value is set before the connection is made, so building a row doesn't mark the page as
	// changed. The same holds for makeDelay.
	auto makeCheck = [&](const char *key, bool checked) {
		auto *box = new SilentUpdateCheckBox();
		box->setText(LocaleString(key));
		box->setChecked(checked);
		box->setProperty("changed", false);
		connect(box, &QAbstractButton::toggled, this, &VUKBasicSettings::AudioChanged);
		form->addRow(box);
		return box;
	};
	auto makeDelay = [&](const char *key, uint64_t delay) {
		auto *spin = new SilentUpdateSpinBox();
		spin->setSuffix(QString(QChar(0x00a0)) + "ms");
		// The range comes before the value, because a new spin box stops at 99 and would cut
		// longer delays.
		spin->setRange(0, INT_MAX);
		// Delays are 64-bit in the source but int in the widget. Clamping turns 3000000000 into
		// 2147483647, where a plain cast could come out negative.
		spin->setValue(int(std::min<uint64_t>(delay, INT_MAX)));
		spin->setProperty("changed", false);
		connect(spin, &QSpinBox::valueChanged, this, &VUKBasicSettings::AudioChanged);
		form->addRow(LocaleString(key), spin);
		return spin;
	};

	AudioSourceRow row;
	auto *pushToMute = makeCheck("Basic.Settings.Audio.EnablePushToMute", vuk_source_push_to_mute_enabled(source));
	auto *pushToMuteDelay =
		makeDelay("Basic.Settings.Audio.PushToMuteDelay", vuk_source_get_push_to_mute_delay(source));
	auto *pushToTalk = makeCheck("Basic.Settings.Audio.EnablePushToTalk", vuk_source_push_to_talk_enabled(source));
	auto *pushToTalkDelay =
		makeDelay("Basic.Settings.Audio.PushToTalkDelay", vuk_source_get_push_to_talk_delay(source));
	row.pushToMute = pushToMute;
	row.pushToMuteDelay = pushToMuteDelay;
	row.pushToTalk = pushToTalk;
	row.pushToTalkDelay = pushToTalkDelay;
	// A weak reference lets the source go away while the dialog is open; SaveAudioSettings checks
	// whether it still exists.
	row.source = VUKWeakSourceAutoRelease(vuk_source_get_weak_source(source));

	// The connections are cut before the rows' widgets go, whether the rows are rebuilt or the
	// dialog closes.
	signal_handler_t *handler = vuk_source_get_signal_handler(source);
	// The widget is passed as the raw callback data, so each signal must be paired with the right
	// kind: the changed signals with check boxes, the delay signals with spin boxes.
	auto connectRow = [&](const char *signal, signal_callback callback, QWidget *widget) {
		audioSourceSignals.emplace_back(handler, signal, callback, widget);
	};
	connectRow("push_to_mute_changed", PostSwitchChange, pushToMute);
	connectRow("push_to_mute_delay", PostDelayChange, pushToMuteDelay);
	connectRow("push_to_talk_changed", PostSwitchChange, pushToTalk);
	connectRow("push_to_talk_delay", PostDelayChange, pushToTalkDelay);
	audioSources.push_back(std::move(row));

	auto *label = new VUKSourceLabel(source);
	SetLabelTextTruncated(label, QString::fromUtf8(vuk_source_get_name(source)));
	label->setMinimumWidth(170);
	label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	// Queued because the reload replaces the very label that sends the signal; the rebuild waits
	// until the signal has returned.
	connect(label, &VUKSourceLabel::removed, this, &VUKBasicSettings::ReloadAudioSources, Qt::QueuedConnection);
	connect(label, &VUKSourceLabel::destroyed, this, &VUKBasicSettings::ReloadAudioSources, Qt::QueuedConnection);
	rowsLayout->addRow(label, form);
}

// Asks for confirmation when the speaker layout goes from an ordinary one to a multichannel one.
// lastChannelSetupIdx holds the last accepted layout and is the value to return to.
void VUKBasicSettings::SurroundWarning(int idx)
{
	// Besides an empty selection, this stops the change caused by a declined choice: the box
	// returns to the accepted index and no second question appears.
	if (idx == -1 || idx == lastChannelSetupIdx)
		return;
	if (loading) {
		lastChannelSetupIdx = idx;
		return;
	}
	QComboBox *channels = audioUi->channelSetup;
	// Moving between two multichannel layouts, or back to an ordinary one, needs no question.
	if (IsMultichannel(channels->itemText(idx)) && !IsMultichannel(channels->itemText(lastChannelSetupIdx))) {
		const QMessageBox::StandardButton button = VUKMessageBox::question(
			this, LocaleString("Basic.Settings.Audio.MultichannelWarning.Title"),
			JoinedTexts({"Basic.Settings.ProgramRestart", "Basic.Settings.Audio.MultichannelWarning",
				     "Basic.Settings.Audio.MultichannelWarning.Confirm"}));
		if (button == QMessageBox::No) {
			// Queued so that the box is set back after the handling of the current change has
			// finished. lastChannelSetupIdx stays untouched, so the return is recognised as no
			// change.
			QMetaObject::invokeMethod(channels, "setCurrentIndex", Qt::QueuedConnection,
						  Q_ARG(int, lastChannelSetupIdx));
			return;
		}
	}
	lastChannelSetupIdx = idx;
}

// Brings the audio bitrates of both output modes in line with the layout. A multichannel layout
// refills the simple list, with the choice depending on whether the encoder is Opus; other layouts
// restrict it.
void VUKBasicSettings::SpeakerLayoutChanged(int idx)
{
	QComboBox *simpleBitrate = outputUi->simpleOutputABitrate;
	if (IsMultichannel(audioUi->channelSetup->itemText(idx))) {
		PopulateSimpleBitrates(simpleBitrate,
				       outputUi->simpleOutStrAEncoder->currentData().toString() == "opus");
	} else {
		RestrictResetBitrates({simpleBitrate});
		// A bitrate the layout no longer allows is replaced in the profile at once.
		SaveCombo(simpleBitrate, "SimpleOutput", "ABitrate");
	}
	AdvOutSpeakerLayoutChanged(audioUi->channelSetup->itemText(idx));
	UpdateAudioWarnings();
}

void VUKBasicSettings::LowLatencyBufferingChanged(bool checked)
{
	if (checked) {
		const QMessageBox::StandardButton button = VUKMessageBox::question(
			this, LocaleString("Basic.Settings.Audio.LowLatencyBufferingWarning.Title"),
			JoinedTexts({"Basic.Settings.Audio.LowLatencyBufferingWarning",
				     "Basic.Settings.Audio.LowLatencyBufferingWarning.Confirm"}));
		if (button == QMessageBox::No) {
			// Unchecking is queued until the current toggle has been handled. The return skips
			// marking the page, and a call with false passes the question by.
			QMetaObject::invokeMethod(audioUi->lowLatencyBuffering, "setChecked", Qt::QueuedConnection,
						  Q_ARG(bool, false));
			return;
		}
	}
	// Called by name, so UpdateAudioWarnings must stay known to Qt's meta-object system. It reads
	// the check box itself, once the toggle is over.
	QMetaObject::invokeMethod(this, "UpdateAudioWarnings", Qt::QueuedConnection);
	AudioChangedRestart();
}

// Builds the text from the widgets' present state, so it can be called after any change. Both
// warnings can show at once, separated by a blank line, and the label is hidden when neither
// applies.
void VUKBasicSettings::UpdateAudioWarnings()
{
	QStringList blocks;
	if (IsMultichannel(audioUi->channelSetup->currentText()))
		blocks << JoinedTexts({"Basic.Settings.Audio.MultichannelWarning.Enabled",
				       "Basic.Settings.Audio.MultichannelWarning"});
	if (audioUi->lowLatencyBuffering->isChecked())
		blocks << JoinedTexts({"Basic.Settings.Audio.LowLatencyBufferingWarning.Enabled",
				       "Basic.Settings.Audio.LowLatencyBufferingWarning"});
	const QString text = blocks.join("\n\n");
	audioUi->audioMsg_2->setText(text);
	audioUi->audioMsg_2->setVisible(!text.isEmpty());
}

void VUKBasicSettings::ResetAudioDeviceChannel(const char *sourceType, QComboBox *widget, const char *nameKey,
					       int channel)
{
	// With no device list there is nothing chosen, and the channel's source is left as it is.
	if (widget->currentIndex() < 0)
		return;
	const QString deviceId = widget->currentData().toString();
	// The "disabled" entry is passed on like a device id. The temporary UTF-8 copy lives until the
	// call returns.
	main->ResetAudioDevice(sourceType, deviceId.toUtf8().constData(), LocaleText(nameKey), channel);
}

// Stores the changed settings, then hands push-to-mute, push-to-talk and the device choices to the
// live sources. The sources are not tested for changes, so their current widget values are set on
// each save.
void VUKBasicSettings::SaveAudioSettings()
{
	Ui::VUKBasicSettingsAudio &a = *audioUi;
	config_t *profile = main->Config();
	if (WidgetChanged(a.sampleRate))
		config_set_uint(profile, "Audio", "SampleRate",
				a.sampleRate->currentText() == "48 kHz" ? 48000 : 44100);
	if (WidgetChanged(a.channelSetup)) {
		const int index = a.channelSetup->currentIndex();
		// A box without a selection has index -1, which must not reach the table; Stereo is stored
		// instead.
		const bool known = index >= 0 && index < int(std::size(ChannelSetups));
		config_set_string(profile, "Audio", "ChannelSetup", ChannelSetups[known ? index : StereoIndex]);
	}
	if (WidgetChanged(a.meterDecayRate)) {
		const int index = a.meterDecayRate->currentIndex();
		// Index 2 stores 8.57. Any index other than 1 or 2, including -1, stores 23.53, mirroring
		// DecayRateIndex.
		config_set_double(profile, "Audio", "MeterDecayRate", DecayRates[index == 1 || index == 2 ? index : 0]);
		// Sent after the write, so whoever reacts can read the new value from the profile. The
		// peak meter type below follows the same order.
		main->NotifyProfileSettingChanged("Audio", "MeterDecayRate");
	}
	if (WidgetChanged(a.peakMeterType)) {
		config_set_uint(profile, "Audio", "PeakMeterType", uint64_t(a.peakMeterType->currentIndex()));
		main->NotifyProfileSettingChanged("Audio", "PeakMeterType");
	}
	if (WidgetChanged(a.lowLatencyBuffering))
		config_set_bool(App()->GetUserConfig(), "Audio", "LowLatencyAudioBuffering",
				a.lowLatencyBuffering->isChecked());

	for (const AudioSourceRow &row : audioSources) {
		VUKSourceAutoRelease source = vuk_weak_source_get_source(row.source.Get());
		// The source may have been removed since the rows were built, and any of the widget
		// pointers may be null; such a row is skipped without stopping the others.
		if (!source || !row.pushToMute || !row.pushToMuteDelay || !row.pushToTalk || !row.pushToTalkDelay)
			continue;
		vuk_source_enable_push_to_mute(source, row.pushToMute->isChecked());
		vuk_source_set_push_to_mute_delay(source, uint64_t(row.pushToMuteDelay->value()));
		vuk_source_enable_push_to_talk(source, row.pushToTalk->isChecked());
		vuk_source_set_push_to_talk_delay(source, uint64_t(row.pushToTalkDelay->value()));
	}

	// The channel numbers repeat the pairs used in LoadAudioSettings.
	ResetAudioDeviceChannel(OutputCapture, a.desktopAudioDevice1, "Basic.DesktopDevice1", 1);
	ResetAudioDeviceChannel(OutputCapture, a.desktopAudioDevice2, "Basic.DesktopDevice2", 2);
	ResetAudioDeviceChannel(InputCapture, a.auxAudioDevice1, "Basic.AuxDevice1", 3);
	ResetAudioDeviceChannel(InputCapture, a.auxAudioDevice2, "Basic.AuxDevice2", 4);
	ResetAudioDeviceChannel(InputCapture, a.auxAudioDevice3, "Basic.AuxDevice3", 5);
	ResetAudioDeviceChannel(InputCapture, a.auxAudioDevice4, "Basic.AuxDevice4", 6);

	// Comes last, after the sources and device channels have been given their new values.
	main->SaveProject();
}
