// The settings dialog: its pages, what the user changed on them, and the load and save of each page
// to the profile's basic.ini, the user's user.ini and the application's global.ini.
#pragma once

#include "libvuk/util/keys.h"
#include "libvuk/vuk-hotkey.h"
#include "main-window/core-refs.hpp"
#include "main-window/vuk-signal.hpp"

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class SettingsEventFilter;
class VUKBasic;
class VUKHotkeyWidget;
struct ThemeEntry;

namespace Ui {
class VUKBasicSettings;
class VUKBasicSettingsGeneral;
class VUKBasicSettingsAppearance;
class VUKBasicSettingsAudio;
class VUKBasicSettingsVideo;
class VUKBasicSettingsHotkeys;
class VUKBasicSettingsAccessibility;
class VUKBasicSettingsAdvanced;
} // namespace Ui

// The push-to-mute and push-to-talk widgets of one audio source's row.
struct AudioSourceRow {
	QPointer<QAbstractButton> pushToMute;
	QPointer<QSpinBox> pushToMuteDelay;
	QPointer<QAbstractButton> pushToTalk;
	QPointer<QSpinBox> pushToTalkDelay;
	VUKWeakSourceAutoRelease source;
};

class VUKBasicSettings : public QDialog {
	Q_OBJECT
	Q_PROPERTY(QIcon generalIcon READ GetGeneralIcon WRITE SetGeneralIcon DESIGNABLE true)
	Q_PROPERTY(QIcon appearanceIcon READ GetAppearanceIcon WRITE SetAppearanceIcon DESIGNABLE true)
	Q_PROPERTY(QIcon streamIcon READ GetStreamIcon WRITE SetStreamIcon DESIGNABLE true)
	Q_PROPERTY(QIcon outputIcon READ GetOutputIcon WRITE SetOutputIcon DESIGNABLE true)
	Q_PROPERTY(QIcon audioIcon READ GetAudioIcon WRITE SetAudioIcon DESIGNABLE true)
	Q_PROPERTY(QIcon videoIcon READ GetVideoIcon WRITE SetVideoIcon DESIGNABLE true)
	Q_PROPERTY(QIcon hotkeysIcon READ GetHotkeysIcon WRITE SetHotkeysIcon DESIGNABLE true)
	Q_PROPERTY(QIcon accessibilityIcon READ GetAccessibilityIcon WRITE SetAccessibilityIcon DESIGNABLE true)
	Q_PROPERTY(QIcon advancedIcon READ GetAdvancedIcon WRITE SetAdvancedIcon DESIGNABLE true)

	friend class VUKBasicSettingsTestAccess;

      public:
	explicit VUKBasicSettings(QWidget *parent);
	~VUKBasicSettings() override;

	// The page list's rows, which are also the pages' places in the stack.
	enum Page : int {
		GeneralPage = 0,
		AppearancePage,
		StreamPage,
		OutputPage,
		AudioPage,
		VideoPage,
		HotkeysPage,
		AccessibilityPage,
		AdvancedPage,
	};

	QIcon GetGeneralIcon() const { return pageIcons[GeneralPage]; }
	QIcon GetAppearanceIcon() const { return pageIcons[AppearancePage]; }
	QIcon GetStreamIcon() const { return pageIcons[StreamPage]; }
	QIcon GetOutputIcon() const { return pageIcons[OutputPage]; }
	QIcon GetAudioIcon() const { return pageIcons[AudioPage]; }
	QIcon GetVideoIcon() const { return pageIcons[VideoPage]; }
	QIcon GetHotkeysIcon() const { return pageIcons[HotkeysPage]; }
	QIcon GetAccessibilityIcon() const { return pageIcons[AccessibilityPage]; }
	QIcon GetAdvancedIcon() const { return pageIcons[AdvancedPage]; }
	// The icon a key edit shows beside a combination that another hotkey uses too.
	QIcon GetHotkeyConflictIcon() const;

      protected:
	void closeEvent(QCloseEvent *event) override;
	void showEvent(QShowEvent *event) override;
	void reject() override;

