// What the user changed in the settings dialog: each tracked widget marks its page and itself
// "changed" and enables Apply; the savers then write only marked widgets.
#include "settings/vuk-basic-settings.hpp"

#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "common/settings-host.hpp"
#include "settings/settings-hook-widget.hpp"
#include "ui_VUKBasicSettingsAccessibility.h"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAppearance.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsStream.h"
#include "ui_VUKBasicSettingsVideo.h"

#include "libvuk/util/audio-monitoring.h"

#include <initializer_list>

// Detects user edits in the settings dialog and writes back only the widgets that were touched.
// HookWidgets ties each widget's change signal to a slot for one page; that slot ends in
// MarkChanged, which raises the page flag, puts a "changed" property on the signalling widget and
// enables Apply. The Save helpers later ask WidgetChanged for that property, so an untouched
// widget leaves its key in the config alone. A widget that was never marked has no such property,
// and the empty variant reads as false. The shared loading flag holds all marking back while pages
// are being filled.
bool WidgetChanged(const QObject *widget)
{
	return widget->property("changed").toBool();
}

// Widgets are grouped by class because each class announces a change through a different signal,
// and by page because the slot chosen here decides which flag is raised. A widget that is never
// connected to one of these slots stays unmarked, so the Save helpers skip it however the user
// sets it.
void VUKBasicSettings::HookWidgets()
{
	using Self = VUKBasicSettings;
	Ui::VUKBasicSettingsGeneral &g = *generalUi;
	for (QComboBox *box : {g.language, g.updateChannelBox, g.multiviewLayout})
		HookWidget(this, box, ComboChanged, &Self::GeneralChanged);
	for (QCheckBox *box :
	     {g.enableAutoUpdates,    g.openStatsOnStartup,    g.hideVUKFromCapture,    g.warnBeforeStreamStart,
	      g.warnBeforeStreamStop, g.warnBeforeRecordStop,  g.hideProjectorCursor,   g.projectorAlwaysOnTop,
	      g.recordWhenStreaming,  g.keepRecordStreamStops, g.replayWhileStreaming,  g.keepReplayStreamStops,
	      g.systemTrayEnabled,    g.systemTrayWhenStarted, g.systemTrayAlways,      g.saveProjectors,
	      g.closeProjectors,      g.snappingEnabled,       g.screenSnapping,        g.centerSnapping,
	      g.sourceSnapping,       g.overflowHide,          g.overflowAlwaysVisible, g.overflowSelectionHide,
	      g.previewSafeAreas,     g.automaticSearch,       g.previewSpacingHelpers, g.doubleClickSwitch,
	      g.studioPortraitLayout, g.prevProgLabelToggle,   g.multiviewMouseSwitch,  g.multiviewDrawNames,
	      g.multiviewDrawAreas})
		HookWidget(this, box, ButtonToggled, &Self::GeneralChanged);
	// A QDoubleSpinBox has its own valueChanged carrying a double, so it cannot join a loop over
	// QSpinBox pointers.
	HookWidget(this, g.snapDistance, &QDoubleSpinBox::valueChanged, &Self::GeneralChanged);

	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	HookWidget(this, a.theme, ComboChanged, &Self::AppearanceChanged);
	HookWidget(this, a.themeVariant, ComboChanged, &Self::AppearanceChanged);
	HookWidget(this, a.appearanceFontScale, &QAbstractSlider::valueChanged, &Self::AppearanceChanged);
	for (QPushButton *button :
	     {a.appearanceDensity1, a.appearanceDensity2, a.appearanceDensity3, a.appearanceDensity4})
		HookWidget(this, button, ButtonToggled, &Self::AppearanceChanged);

	Ui::VUKBasicSettingsOutput &o = *outputUi;
	for (QComboBox *box :
	     {o.outputMode, o.simpleOutRecFormat, o.simpleOutStrEncoder, o.simpleOutStrAEncoder, o.simpleOutputABitrate,
	      o.simpleOutPreset, o.simpleOutRecQuality, o.simpleOutRecEncoder, o.simpleOutRecAEncoder})
		HookWidget(this, box, ComboChanged, &Self::OutputsChanged);
	for (QLineEdit *edit : {o.simpleOutputPath, o.simpleOutCustom, o.simpleOutMuxCustom})
		HookWidget(this, edit, &QLineEdit::textChanged, &Self::OutputsChanged);
	// The element type is spelled out because a bare braced list needs all its elements to be of
	// one type; naming the base class lets different kinds of button share the loop.
	for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
		     o.simpleNoSpace, o.simpleOutAdvanced, o.simpleOutRecTrack1, o.simpleOutRecTrack2,
		     o.simpleOutRecTrack3, o.simpleOutRecTrack4, o.simpleOutRecTrack5, o.simpleOutRecTrack6})
		HookWidget(this, button, ButtonToggled, &Self::OutputsChanged);
	HookWidget(this, o.simpleReplayBuf, &QGroupBox::toggled, &Self::OutputsChanged);
	for (QSpinBox *spin : {o.simpleOutputVBitrate, o.simpleRBSecMax, o.simpleRBMegsMax})
		HookWidget(this, spin, &QSpinBox::valueChanged, &Self::OutputsChanged);
	Ui::VUKBasicSettingsStream &s = *streamUi;
	for (QComboBox *box : {s.service, s.server, s.twitchAddonDropdown, s.multitrackVideoAdditionalCanvas})
		HookWidget(this, box, ComboChanged, &Self::Stream1Changed);
	for (QLineEdit *edit : {s.customServer, s.serviceCustomServer, s.key, s.authUsername, s.authPw})
		HookWidget(this, edit, &QLineEdit::textChanged, &Self::Stream1Changed);
	for (QCheckBox *box : {s.bandwidthTestEnable, s.useAuth, s.ignoreRecommended, s.enableMultitrackVideo,
			       s.multitrackVideoMaximumAggregateBitrateAuto, s.multitrackVideoMaximumVideoTracksAuto,
			       s.multitrackVideoStreamDumpEnable, s.multitrackVideoConfigOverrideEnable})
		HookWidget(this, box, ButtonToggled, &Self::Stream1Changed);
	for (QSpinBox *spin : {s.whipSimulcastTotalLayers, s.multitrackVideoMaximumAggregateBitrate,
			       s.multitrackVideoMaximumVideoTracks})
		HookWidget(this, spin, &QSpinBox::valueChanged, &Self::Stream1Changed);
	HookWidget(this, s.multitrackVideoConfigOverride, &QPlainTextEdit::textChanged, &Self::Stream1Changed);

	Ui::VUKBasicSettingsAudio &au = *audioUi;
	// Channel setup and sample rate take the slot that also compares them with the loaded values
	// and shows or hides the restart notice; the other audio boxes only need marking.
	HookWidget(this, au.channelSetup, ComboChanged, &Self::AudioChangedRestart);
	HookWidget(this, au.sampleRate, ComboChanged, &Self::AudioChangedRestart);
	for (QComboBox *box : {au.meterDecayRate, au.peakMeterType, au.desktopAudioDevice1, au.desktopAudioDevice2,
			       au.auxAudioDevice1, au.auxAudioDevice2, au.auxAudioDevice3, au.auxAudioDevice4})
		HookWidget(this, box, ComboChanged, &Self::AudioChanged);

	Ui::VUKBasicSettingsVideo &v = *videoUi;
	// Both resolutions go through a slot that first asks ValidResolutions, so a value it rejects
	// neither marks the page nor enables Apply.
	HookWidget(this, v.baseResolution, ComboEdited, &Self::VideoChangedResolution);
	HookWidget(this, v.outputResolution, ComboEdited, &Self::VideoChangedResolution);
	for (QComboBox *box : {v.downscaleFilter, v.fpsType, v.fpsCommon})
		HookWidget(this, box, ComboChanged, &Self::VideoChanged);
	for (QSpinBox *spin : {v.fpsInteger, v.fpsNumerator, v.fpsDenominator})
		HookWidget(this, spin, &QSpinBox::valueChanged, &Self::VideoChanged);

	HookWidget(this, a11yUi->colorsGroupBox, &QGroupBox::toggled, &Self::A11yChanged);
	HookWidget(this, a11yUi->colorPreset, ComboChanged, &Self::A11yChanged);

	Ui::VUKBasicSettingsAdvanced &ad = *advancedUi;
	HookWidget(this, ad.renderer, ComboChanged, &Self::AdvancedChangedRestart);
	HookWidget(this, ad.adapter, ComboChanged, &Self::AdvancedChangedRestart);
	for (QComboBox *box : {ad.colorFormat, ad.colorSpace, ad.colorRange})
		HookWidget(this, box, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.sdrWhiteLevel, &QSpinBox::valueChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.hdrNominalPeakLevel, &QSpinBox::valueChanged, &Self::AdvancedChanged);
	// This device box and the ducking box below sit on the Audio form but raise advancedChanged,
	// not audioChanged. Code that saves or tests them has to look at the Advanced page's flag.
	// Without monitoring support the device box is not hooked, so it is not marked from here.
	if (vuk_audio_monitoring_available())
		HookWidget(this, au.monitoringDevice, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, au.disableAudioDucking, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.browserHWAccel, ButtonToggled, &Self::AdvancedChangedRestart);
	HookWidget(this, ad.filenameFormatting, &QLineEdit::textChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.overwriteIfExists, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.simpleRBPrefix, &QLineEdit::textChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.simpleRBSuffix, &QLineEdit::textChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.streamDelayEnable, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.streamDelaySec, &QSpinBox::valueChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.streamDelayPreserve, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.reconnectEnable, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.reconnectRetryDelay, &QSpinBox::valueChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.reconnectMaxRetries, &QSpinBox::valueChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.processPriority, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.confirmOnExit, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.bindToIP, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.ipFamily, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.enableNewSocketLoop, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.enableLowLatencyMode, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.hotkeyFocusType, ComboChanged, &Self::AdvancedChanged);
	HookWidget(this, ad.autoRemux, ButtonToggled, &Self::AdvancedChanged);
	HookWidget(this, ad.dynBitrate, ButtonToggled, &Self::AdvancedChanged);
}

