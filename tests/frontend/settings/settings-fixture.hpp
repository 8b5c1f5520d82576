// Settings dialog tests: a started core, a main window with a profile, and the dialog built over
// it on request, with access to its pages' widgets and its state.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "settings/vuk-basic-settings.hpp"

#include "ui_VUKBasicSettings.h"
#include "ui_VUKBasicSettingsAccessibility.h"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAppearance.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsHotkeys.h"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsStream.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsVideo.h"

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>

class VUKBasicSettingsTestAccess {
      public:
	static Ui::VUKBasicSettings &Frame(VUKBasicSettings &d) { return *d.ui; }
	static Ui::VUKBasicSettingsGeneral &General(VUKBasicSettings &d) { return *d.generalUi; }
	static Ui::VUKBasicSettingsAppearance &Appearance(VUKBasicSettings &d) { return *d.appearanceUi; }
	static Ui::VUKBasicSettingsAudio &Audio(VUKBasicSettings &d) { return *d.audioUi; }
	static Ui::VUKBasicSettingsVideo &Video(VUKBasicSettings &d) { return *d.videoUi; }
	static void RecreateOutputResolution(VUKBasicSettings &d) { d.RecreateOutputResolutionWidget(); }
	static Ui::VUKBasicSettingsAccessibility &A11y(VUKBasicSettings &d) { return *d.a11yUi; }
	static Ui::VUKBasicSettingsHotkeys &Hotkeys(VUKBasicSettings &d) { return *d.hotkeysUi; }
	static Ui::VUKBasicSettingsOutput &Output(VUKBasicSettings &d) { return *d.outputUi; }
	static QLabel *SimpleRecWarning(const VUKBasicSettings &d) { return d.simpleRecWarningLabel; }
	static bool OutputsChanged(const VUKBasicSettings &d) { return d.outputsChanged; }
	static Ui::VUKBasicSettingsStream &Stream(VUKBasicSettings &d) { return *d.streamUi; }
	static QString Protocol(const VUKBasicSettings &d) { return d.protocol; }
	static void UseProtocol(VUKBasicSettings &d, const QString &protocol)
	{
		d.protocol = protocol;
		d.UpdateRtmpOnlyOptions();
	}
	static bool Stream1Changed(const VUKBasicSettings &d) { return d.stream1Changed; }
	static void SaveStream1(VUKBasicSettings &d) { d.SaveStream1Settings(); }
	static Ui::VUKBasicSettingsAdvanced &Advanced(VUKBasicSettings &d) { return *d.advancedUi; }
	static bool HotkeysLoaded(const VUKBasicSettings &d) { return d.hotkeysLoaded; }
	static bool HotkeysChanged(const VUKBasicSettings &d) { return d.hotkeysChanged; }
	static size_t HotkeyRowCount(const VUKBasicSettings &d) { return d.hotkeys.size(); }
	static bool AnyChanged(const VUKBasicSettings &d) { return d.AnyChanged(); }
	static bool GeneralChanged(const VUKBasicSettings &d) { return d.generalChanged; }
	static bool VideoChanged(const VUKBasicSettings &d) { return d.videoChanged; }
	static bool AudioChanged(const VUKBasicSettings &d) { return d.audioChanged; }
	static Ui::VUKBasicSettingsOutputAdv &AdvOutput(VUKBasicSettings &d) { return *d.advOutUi; }
	static VUKPropertiesView *StreamEncoderView(const VUKBasicSettings &d) { return d.streamEncoderView.get(); }
	static VUKPropertiesView *RecordEncoderView(const VUKBasicSettings &d) { return d.recordEncoderView.get(); }
	static QLabel *AdvRecWarning(const VUKBasicSettings &d) { return d.advRecWarningLabel; }
	static bool ValidateOutput(VUKBasicSettings &d) { return d.ValidateOutputSettings(); }
	// What the Stream page's save writes for a connected account; no account login exists yet.
};

// The encoder types the stand-in encoder module gives the dialog: software H.264, AAC and Opus.
void RegisterStandInEncoderTypes();

// A source type standing for the desktop or input capture, with two devices to choose ("first",
// "second"); its instances register the audio hotkeys.
vuk_source_info AudioCaptureType(const char *id);

class SettingsTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;
	// The encoder types the core has before the window chooses its defaults.
	virtual void RegisterEncoderTypes() { RegisterStandInEncoderTypes(); }

	// Builds the dialog over the window and shows it, as the window's run of it does.
	VUKBasicSettings &OpenDialog();
	void ClickButton(QDialogButtonBox::StandardButton which);
	// Delivers queued slot calls, then the deletions they asked for.
	static void Deliver();
	// The profile's and the user's files as saved.
	std::string ProfileFile() const;
	std::string UserFile() const;

	config_t *Profile() const { return window->Config(); }
	config_t *User() const { return app->GetUserConfig(); }

	Ui::VUKBasicSettings &Frame() { return VUKBasicSettingsTestAccess::Frame(*dialog); }
	Ui::VUKBasicSettingsGeneral &General() { return VUKBasicSettingsTestAccess::General(*dialog); }
	Ui::VUKBasicSettingsAppearance &Appearance() { return VUKBasicSettingsTestAccess::Appearance(*dialog); }
	Ui::VUKBasicSettingsAudio &Audio() { return VUKBasicSettingsTestAccess::Audio(*dialog); }
	Ui::VUKBasicSettingsVideo &Video() { return VUKBasicSettingsTestAccess::Video(*dialog); }
	Ui::VUKBasicSettingsAccessibility &A11y() { return VUKBasicSettingsTestAccess::A11y(*dialog); }
	Ui::VUKBasicSettingsHotkeys &HotkeysUi() { return VUKBasicSettingsTestAccess::Hotkeys(*dialog); }
	Ui::VUKBasicSettingsOutput &Output() { return VUKBasicSettingsTestAccess::Output(*dialog); }
	Ui::VUKBasicSettingsStream &StreamUi() { return VUKBasicSettingsTestAccess::Stream(*dialog); }
	Ui::VUKBasicSettingsOutputAdv &AdvOutput() { return VUKBasicSettingsTestAccess::AdvOutput(*dialog); }
	QPushButton *ApplyButton() { return Frame().buttonBox->button(QDialogButtonBox::Apply); }

	std::unique_ptr<VUKBasic> window;
	std::unique_ptr<VUKBasicSettings> dialog;
};
