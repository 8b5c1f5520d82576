// The settings dialog: its pages, what the user changed on them, and the load and save of each page
// to the profile's basic.ini, the user's user.ini and the application's global.ini.
#pragma once

#include "libvuk/util/keys.h"
#include "libvuk/vuk-hotkey.h"
#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "settings/ffmpeg-formats.hpp"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QUuid>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class SettingsEventFilter;
class Auth;
class SettingsHost;
class VUKHotkeyWidget;
struct ServiceItemData;
struct StreamEncoderChoice;
class VUKPropertiesView;
struct ThemeEntry;

namespace Ui {
class VUKBasicSettings;
class VUKBasicSettingsGeneral;
class VUKBasicSettingsAppearance;
class VUKBasicSettingsStream;
class VUKBasicSettingsAudio;
class VUKBasicSettingsVideo;
class VUKBasicSettingsOutput;
class VUKBasicSettingsHotkeys;
class VUKBasicSettingsAccessibility;
class VUKBasicSettingsAdvanced;
class VUKBasicSettingsOutputAdv;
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
	SettingsHost *main;
	std::unique_ptr<Ui::VUKBasicSettings> ui;
	std::unique_ptr<Ui::VUKBasicSettingsGeneral> generalUi;
	std::unique_ptr<Ui::VUKBasicSettingsAppearance> appearanceUi;
	std::unique_ptr<Ui::VUKBasicSettingsStream> streamUi;
	std::unique_ptr<Ui::VUKBasicSettingsAudio> audioUi;
	std::unique_ptr<Ui::VUKBasicSettingsVideo> videoUi;
	std::unique_ptr<Ui::VUKBasicSettingsHotkeys> hotkeysUi;
	std::unique_ptr<Ui::VUKBasicSettingsAccessibility> a11yUi;
	std::unique_ptr<Ui::VUKBasicSettingsOutput> outputUi;
	std::unique_ptr<Ui::VUKBasicSettingsAdvanced> advancedUi;
	std::unique_ptr<Ui::VUKBasicSettingsOutputAdv> advOutUi;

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
	// Saving can register or unregister hotkeys (outputs, audio devices); the rows are rebuilt only
	// after the save, so edits not yet applied are not lost with them.
	bool savingSettings = false;
	bool hotkeysReloadPending = false;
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

	// The simple mode's stored presets, reselected whenever the preset list is rebuilt.
	QString x264Preset;
	QString qsvPreset;
	QString nvencPreset;
	QString amdPreset;
	QString amdAV1Preset;
	int lastRecQualityIndex = 0;
	QPointer<QLabel> simpleRecWarningLabel;
	// The Stream page's service list as last filled and the choices that passed the checks.
	QString lastService;
	QString protocol;
	QString lastCustomServer;
	int prevServiceIndex = -1;

	uint32_t oldOutputCX = 0;
	uint32_t oldOutputCY = 0;

	// Output page, advanced mode: the two encoders' settings views, the encoder ids their profile
	// files belong to, the custom output's muxers and the recording tab's warning.
	std::unique_ptr<VUKPropertiesView> streamEncoderView;
	std::unique_ptr<VUKPropertiesView> recordEncoderView;
	std::string advStreamEncoderId;
	std::string advRecordEncoderId;
	std::vector<FFmpegFormat> ffmpegFormats;
	QPointer<QLabel> advRecWarningLabel;
	// The VOD track rows; they exist only while the Stream page's service wants them.
	QPointer<QCheckBox> simpleVodTrack;
	QPointer<QCheckBox> vodTrackCheckbox;
	QPointer<QWidget> vodTrackContainer;
	std::array<QPointer<QRadioButton>, 6> vodTrack;

	std::vector<AudioSourceRow> audioSources;
	std::vector<VUKSignal> audioSourceSignals;
	std::array<VUKSignal, 4> coreSignals;

	std::array<QIcon, 9> pageIcons;
	SettingsEventFilter *eventFilter = nullptr;

	// The frame.
	void BuildForm();
	// One keyboard focus chain through the pages' forms, once every page and loader built its widgets.
	void SetFocusOrder();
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