      private:
	VUKBasic *main;
	std::unique_ptr<Ui::VUKBasicSettings> ui;
	std::unique_ptr<Ui::VUKBasicSettingsGeneral> generalUi;
	std::unique_ptr<Ui::VUKBasicSettingsAppearance> appearanceUi;
	std::unique_ptr<Ui::VUKBasicSettingsAudio> audioUi;
	std::unique_ptr<Ui::VUKBasicSettingsVideo> videoUi;
	std::unique_ptr<Ui::VUKBasicSettingsHotkeys> hotkeysUi;
	std::unique_ptr<Ui::VUKBasicSettingsAccessibility> a11yUi;
	std::unique_ptr<Ui::VUKBasicSettingsAdvanced> advancedUi;

	bool generalChanged = false;
	bool stream1Changed = false;
	bool outputsChanged = false;
	bool audioChanged = false;
	bool videoChanged = false;
	bool hotkeysChanged = false;
	bool a11yChanged = false;
	bool appearanceChanged = false;
	bool advancedChanged = false;
	int pageIndex = 0;
	bool loading = true;
	bool forceAuthReload = false;
	bool forceUpdateCheck = false;
	int sampleRateIndex = 0;
	int channelIndex = 0;
	bool llBufferingEnabled = false;
	bool hotkeysLoaded = false;
	// The Hotkeys page's rows in registration order; front-end hotkeys are saved to the profile too.
	struct HotkeyRow {
		bool frontend;
		QPointer<VUKHotkeyWidget> widget;
	};
	std::vector<HotkeyRow> hotkeys;
	int lastChannelSetupIdx = 0;
	ThemeEntry *savedTheme = nullptr;
	int savedLanguageIndex = 0;
	bool savedBrowserHWAccel = false;

	int a11yPreset = 0;
	std::array<uint32_t, 9> a11yColors{};

	uint32_t oldOutputCX = 0;
	uint32_t oldOutputCY = 0;

	std::vector<AudioSourceRow> audioSources;
	std::vector<VUKSignal> audioSourceSignals;
	std::array<VUKSignal, 4> coreSignals;

	std::array<QIcon, 9> pageIcons;
	SettingsEventFilter *eventFilter = nullptr;

	// The frame.
	void BuildForm();
	void SetPageIcon(Page page, const QIcon &icon);
	void HookWidgets();
	void ConnectCoreSignals();
	void LoadSettings(bool changedOnly);
	void SaveSettings();
	void SaveAppearance();
	void LogChangedPages() const;
	bool QueryChanges();
	bool ValidateOutputSettings();
	bool ConfirmClose();
	void EnableApplyButton(bool enabled);
	void ClearChanged();
	void RestoreSavedTheme();
	bool AnyChanged() const;
	void MarkChanged(bool &pageFlag);

	// Save helpers: each writes only a widget marked changed.
	void SaveCombo(QComboBox *widget, const char *section, const char *value);
	void SaveComboData(QComboBox *widget, const char *section, const char *value);
	void SaveCheckBox(QAbstractButton *widget, const char *section, const char *value);
	void SaveEdit(QLineEdit *widget, const char *section, const char *value);

	// General page.
	void LoadGeneralSettings();
	void LoadLanguageList();
	void LoadUpdateChannels();
	void SaveGeneralSettings();
	void ApplyStudioLayout();

	// Stream and Output pages: their work comes later.
	void LoadStream1Settings();
	void SaveStream1Settings();
	void LoadOutputSettings();
	void SaveOutputSettings();

	// Hotkeys page.
	void LoadHotkeySettings(vuk_hotkey_id ignoreKey);
	void SaveHotkeySettings();
	void SearchHotkeys(const QString &text, vuk_key_combination_t filterCombo);

	// Audio page.
	void LoadAudioSettings();
	void LoadListValues(QComboBox *widget, const char *sourceType, int channel);
	void ResetAudioDeviceChannel(const char *sourceType, QComboBox *widget, const char *nameKey, int channel);
	void AddAudioSource(vuk_source *source);
	void SaveAudioSettings();
	void ClearAudioSources();

	// Video page.
	void LoadResolutionLists();
	void LoadFPSData();
	void SaveVideoSettings();
	void LoadDownscaleFilters();
	void ResetDownscales(uint32_t cx, uint32_t cy);
	void UpdateScaledAspect(const QString &text);
	bool ValidResolutions();