// Common end of the page slots. The flag comes in by reference, so each slot names its own page
// while the marking stays in one place.
void VUKBasicSettings::MarkChanged(bool &pageFlag)
{
	// Loaders fill widgets through ordinary setters, which emit the same signals as a user's edit.
	// Without this test, opening the dialog would mark everything and enable Apply.
	if (loading)
		return;
	pageFlag = true;
	// sender() is the object whose signal started the running slot, and it still holds here
	// because the slot calls this method directly. When a slot is called as a plain function with
	// no signal behind it, sender() is null: the page flag and Apply are still set, but no widget
	// is marked.
	if (QObject *widget = sender())
		widget->setProperty("changed", true);
	EnableApplyButton(true);
}

void VUKBasicSettings::GeneralChanged()
{
	MarkChanged(generalChanged);
}

void VUKBasicSettings::Stream1Changed()
{
	MarkChanged(stream1Changed);
}

void VUKBasicSettings::OutputsChanged()
{
	MarkChanged(outputsChanged);
	// Runs during loading too, since MarkChanged returns early only from itself, so the multitrack
	// state follows the output widgets while they are being filled.
	UpdateMultitrackVideo();
}

void VUKBasicSettings::AudioChanged()
{
	MarkChanged(audioChanged);
}

void VUKBasicSettings::VideoChanged()
{
	MarkChanged(videoChanged);
}

