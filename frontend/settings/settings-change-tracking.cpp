// What the user changed in the settings dialog: each tracked widget marks its page and itself
// "changed" and enables Apply; the savers then write only marked widgets.
#include "settings/vuk-basic-settings.hpp"

#include "app/vuk-app.hpp"
#include "dialogs/locale-string.hpp"
#include "dialogs/vuk-message-box.hpp"
#include "main-window/vuk-basic.hpp"
#include "settings/settings-hook-widget.hpp"
#include "ui_VUKBasicSettingsAccessibility.h"
#include "ui_VUKBasicSettingsAppearance.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsVideo.h"

#include <initializer_list>

bool WidgetChanged(const QObject *widget)
{
	return widget->property("changed").toBool();
}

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
	HookWidget(this, g.snapDistance, &QDoubleSpinBox::valueChanged, &Self::GeneralChanged);

	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	HookWidget(this, a.theme, ComboChanged, &Self::AppearanceChanged);
	HookWidget(this, a.themeVariant, ComboChanged, &Self::AppearanceChanged);
	HookWidget(this, a.appearanceFontScale, &QAbstractSlider::valueChanged, &Self::AppearanceChanged);
	for (QPushButton *button :
	     {a.appearanceDensity1, a.appearanceDensity2, a.appearanceDensity3, a.appearanceDensity4})
		HookWidget(this, button, ButtonToggled, &Self::AppearanceChanged);

	Ui::VUKBasicSettingsAudio &au = *audioUi;
	HookWidget(this, au.channelSetup, ComboChanged, &Self::AudioChangedRestart);
	HookWidget(this, au.sampleRate, ComboChanged, &Self::AudioChangedRestart);
	for (QComboBox *box : {au.meterDecayRate, au.peakMeterType, au.desktopAudioDevice1, au.desktopAudioDevice2,
			       au.auxAudioDevice1, au.auxAudioDevice2, au.auxAudioDevice3, au.auxAudioDevice4})
		HookWidget(this, box, ComboChanged, &Self::AudioChanged);

	Ui::VUKBasicSettingsVideo &v = *videoUi;
	HookWidget(this, v.baseResolution, ComboEdited, &Self::VideoChangedResolution);
	HookWidget(this, v.outputResolution, ComboEdited, &Self::VideoChangedResolution);
	for (QComboBox *box : {v.downscaleFilter, v.fpsType, v.fpsCommon})
		HookWidget(this, box, ComboChanged, &Self::VideoChanged);
	for (QSpinBox *spin : {v.fpsInteger, v.fpsNumerator, v.fpsDenominator})
		HookWidget(this, spin, &QSpinBox::valueChanged, &Self::VideoChanged);

	HookWidget(this, a11yUi->colorsGroupBox, &QGroupBox::toggled, &Self::A11yChanged);
	HookWidget(this, a11yUi->colorPreset, ComboChanged, &Self::A11yChanged);
}

void VUKBasicSettings::MarkChanged(bool &pageFlag)
{
	if (loading)
		return;
	pageFlag = true;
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

void VUKBasicSettings::VideoChangedResolution()
{
	if (!loading && ValidResolutions())
		MarkChanged(videoChanged);
}

void VUKBasicSettings::AudioChangedRestart()
{
	QLabel *notice = audioUi->audioMsg;
	notice->hide();
	if (loading)
		return;
	const bool asLoaded = audioUi->channelSetup->currentIndex() == channelIndex &&
			      audioUi->sampleRate->currentIndex() == sampleRateIndex &&
			      audioUi->lowLatencyBuffering->isChecked() == llBufferingEnabled;
	if (asLoaded) {
		notice->setText(QString());
	} else {
		notice->setText(LocaleString("Basic.Settings.ProgramRestart"));
		notice->show();
	}
	MarkChanged(audioChanged);
}

void VUKBasicSettings::HideVUKWindowWarning(int state)
{
	config_t *user = App()->GetUserConfig();
	if (loading || state == Qt::Unchecked || config_get_bool(user, "General", "WarnedAboutHideVUKFromCapture"))
		return;
	VUKMessageBox::information(this, LocaleString("Basic.Settings.General.HideVUKWindowsFromCapture"),
				   LocaleString("Basic.Settings.General.HideVUKWindowsFromCapture.Message"));
	config_set_bool(user, "General", "WarnedAboutHideVUKFromCapture", true);
	config_save_safe(user, "tmp", nullptr);
}

void VUKBasicSettings::SaveCombo(QComboBox *widget, const char *section, const char *value)
{
	if (WidgetChanged(widget))
		config_set_string(main->Config(), section, value, widget->currentText().toUtf8().constData());
}

void VUKBasicSettings::SaveComboData(QComboBox *widget, const char *section, const char *value)
{
	if (!WidgetChanged(widget))
		return;
	const QString data = widget->currentIndex() < 0 ? QString() : widget->currentData().toString();
	config_set_string(main->Config(), section, value, data.toUtf8().constData());
}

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