	// Appearance page.
	void InitAppearancePage();
	void LoadThemeList(bool reload);
	void LoadAppearanceSettings(bool reload = false);

	// Accessibility page.
	void SetDefaultA11yPalette();
	void LoadA11ySettings(bool presetChangedOnly = false);
	void SaveA11ySettings();
	void SetDefaultColors();
	void UpdateA11yColors();
	void ChooseColor(int row);

	// Advanced page.
	void InitAdvancedPage();
	void LoadColorRanges();
	void LoadColorSpaces();
	void LoadColorFormats();
	void FillAudioMonitoringDevices();
	void FillNetworkLists();
	void LoadRendererList();
	void LoadAdvancedSettings();
	void SaveAdvancedSettings();
	void UpdateColorFormatWarning();
	void SetRtmpOnlyOptionsVisible(bool isRtmp);
	// The Output page's streaming bitrate, video and audio together, in kbit/s; none while the
	// page cannot tell.
	std::optional<int> CurrentStreamBitrate();

      public:
	// The memory a stream delay holds, as the page shows it.
	static QString StreamDelayMemoryText(int bitrate, int seconds);

      private:
      private slots:
	void on_listWidget_itemSelectionChanged();
	void on_buttonBox_clicked(QAbstractButton *button);

	void GeneralChanged();
	// The check state, as the check box reports it.
	void HideVUKWindowWarning(int state);
	void AppearanceChanged();
	void Stream1Changed();
	void OutputsChanged();
	void AudioChanged();
	void AudioChangedRestart();
	void VideoChanged();
	void VideoChangedResolution();
	void HotkeysChanged();
	void A11yChanged();
	void AdvancedChanged();
	void AdvancedChangedRestart();

	void ReloadHotkeys(vuk_hotkey_id ignoreKey);
	void ReloadHotkeys();
	bool ScanDuplicateHotkeys(QFormLayout *layout);
	void on_hotkeyFilterSearch_textChanged(const QString &text);
	void on_hotkeyFilterInput_KeyChanged(vuk_key_combination_t combo);
	void on_hotkeyFilterReset_clicked();

	void ReloadAudioSources();
	void SurroundWarning(int idx);
	void SpeakerLayoutChanged(int idx);
	void LowLatencyBufferingChanged(bool checked);
	void UpdateAudioWarnings();

	void on_baseResolution_editTextChanged(const QString &text);
	void on_outputResolution_editTextChanged(const QString &text);

	void on_theme_activated(int idx);
	void on_themeVariant_activated(int idx);
	void updateAppearanceControls();

	void on_colorFormat_currentIndexChanged(int idx);
	void on_colorSpace_currentIndexChanged(int idx);
	void on_filenameFormatting_textEdited(const QString &text);
	void UpdateStreamDelayEstimate();

	void on_colorPreset_currentIndexChanged(int idx);
	void on_choose1_clicked();
	void on_choose2_clicked();
	void on_choose3_clicked();
	void on_choose4_clicked();
	void on_choose5_clicked();
	void on_choose6_clicked();
	void on_choose7_clicked();
	void on_choose8_clicked();
	void on_choose9_clicked();

	void SetGeneralIcon(const QIcon &icon) { SetPageIcon(GeneralPage, icon); }
	void SetAppearanceIcon(const QIcon &icon) { SetPageIcon(AppearancePage, icon); }
	void SetStreamIcon(const QIcon &icon) { SetPageIcon(StreamPage, icon); }
	void SetOutputIcon(const QIcon &icon) { SetPageIcon(OutputPage, icon); }
	void SetAudioIcon(const QIcon &icon) { SetPageIcon(AudioPage, icon); }
	void SetVideoIcon(const QIcon &icon) { SetPageIcon(VideoPage, icon); }
	void SetHotkeysIcon(const QIcon &icon) { SetPageIcon(HotkeysPage, icon); }
	void SetAccessibilityIcon(const QIcon &icon) { SetPageIcon(AccessibilityPage, icon); }
	void SetAdvancedIcon(const QIcon &icon) { SetPageIcon(AdvancedPage, icon); }
};

// Whether a tracked widget was changed by the user since the dialog was built.
bool WidgetChanged(const QObject *widget);