void VUKBasicSettings::A11yChanged()
{
	MarkChanged(a11yChanged);
}

void VUKBasicSettings::AppearanceChanged()
{
	MarkChanged(appearanceChanged);
}

void VUKBasicSettings::AdvancedChanged()
{
	MarkChanged(advancedChanged);
}

// The loading test comes first, so half-filled boxes are not validated. A rejected value leaves
// earlier marks as they are: after one valid edit, videoChanged stays true even if the next text
// is refused.
void VUKBasicSettings::VideoChangedResolution()
{
	if (!loading && ValidResolutions())
		MarkChanged(videoChanged);
}

// Shows the restart notice only while the audio choice differs from what was loaded. If the loaded
// channelIndex is 1, picking row 2 shows it, and going back to row 1 hides it again as long as the
// sample rate and buffering also match.
void VUKBasicSettings::AudioChangedRestart()
{
	QLabel *notice = audioUi->audioMsg;
	// Hidden before the loading test, so a signal that arrives during a load clears the notice
	// instead of leaving an old one up.
	notice->hide();
	if (loading)
		return;
	// All three settings have to match their loaded values; restoring one while another still
	// differs keeps the notice.
	const bool asLoaded = audioUi->channelSetup->currentIndex() == channelIndex &&
			      audioUi->sampleRate->currentIndex() == sampleRateIndex &&
			      audioUi->lowLatencyBuffering->isChecked() == llBufferingEnabled;
	if (asLoaded) {
		notice->setText(QString());
	} else {
		notice->setText(LocaleString("Basic.Settings.ProgramRestart"));
		notice->show();
	}
	// Reached in both cases, so a setting that was changed and then put back is still marked and
	// counts as an edit when saving.
	MarkChanged(audioChanged);
}