	// Stream page: services and servers.
	void InitStreamPage();
	void LoadServices(bool showAll);
	int FindServiceItem(const std::function<bool(const ServiceItemData &)> &predicate) const;
	ServiceItemData CurrentServiceItem() const;
	// The first common service's entry, else the custom entry's.
	int FirstCommonOrCustomItem() const;
	bool IsCustomService() const;
	bool IsServiceTypeItem() const;
	QString ServiceTypeId() const;
	bool IsWHIP() const;
	std::string StreamServiceTypeId() const;
	void LoadStream1Settings();
	void SaveStream1Settings();
	void UpdateServerList();
	QString FindProtocol() const;
	void UpdateServiceWidgets(bool initial);
	void SelectStoredServer(const std::string &server, bool usingCustomServer);

	// Stream page: keys and accounts.
	void UpdateKeyLink();
	void UpdateMoreInfoLink();
	void ResetServiceUiFields(const QString &serviceName, bool loadingPage);
	// The Output page's VOD track rows, present while the chosen service takes such a track.
	bool ServiceWantsVodTrack() const;
	void UpdateVodTrackSetting();
	void SaveVodTrackSettings();

	// Stream page: the connected account.
	void OnAuthConnected();
	void OnOAuthStreamKeyConnected();
	// Takes the main window's account when it belongs to the selected service.
	void TakeMainAccountForService();
	// The account's add-on choice and bandwidth test into the service settings being saved.
	void SaveAccountServiceSettings(vuk_data *settings);
	// Gives the saved service's account to the main window.
	void HandOverAccount();
	std::shared_ptr<Auth> auth;

	// Stream page: the service's limits on the Video page.
	void UpdateServiceRecommendations();
	bool ResFPSValid(const struct vuk_service_resolution *list, size_t count, int maxFps) const;
	// The service whose limits the Stream page and the simple output's warnings follow: the one the
	// page shows once it is loaded.
	VUKService LimitsService();

	// Service codecs and the Output page's streaming encoders.
	bool StreamVideoCodecSupported();
	bool StreamAudioCodecSupported();
	bool CheckServiceCodecCompatibility();
	void RefillEncoderLists(bool streamOnly);
	StreamEncoderChoice CurrentStreamEncoders() const;
	// The Output page's encoder boxes that follow the service.
	struct EncoderBoxes {
		QComboBox *advancedVideo = nullptr;
		QComboBox *advancedAudio = nullptr;
		QComboBox *simpleVideo = nullptr;
		QComboBox *simpleAudio = nullptr;
		QComboBox *recordingVideo = nullptr;
		QComboBox *recordingAudio = nullptr;
	};
	EncoderBoxes OutputEncoderBoxes() const;

	// Multitrack video.
	bool MultitrackVideoAvailable();
	bool OutputsIdle() const;
	void LoadMultitrackVideoSettings();
	void SaveMultitrackVideoSettings();
	void LockMultitrackOutputSettings(bool lock);