// Compares nothing with the loaded values: outside loading, each change shows the notice and marks
// the page. During loading it stops with the notice hidden.
void VUKBasicSettings::AdvancedChangedRestart()
{
	// Unlike the Audio page's notice, this one stays for a change back: the renderer is only
	// read at start-up.
	advancedUi->advancedMsg->hide();
	if (loading)
		return;
	advancedUi->advancedMsg->setText(LocaleString("Basic.Settings.ProgramRestart"));
	advancedUi->advancedMsg->show();
	MarkChanged(advancedChanged);
}

// Explains the capture option the first time it is switched on. The flag in the user config makes
// it a single warning, and switching the box off never triggers it.
void VUKBasicSettings::HideVUKWindowWarning(int state)
{
	config_t *user = App()->GetUserConfig();
	if (loading || state == Qt::Unchecked || config_get_bool(user, "General", "WarnedAboutHideVUKFromCapture"))
		return;
	VUKMessageBox::information(this, LocaleString("Basic.Settings.General.HideVUKWindowsFromCapture"),
				   LocaleString("Basic.Settings.General.HideVUKWindowsFromCapture.Message"));
	config_set_bool(user, "General", "WarnedAboutHideVUKFromCapture", true);
	// Saved at once instead of waiting for Apply, so the warning does not return even if the user
	// then cancels the dialog.
	config_save_safe(user, "tmp", nullptr);
}

// Stores the visible text, so it suits lists whose text is itself the value. Where the text is
// translated or decorated, SaveComboData stores the item's data instead. The UTF-8 buffer is a
// temporary that lives until the end of the statement, long enough for the call.
void VUKBasicSettings::SaveCombo(QComboBox *widget, const char *section, const char *value)
{
	if (WidgetChanged(widget))
		config_set_string(main->Config(), section, value, widget->currentText().toUtf8().constData());
}

void VUKBasicSettings::SaveComboData(QComboBox *widget, const char *section, const char *value)
{
	if (!WidgetChanged(widget))
		return;
	// With no row selected an empty string is stored; the key is still written, not skipped.
	const QString data = widget->currentIndex() < 0 ? QString() : widget->currentData().toString();
	config_set_string(main->Config(), section, value, data.toUtf8().constData());
}

// Takes the common button base class, so check boxes and other checkable buttons can both be saved
// through it.
void VUKBasicSettings::SaveCheckBox(QAbstractButton *widget, const char *section, const char *value)
{
	if (WidgetChanged(widget))
		config_set_bool(main->Config(), section, value, widget->isChecked());
}

void VUKBasicSettings::SaveEdit(QLineEdit *widget, const char *section, const char *value)
{
	if (WidgetChanged(widget))
		config_set_string(main->Config(), section, value, widget->text().toUtf8().constData());
}