	// Output page: the mode and the simple mode.
	void SetUpOutputPage();
	void LoadOutputSettings();
	void SaveOutputSettings();
	void FillSimpleRecordingValues();
	void LoadSimpleOutputSettings();
	void SaveSimpleOutputSettings();
	int SimpleOutGetSelectedAudioTracks() const;
	bool ValidateSimpleOutputSettings();
	// Output page, advanced mode.
	void SetUpAdvOutputPage(QWidget *page);
	void FillAdvOutputLists();
	void HookAdvOutputWidgets();
	void ConnectAdvOutputWidgets();
	void LoadAdvOutputSettings();
	void SaveAdvOutputSettings();
	bool ValidateAdvOutputSettings();
	void LoadAdvOutputStreamingSettings();
	void LoadAdvOutputStreamingEncoderProperties();
	// The streaming tab's audio tracks: several for a protocol that carries them, else one; an
	// unknown protocol leaves the tab as it is.
	void ShowStreamTracksFor(const QString &streamProtocol);
	void SaveAdvOutputStreamingSettings();
	void LoadAdvOutputRecordingSettings();
	void LoadAdvOutputRecordingEncoderProperties();
	void SaveAdvOutputRecordingSettings();
	void ShowRecordEncoderView(const std::string &id, const char *fileName, bool changed);
	std::string ProfileFilePath(const char *fileName) const;
	std::unique_ptr<VUKPropertiesView> CreateEncoderPropertyView(const char *id, const char *fileName,
								     bool changed);
	void SaveEncoderSettings(VUKPropertiesView *view, const char *fileName);
	void SelectSavedEncoder(QComboBox *combo, const std::string &id, int insertAt, bool clearWhenAbsent);
	int AdvOutGetSelectedAudioTracks() const;
	int AdvOutGetStreamingSelectedAudioTracks() const;
	void LoadFormats();
	void ReloadCodecs(const FFmpegFormat &format);
	void EnableFFmpegCodecWidgets(FFmpegCodecType type, bool enabled, bool encoderEnabled);
	void FFmpegEncoderChosen(QComboBox *combo, int index, FFmpegCodecType type);
	void LoadAdvOutputFFmpegSettings();
	void SaveAdvOutputFFmpegSettings();
	void SaveFormat(QComboBox *combo);
	void SaveEncoder(QComboBox *combo, const char *key);
	std::vector<QComboBox *> AdvOutTrackBitrateBoxes() const;
	void LoadAdvOutputAudioSettings();
	void RefillAdvOutTrackBitrates();
	// Refills the track bitrates for a surround layout, caps them for any other.
	void AdvOutSpeakerLayoutChanged(const QString &layout);
	// The settings of the encoder the replay buffer records with; null when none can be made.
	VUKDataAutoRelease ReplayBufferEncoderSettings() const;
	void SaveAdvOutputAudioSettings();
	void RestrictResetBitrates(const std::vector<QComboBox *> &boxes);
	QString ChooseOutputFolder(const QString &startFolder);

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
	// Refills the output list (unless the service's limits fixed it) and the Output page's three
	// rescale lists, which keep their sizes.
	void ResetDownscales(uint32_t cx, uint32_t cy, bool blockRescaleSignals);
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

      public:
	static const QUuid &PlaceholderServiceUuid();

      public slots:
	VUKService SpawnTempService();
	void UpdateMultitrackVideo();
	bool UpdateResFPSLimits();
	void DisplayEnforceWarning(bool checked);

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
	// The automatic remux box's text; for an MP4 or MOV recording it notes that the box records
	// Matroska first.
	void UpdateAutoRemuxText(bool mp4OrMovRecording);
	// The stream output's network options, shown only for the protocol that has them.
	void UpdateRtmpOnlyOptions();
	// The Output page's streaming bitrate, video and audio together, in kbit/s; none while the
	// page cannot tell.
	std::optional<int> CurrentStreamBitrate();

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

	void on_simpleOutputBrowse_clicked();
	void SimpleStreamingEncoderChanged();
	void SimpleRecordingQualityChanged();
	void SimpleRecordingEncoderChanged();
	void SimpleRecordingQualityLosslessWarning(int index);
	void SimpleStreamAudioEncoderChanged();
	void SimpleReplayBufferChanged();
	void UpdateAutomaticReplayBufferCheckboxes();
	void on_service_currentIndexChanged(int index);
	void on_server_currentIndexChanged(int index);
	void on_customServer_textChanged(const QString &text);
	void on_show_clicked();
	void on_authPwShow_clicked();
	void on_connectAccount_clicked();
	void on_disconnectAccount_clicked();
	void on_useStreamKey_clicked();
	void on_useAuth_toggled(bool checked);
	void UseStreamKeyAdvClicked();
	void on_advOutEncoder_currentIndexChanged(int index);
	void on_advOutRecEncoder_currentIndexChanged(int index);
	void on_advOutRecPathBrowse_clicked();
	void on_advOutFFFormat_currentIndexChanged(int index);
	void on_advOutFFIgnoreCompat_stateChanged(int state);
	void on_advOutFFAEncoder_currentIndexChanged(int index);
	void on_advOutFFVEncoder_currentIndexChanged(int index);
	void on_advOutFFType_currentIndexChanged(int index);
	void on_advOutFFPathBrowse_clicked();
	void AdvAudioEncodersChanged();
	void AdvOutRecCheckCodecs();
	void AdvOutRecCheckWarnings();
	void AdvOutSplitFileChanged();
	void AdvReplayBufferChanged();

	// An editable output list again, once the service's limits no longer fix it.
	void RecreateOutputResolutionWidget();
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
