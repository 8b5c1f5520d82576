// The main window: its form, docks, undo history, output flags and the signal and slot table
// through which the rest of the program and plug-ins reach it.
#pragma once

#include "app/vuk-app.hpp"
#include "dialogs/vcam-config.hpp"
#include "main-window/frontend-api/frontend-events.hpp"
#include "main-window/copied-source-entry.hpp"
#include "common/core-refs.hpp"
#include "common/shared-scene-refs.hpp"
#include "main-window/collections/owned-canvas.hpp"
#include "main-window/undo-stack.hpp"
#include "common/vuk-main-window.hpp"
#include "common/dialog-host.hpp"
#include "common/importer-host.hpp"
#include "common/mixer-host.hpp"
#include "common/scene-host.hpp"
#include "common/settings-host.hpp"
#include "common/wizard-host.hpp"
#include "common/vuk-signal.hpp"
#include "main-window/collections/profile.hpp"
#include "main-window/preview/safe-area-guides.hpp"
#include "main-window/collections/scene-collection.hpp"
#include "main-window/studio/vuk-basic-transitions.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-missing-files.h"
#include "libvuk/vuk-hotkey.h"

#include <QByteArray>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class BasicOutputHandler;
class QAction;
class QDockWidget;
class QEvent;
class QListWidgetItem;
class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QDialog;
class QMenu;
class QMessageBox;
class QThread;
class QTimer;
class RemoteTextThread;
struct SceneCollectionRead;
class SourceTreeItem;
class VUKDock;
class VUKEventFilter;
class VUKBasicStats;
class VUKLogViewer;
class VUKQTDisplay;
class VUKAbout;
class VUKWhatsNew;
class VUKExtraBrowsers;
class Auth;
class AudioMixer;
class VUKBasicAdvAudio;
class VUKMissingFiles;
class VUKBasicProperties;
class VUKBasicInteraction;
class VUKBasicTransform;
class VUKBasicFilters;
class VUKProjector;
class ScreenshotObj;
enum DropType : int;
enum class ProjectorType;
struct SavedProjectorInfo;
struct VUKSceneCollection;
struct VUKStudioAPI;
struct calldata;
struct gs_vertexbuffer;

namespace Ui {
class VUKBasic;
}

using vuk_sceneitem_t = vuk_sceneitem;
Q_DECLARE_OPAQUE_POINTER(SavedProjectorInfo *)
Q_DECLARE_OPAQUE_POINTER(SourceTreeItem *)
Q_DECLARE_OPAQUE_POINTER(vuk_sceneitem_t *)

struct VUKPromptRequest {
	std::string title;
	std::string prompt;
	std::string promptValue;
	bool withOption = false;
	std::string optionPrompt;
	bool optionValue = false;
};

struct VUKPromptResult {
	bool success = false;
	std::string promptValue;
	bool optionValue = false;
};

using VUKPromptCallback = std::function<bool(const VUKPromptResult &result)>;

// The scenes and sources docks' width in a window of that width: 30 % of it, at most cap.
constexpr int SideDockWidth(int windowWidth, int cap)
{
	return std::min(windowWidth * 30 / 100, cap);
}

class VUKBasic : public VUKMainWindow,
		 public SettingsHost,
		 public WizardHost,
		 public SceneHost,
		 public DialogHost,
		 public ImporterHost,
		 public MixerHost {
	Q_OBJECT
	Q_PROPERTY(QIcon imageIcon READ GetImageIcon WRITE SetImageIcon DESIGNABLE true)
	Q_PROPERTY(QIcon colorIcon READ GetColorIcon WRITE SetColorIcon DESIGNABLE true)
	Q_PROPERTY(QIcon slideshowIcon READ GetSlideshowIcon WRITE SetSlideshowIcon DESIGNABLE true)
	Q_PROPERTY(QIcon audioInputIcon READ GetAudioInputIcon WRITE SetAudioInputIcon DESIGNABLE true)
	Q_PROPERTY(QIcon audioOutputIcon READ GetAudioOutputIcon WRITE SetAudioOutputIcon DESIGNABLE true)
	Q_PROPERTY(QIcon desktopCapIcon READ GetDesktopCapIcon WRITE SetDesktopCapIcon DESIGNABLE true)
	Q_PROPERTY(QIcon windowCapIcon READ GetWindowCapIcon WRITE SetWindowCapIcon DESIGNABLE true)
	Q_PROPERTY(QIcon gameCapIcon READ GetGameCapIcon WRITE SetGameCapIcon DESIGNABLE true)
	Q_PROPERTY(QIcon cameraIcon READ GetCameraIcon WRITE SetCameraIcon DESIGNABLE true)
	Q_PROPERTY(QIcon textIcon READ GetTextIcon WRITE SetTextIcon DESIGNABLE true)
	Q_PROPERTY(QIcon mediaIcon READ GetMediaIcon WRITE SetMediaIcon DESIGNABLE true)
	Q_PROPERTY(QIcon browserIcon READ GetBrowserIcon WRITE SetBrowserIcon DESIGNABLE true)
	Q_PROPERTY(QIcon groupIcon READ GetGroupIcon WRITE SetGroupIcon DESIGNABLE true)
	Q_PROPERTY(QIcon sceneIcon READ GetSceneIcon WRITE SetSceneIcon DESIGNABLE true)
	Q_PROPERTY(QIcon defaultIcon READ GetDefaultIcon WRITE SetDefaultIcon DESIGNABLE true)
	Q_PROPERTY(QIcon audioProcessOutputIcon READ GetAudioProcessOutputIcon WRITE SetAudioProcessOutputIcon
			   DESIGNABLE true)

	friend class VUKBasicTestAccess;
	friend struct VUKStudioAPI;
	friend class ScreenshotObj;

      public:
	VUKBasic();
	~VUKBasic() override;

	config_t *Config() const override { return profileConfig.get(); }
	void VUKInit() override;

	// The host interfaces' calls that are not the window's own methods.
	void NotifyProfileSettingChanged(const std::string &category, const std::string &name) override;
	void NotifyUserSettingChanged(const std::string &category, const std::string &name) override;
	bool OutputsActive() const override;
	vuk_output *ReplayBufferOutput() const override;
	void SetService(vuk_service *newService) override;
	std::shared_ptr<Auth> Account() const override;
	void SetAccount(std::shared_ptr<Auth> account) override;
	void NotifyBroadcastFlowEnabled(bool enabled) override;
	std::filesystem::path CurrentProfileFolder() const override;
	std::vector<vuk_canvas *> CollectionCanvases() const override;
	void ApplyStudioLayout(bool portrait) override;
	void SetDrawSafeAreas(bool draw) override;
	void SetDrawSpacingHelpers(bool draw) override;
	void UpdateProjectorCursors() override;
	void SetProjectorsAlwaysOnTop(bool onTop) override;
	vuk_scene *CurrentScene() const override;
	std::vector<VUKScene> ListedScenes() const override;
	vuk_weak_source *CopiedFilter() const override;
	void SetCopiedFilter(vuk_weak_source *filter) override;
	int TransitionDuration() const override;
	bool ShutdownHandled() const override;
	const std::string &PatronJson() const override;
	bool PatronJsonRequested() const override;
	void RequestPatronJson(const std::string &url, QObject *context, std::function<void()> done) override;
	bool VirtualCamAvailable() const override;
	void CountOutputBlock(bool open) override;
	bool HasSceneCollection(const std::string &name) const override;
	void NotifyMixerStatusChanged(const QString &sourceUuid) override;
	QMetaObject::Connection WatchProfileSettings(QObject *receiver, SettingHandler handler) override;
	QMetaObject::Connection WatchUserSettings(QObject *receiver, SettingHandler handler) override;
	QMetaObject::Connection WatchMixerStatus(QObject *receiver, StatusHandler handler) override;
	vuk_source *GetCopyFiltersSource() const override;
	void ConnectSourceMenu(QAction *copyFilters, QAction *pasteFilters, QAction *filters,
			       QAction *properties) override;
	void ConnectMixerToolbar(QAction *advancedAudio, QAction *toggleLayout) override;

	void SaveWindowSettings();
	bool ShouldConfirmExit() const;
	void Shutdown();

	bool InitBasicConfig();
	bool InitBasicConfigDefaults();
	int ResetVideo() override;
	// False takes one lock on starting outputs, true gives one back; while any is held, the
	// commands that start streaming, recording, the replay buffer or the virtual camera do nothing.
	void EnableOutputs(bool enable) override;
	bool OutputsEnabled() const { return outputLocks == 0; }
	bool RemigrationOffered(uint32_t baseWidth, uint32_t baseHeight);
	void GetConfigFPS(uint32_t &num, uint32_t &den) const;
	// Reads the profile's "service.json"; false when it holds no service that can be made.
	bool LoadService();
	bool InitService();
	vuk_service *GetService() override;
	void SaveService() override;
	void SetEncoderDefaults();
	void ReplaceUnavailableSimpleEncoders();

	void ScanProfileFolders();
	std::optional<VUKProfile> FindProfile(const std::string &name) const;
	std::filesystem::path ProfileFolderLeftWithoutSettings() const;
	// Throws std::invalid_argument when user.ini names no known profile.
	const VUKProfile &GetCurrentProfile() const;
	void SortProfileNames();
	void RefreshProfiles(bool rescan);
	void SwitchProfileFromMenu(QAction *action);
	// Throws std::logic_error when the profile's basic.ini cannot be opened.
	void ActivateProfile(const VUKProfile &profile, bool reset);
	QStringList CollectRestartReasons(config_t *newConfig) const;
	const VUKProfile &SetupNewProfile(const std::string &name);
	void CreateCleanProfile(const std::string &name, bool withWizard);
	void CloneCurrentProfile(const std::string &name);
	void RenameCurrentProfile(const std::string &newName);
	void DeleteProfileFolder(const VUKProfile &profile);

	// Scene collections: the cache and menu, the file and its saving, activation and loading.
	void ScanSceneCollectionFiles();
	std::optional<VUKSceneCollection> GetSceneCollectionByName(const std::string &name) const;
	// Throws std::invalid_argument when user.ini names no known collection.
	VUKSceneCollection &GetCurrentSceneCollection();
	void SortSceneCollectionNames();
	void SwitchSceneCollectionFromMenu(QAction *action);
	void ActivateSceneCollection(VUKSceneCollection collection);
	void Load(VUKSceneCollection &collection);
	// Tells the user which collection file could not be read and where its unreadable copies are.
	void ReportUnreadableCollection(const VUKSceneCollection &collection, const SceneCollectionRead &read);
	// Takes over the reference to data.
	void LoadData(vuk_data *data, VUKSceneCollection &collection);
	void CreateDefaultScene(bool firstStart);
	void QueueCommandLineStarts();
	void LoadGlobalAudioSource(const char *key, uint32_t channel, vuk_data *data);
	void Save(const VUKSceneCollection &collection);
	// Writes at once unless saving is suspended.
	void SaveProjectNow();
	// The collection step of start-up: the --collection one, the configured one, or a new one.
	void LoadStartupSceneCollection();
	// The load-time coordinate decision; true when the video must be restored after the load.
	bool DecideCoordinateMode(vuk_data *data, VUKSceneCollection &collection);

	// The collection's transitions: the defaults, the saved ones and the one on output channel 0.
	void InitDefaultTransitions();
	void ConnectTransitionSignals(vuk_source *transition);
	void AddTransitionToTables(vuk_source *transition);
	VUKSource GetCurrentTransition() const;
	// Borrowed; null when no transition has that name.
	vuk_source *FindTransition(const char *name) const;
	void SelectTransition(const std::string &uuid, bool apply);
	void LoadTransitions(vuk_data_array *transitions, vuk_missing_files_t *missingFiles);
	vuk_data_array *SaveTransitions() const;
	void EnableTransitionWidgets(bool enable);
	// The scene's own transition for ordinary program changes, with a new reference.
	VUKSource GetSceneTransitionOverride(vuk_source *scene) const;
	// Studio-mode presets of the collection, their buttons and hotkeys.
	void CreateDefaultQuickTransitions();
	void LoadQuickTransitions(vuk_data_array *array);
	vuk_data_array *SaveQuickTransitions() const;
	void ClearQuickTransitions();
	void RegisterQuickTransitionHotkey(QuickTransition &quick);
	void RefreshQuickTransitions();
	void RemoveQuickTransitionButtons();
	// In any mode, unlike the removal above.
	void ClearQuickTransitionButtons();
	void RebuildQuickTransitionButtons();
	void AddQuickTransitionButton(int id);
	QMenu *CreateQuickTransitionMenu(QWidget *parent, QuickTransition *quick);
	QuickTransition *FindQuickTransition(int id);
	void AddQuickTransition(QObject *entry);
	void ChangeQuickTransition(QObject *entry);
	void ChangeQuickTransitionDuration(QObject *box, int duration);
	void RemoveQuickTransition(int id);
	// The scene list's and the sources list's transition submenus; the caller owns them.
	QMenu *CreatePerSceneTransitionMenu();
	QMenu *CreateVisibilityTransitionMenu(bool visible);
	void PasteShowHideTransition(vuk_sceneitem *item, bool show, vuk_source *transition, int duration);
	void ChooseVisibilityTransition(bool show, const std::string &id);
	void AddVisibilityTransitionUndo(vuk_sceneitem *item, bool show, const std::string &before);
	// Studio mode: the program view, the column of controls beside it and the scene-name labels.
	bool IsPreviewProgramMode() const { return previewProgramMode; }
	void SetPreviewProgramMode(bool enabled);
	void UpdatePreviewProgramIndicators();
	void CreateProgramDisplay();
	void CreateProgramOptions();
	void ResizeProgram(uint32_t cx, uint32_t cy);
	QMenu *CreateStudioOptionsMenu();
	static void RenderProgram(void *data, uint32_t cx, uint32_t cy);
	void ResetTBar();
	// A removed scene leaves the program and every stored switch target.
	void DropRemovedSceneFromProgram(vuk_source *removed);

	// Core signal handlers: their data is the QObject whose slots they invoke by name.
	static void SourceCreated(void *data, calldata *params);
	static void SourceRemoved(void *data, calldata *params);
	static void SourceRenamed(void *data, calldata *params);
	static void CanvasRemoved(void *data, calldata *params);

	void UpdateTitleBar();
	static VUKPromptResult PromptForName(QWidget *parent, const VUKPromptRequest &request,
					     const VUKPromptCallback &validator);

	void ApplyDockCorners(bool side);
	void AttachDock(QDockWidget *dock, bool browserDock);
	// The custom browser docks: the Docks-menu entry with the saved docks, and their list.
	void SetupBrowserDocksMenu();
	void LoadExtraBrowserDocks();
	void SaveExtraBrowserDocks();
	void AddExtraBrowserDock(const QString &title, const QString &url, const QString &uuid, bool firstCreate);
	void OpenCustomBrowserDocksDialog();
	// Waits for the browser panel library with the UI taking no input, then makes the cookie store.
	static void InitBrowserPanelSafeBlock();
	void DetachDock(const QString &objectName);
	bool IsDockNameTaken(const QString &name) const;
	void RegisterCustomDock(QDockWidget *dock);

	vuk_sceneitem *GetSceneItemAtRow(QListView *view, int row) const;

	undo_stack &UndoStack() override { return undoStack; }

	// Opens the filters window of the source, after closing the open one; nothing when that refuses.
	void CreateFiltersWindow(vuk_source *source);
	// Records a paste of filters onto the source: both sides rebuild its chain from their backup.
	void CreateFilterPasteUndoRedoAction(const QString &text, vuk_source *source, vuk_data_array *undo_array,
					     vuk_data_array *redo_array);
	// Runs the paste onto the destination and records it under the text, with its chain before and after.
	void PasteFiltersWithUndo(const QString &text, vuk_source *destination,
				  const std::function<void()> &paste) override;
	Ui::VUKBasic *Form() const { return ui.get(); }

	QIcon GetImageIcon() const { return imageIcon; }
	QIcon GetColorIcon() const { return colorIcon; }
	QIcon GetSlideshowIcon() const { return slideshowIcon; }
	QIcon GetAudioInputIcon() const { return audioInputIcon; }
	QIcon GetAudioOutputIcon() const { return audioOutputIcon; }
	QIcon GetDesktopCapIcon() const { return desktopCapIcon; }
	QIcon GetWindowCapIcon() const { return windowCapIcon; }
	QIcon GetGameCapIcon() const { return gameCapIcon; }
	QIcon GetCameraIcon() const { return cameraIcon; }
	QIcon GetTextIcon() const { return textIcon; }
	QIcon GetMediaIcon() const { return mediaIcon; }
	QIcon GetBrowserIcon() const { return browserIcon; }
	QIcon GetGroupIcon() const { return groupIcon; }
	QIcon GetSceneIcon() const { return sceneIcon; }
	QIcon GetDefaultIcon() const { return defaultIcon; }
	QIcon GetAudioProcessOutputIcon() const { return audioProcessOutputIcon; }

      signals:
	void mainWindowClosed();
	void appSettingChanged(std::string category, std::string name);
	void userSettingChanged(std::string category, std::string name);
	void profileSettingChanged(std::string category, std::string name);
	void mixerStatusChanged(const QString &sourceUuid);
	void CanvasResized(uint32_t width, uint32_t height);
	void OutputResized(uint32_t width, uint32_t height);
	void PreviewZoomIn();
	void PreviewZoomOut();
	void PreviewResetZoom();
	void RecordingStarted(bool pausable = false);
	void RecordingPaused();
	void RecordingUnpaused();
	void RecordingStopping();
	void RecordingStopped();
	void ReplayBufEnabled(bool enabled);
	void ReplayBufStarted();
	void ReplayBufStopping();
	void ReplayBufStopped();
	void StreamingPreparing();
	void StreamingStarting(bool broadcastAutoStart);
	void StreamingStarted(bool withDelay = false);
	void StreamingStopping();
	void StreamingStopped(bool withDelay = false);
	void PreviewProgramModeChanged(bool enabled);
	void TransitionAdded(const QString &name, const QString &uuid);
	void TransitionRenamed(const QString &uuid, const QString &newName);
	void TransitionRemoved(const QString &uuid);
	void TransitionsCleared();
	void CurrentTransitionChanged(const QString &uuid);
	void TransitionDurationChanged(int duration);
	void VirtualCamEnabled();
	void VirtualCamStarted();
	void VirtualCamStopped();
	void BroadcastFlowEnabled(bool enabled);
	void BroadcastStreamReady(bool ready);
	void BroadcastStreamActive();
	void BroadcastStreamStarted(bool autoStop);

      public slots:
	void close();
	void UpdatePatronJson(const QString &text, const QString &error);
	void UpdateEditMenu();
	void applicationShutdown();
	void toggleMixerLayout();

      private slots:
	void on_actionCopySource_triggered();
	void on_actionPasteRef_triggered();
	void on_actionPasteDup_triggered();
	void on_actionCopyFilters_triggered();
	void on_actionPasteFilters_triggered();
	void SourcePasteFilters(const VUKSource &source, const VUKSource &dstSource);
	void SceneCopyFilters();
	void ScenePasteFilters();
	void on_actionCopyTransform_triggered();
	void on_actionPasteTransform_triggered();

      public slots:
	void actionCopyFilters();
	void actionPasteFilters();

      private slots:
	void on_toggleContextBar_toggled(bool visible);

      public slots:
	void ShowContextBar();
	void HideContextBar();
	void ClearContextBar();
	void UpdateContextBar(bool force = false);
	void UpdateContextBarDeferred(bool force = false) override;
	void UpdateContextBarVisibility();

      private slots:
	void on_resetDocks_triggered(bool force = false);
	void on_lockDocks_toggled(bool lock);
	void on_sideDocks_toggled(bool side);
	void RepairCustomExtraDockName();
	void ProcessHotkey(vuk_hotkey_id id, bool pressed);
	void ResetStatsHotkey();
	void SetImageIcon(const QIcon &icon);
	void SetColorIcon(const QIcon &icon);
	void SetSlideshowIcon(const QIcon &icon);
	void SetAudioInputIcon(const QIcon &icon);
	void SetAudioOutputIcon(const QIcon &icon);
	void SetDesktopCapIcon(const QIcon &icon);
	void SetWindowCapIcon(const QIcon &icon);
	void SetGameCapIcon(const QIcon &icon);
	void SetCameraIcon(const QIcon &icon);
	void SetTextIcon(const QIcon &icon);
	void SetMediaIcon(const QIcon &icon);
	void SetBrowserIcon(const QIcon &icon);
	void SetGroupIcon(const QIcon &icon);
	void SetSceneIcon(const QIcon &icon);
	void SetDefaultIcon(const QIcon &icon);
	void SetAudioProcessOutputIcon(const QIcon &icon);
	void on_actionMainUndo_triggered();
	void on_actionMainRedo_triggered();
	void ToggleAlwaysOnTop();
	void SetShowing(bool showing);
	void ToggleShowHide();
	void on_actionShowAbout_triggered();
	void on_actionFullscreenInterface_triggered();
	void on_actionRemux_triggered();
	void on_action_Settings_triggered();
	void on_actionShowMacPermissions_triggered();
	void on_actionShowLogs_triggered();
	void on_actionUploadCurrentLog_triggered();
	void on_actionUploadLastLog_triggered();
	void on_actionViewCurrentLog_triggered();
	void on_actionCheckForUpdates_triggered();
	void on_actionRepair_triggered();
	void on_actionShowWhatsNew_triggered();
	void on_actionRestartSafe_triggered();
	void on_actionShowCrashLogs_triggered();
	void on_actionUploadLastCrashLog_triggered();
	void on_VUKBasic_customContextMenuRequested(const QPoint &pos);
	void on_actionHelpPortal_triggered();
	void on_actionWebsite_triggered();
	void on_actionDiscord_triggered();
	void on_actionReleaseNotes_triggered();
	void on_actionShowSettingsFolder_triggered();
	void on_actionShowProfileFolder_triggered();
	void on_actionAlwaysOnTop_triggered();
	void on_toggleListboxToolbars_toggled(bool visible);
	void on_toggleStatusBar_toggled(bool visible);
	void on_autoConfigure_triggered();
	void on_stats_triggered();
	void on_ondelPlayground_triggered();
	void on_resetUI_triggered();
	void logUploadFinished(const QString &text, const QString &error, VUK::LogFileType uploadType);
	void updateCheckFinished();

      public slots:
	void on_actionAdvAudioProperties_triggered();

      private slots:
	void ResizeOutputSizeOfSource();
	void on_actionOpenPluginManager_triggered();
	void PreviewScalingModeChanged(int value);
	void ColorChange();
	void EnablePreview();
	void DisablePreview();
	void setPreviewScalingWindow();
	void setPreviewScalingCanvas();
	void setPreviewScalingOutput();
	void on_actionLockPreview_triggered();
	void on_scalingMenu_aboutToShow();
	void on_preview_customContextMenuRequested();
	void on_previewDisabledWidget_customContextMenuRequested();
	void EnablePreviewDisplay(bool enable);
	void TogglePreview();
	void on_actionNewProfile_triggered();
	void on_actionDupProfile_triggered();
	void on_actionRenameProfile_triggered();
	void on_actionRemoveProfile_triggered(bool skipConfirmation = false);
	void on_actionImportProfile_triggered();
	void on_actionExportProfile_triggered();

      public slots:
	bool CreateNewProfile(const QString &name);
	bool CreateDuplicateProfile(const QString &name);
	void DeleteProfile(const QString &profileName);

      private slots:
	void OpenSavedProjector(SavedProjectorInfo *info);
	void OpenPreviewProjector();
	void OpenSourceProjector();
	void OpenMultiviewProjector();
	void OpenSceneProjector();
	void OpenPreviewWindow();
	void OpenSourceWindow();
	void OpenSceneWindow();
	void openMultiviewWindow();
	void on_actionShow_Recordings_triggered();
	void RecordActionTriggered();
	void RecordPauseToggled();

      public slots:
	void StartRecording();
	void StopRecording();
	void RecordingStart();
	void RecordStopping();
	void RecordingStop(int code, const QString &last_error);
	void RecordingFileChanged(const QString &lastRecordingPath);
	void PauseRecording();
	void UnpauseRecording();
	void CheckDiskSpaceRemaining();
	bool RecordingActive();
	void ShowReplayBufferPauseWarning();
	void StartReplayBuffer();
	void StopReplayBuffer();
	void ReplayBufferStart();
	void ReplayBufferSave();
	void ReplayBufferSaved();
	void ReplayBufferStopping();
	void ReplayBufferStop(int code);
	bool ReplayBufferActive() override;

      private slots:
	void ReplayBufferActionTriggered();

      public slots:
	void DeferSaveBegin();
	void DeferSaveEnd();
	void SaveProjectDeferred();
	void SaveProject() override;
	bool CreateNewSceneCollection(const QString &name);

      private slots:
	void on_actionShowMissingFiles_triggered();
	void on_actionNewSceneCollection_triggered();
	void on_actionDupSceneCollection_triggered();
	void on_actionRenameSceneCollection_triggered();
	void on_actionRemoveSceneCollection_triggered(bool skipConfirmation = false);
	void on_actionImportSceneCollection_triggered();
	void on_actionExportSceneCollection_triggered();
	void on_actionRemigrateSceneCollection_triggered();

      public slots:
	bool RemoveCanvas(const VUKCanvas &canvas);

      private slots:
	void RenameSources(const VUKSource &source, const QString &newName, const QString &prevName);
	void ReorderSources(const VUKScene &scene);
	void RefreshSources(const VUKScene &scene);
	void SetDeinterlacingMode();
	void SetDeinterlacingOrder();
	void SetScaleFilter();
	void SetBlendingMethod();
	void SetBlendingMode();
	void on_actionRotate90CW_triggered();
	void on_actionRotate90CCW_triggered();
	void on_actionRotate180_triggered();
	void on_actionFlipHorizontal_triggered();
	void on_actionFlipVertical_triggered();
	void on_actionFitToScreen_triggered();
	void on_actionStretchToScreen_triggered();
	void on_actionCenterToScreen_triggered();
	void on_actionVerticalCenter_triggered();
	void on_actionHorizontalCenter_triggered();
	void on_actionEditTransform_triggered();
	void on_sources_customContextMenuRequested(const QPoint &pos);
	void on_sourcePropertiesButton_clicked();
	void on_sourceFiltersButton_clicked();
	void on_sourceInteractButton_clicked();
	void on_actionAddSource_triggered();
	void on_actionRemoveSource_triggered();
	void on_actionInteract_triggered();
	void on_actionSourceProperties_triggered();
	void on_actionSourceUp_triggered();
	void on_actionSourceDown_triggered();
	void on_actionMoveUp_triggered();
	void on_actionMoveDown_triggered();
	void on_actionMoveToTop_triggered();
	void on_actionMoveToBottom_triggered();
	void on_toggleSourceIcons_toggled(bool visible);
	void OpenFilters(const VUKSource &source = VUKSource());
	void OpenProperties(const VUKSource &source = VUKSource());
	void OpenInteraction(const VUKSource &source = VUKSource());
	void OpenEditTransform(const VUKSceneItem &item = VUKSceneItem());

      public slots:
	void on_actionResetTransform_triggered() override;

      private slots:
	void AddSceneItem(const VUKSceneItem &item);
	void AddScene(const VUKSource &source);
	void RemoveScene(const VUKSource &source);
	void DuplicateSelectedScene();
	void RemoveSelectedScene();
	SourceTreeItem *GetItemWidgetFromSceneItem(vuk_sceneitem_t *sceneItem);
	void on_actionSceneFilters_triggered();
	void on_scenes_currentItemChanged(QListWidgetItem *current, QListWidgetItem *prev);
	void on_scenes_customContextMenuRequested(const QPoint &pos);
	void GridActionClicked();
	void on_actionSceneListMode_triggered();
	void on_actionSceneGridMode_triggered();
	void on_actionAddScene_triggered();
	void on_actionRemoveScene_triggered();
	void on_actionSceneUp_triggered();
	void on_actionSceneDown_triggered();
	void on_scenes_itemDoubleClicked(QListWidgetItem *item);
	void MoveSceneToTop();
	void MoveSceneToBottom();
	void EditSceneName();
	void EditSceneItemName();
	void SceneNameEdited(QWidget *editor);
	void OpenSceneFilters();
	void Screenshot(const VUKSource &source_ = VUKSource());
	void ScreenshotSelectedSource();
	void ScreenshotProgram();
	void ScreenshotScene();

      public slots:
	void DisplayStreamStartError();
	void StartStreaming();
	void StopStreaming();
	void ForceStopStreaming();
	void StreamDelayStarting(int sec);
	void StreamDelayStopping(int sec);
	void StreamingStart();
	void StreamStopping();
	void StreamingStop(int errorcode, const QString &last_error);
	bool StreamingActive();

      private slots:
	void StreamActionTriggered();
	void EnablePreviewProgram();
	void DisablePreviewProgram();
	void ProgramViewContextMenuRequested();
	void OpenStudioProgramProjector();
	void OpenStudioProgramWindow();
	void TogglePreviewProgramMode();
	void IconActivated(QSystemTrayIcon::ActivationReason reason);

      public slots:
	void SetCurrentScene(const VUKSource &scene, bool force = false) override;
	void SetTransition(const VUKSource &transition);
	void OverrideTransition(const VUKSource &transition);
	void TransitionToScene(const VUKScene &scene, bool force = false);
	void TransitionToScene(const VUKSource &scene, bool force = false, bool quickTransition = false,
			       int quickDuration = 0, bool black = false, bool manual = false);
	void SetCurrentTransition(const QString &uuid);
	void SetTransitionDuration(int duration);

      private slots:
	void AddTransition(const char *id);
	void RenameTransition(const VUKSource &transition);
	void TransitionClicked();
	void TransitionStarted();
	void TransitionStopped();
	void TransitionFullyStopped();
	void TriggerQuickTransition(int id);
	void TBarChanged(int value);
	void TBarReleased();
	void on_transitionAdd_clicked();
	void on_transitionRemove_clicked();
	void on_transitionProps_clicked();
	void ShowTransitionProperties();
	void HideTransitionProperties();

      public slots:
	void StartVirtualCam();
	void StopVirtualCam();
	void OnVirtualCamStart();
	void OnVirtualCamStop(int code);
	bool VirtualCamActive();

      private slots:
	void UpdateVirtualCamConfig(const VCamConfig &config);
	void RestartVirtualCam(const VCamConfig &config);
	void RestartingVirtualCam();
	void VirtualCamActionTriggered();
	void OpenVirtualCamConfig();

      public slots:
	void SetupBroadcast();

      protected:
	void closeEvent(QCloseEvent *event) override;
	void dragEnterEvent(QDragEnterEvent *event) override;
	void dragLeaveEvent(QDragLeaveEvent *event) override;
	void dragMoveEvent(QDragMoveEvent *event) override;
	void dropEvent(QDropEvent *event) override;
	void changeEvent(QEvent *event) override;
	bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

      private:
	bool ResetAudio();
	bool MigrateRecFormat(const char *section);
	void LogAvailableEncoders();
	void InitVUKCallbacks();
	// The item of the first selected row of the sources list, or none.
	VUKSceneItem GetCurrentSceneItem() const;
	void UpdateSourceActions();
	void Nudge(int distance, int direction);
	void BroadcastButtonClicked();
	void OnActivate(bool force = false);
	void OnDeactivate();
	// A stop request of the stream, and of the recording and replay buffer that follow it.
	void StopStreamingAndFollowers(bool force);
	void ResizePreview(uint32_t cx, uint32_t cy);
	void UpdatePreviewOverflowSettings() override;
	void CreateTransformUndoAction(const std::string &undoData);
	void ConnectPreviewDrawing();
	void RefreshToolBarStyling();
	void UpdateDisplayColorSpaces();
	void OnScreenOrPreviewChanged();
	void BindDockToggleAction(QDockWidget *dock);
	void SetDocksLocked(bool lock);
	void PlaceDefaultDocks();
	void PlaceStatsDock();
	void RestoreGeometry();
	void MirrorTransitions();
	void WirePreviewScaling();
	void AddNudgeActions();
	void CheckForUpdates(bool manual) override;
	void StartAutomaticUpdateCheck();
	void StartWhatsNewInfoThread();
	void HandleWhatsNewJson(const QString &text);
	void OpenWhatsNewWindow(const QString &url);
	void CreateSourcePopupMenu(int row, bool preview);
	void AddSourcePopupMenu(const QPoint &pos);
	void CreateEditTransformWindow(vuk_sceneitem *item);
	void MoveSceneItem(int movement, const QString &undoText);
	void ChangeSceneIndex(bool relative, int offset, int invalidIndex);
	void ShowMissingFilesDialog(vuk_missing_files_t *files);
	void RefreshSceneCollections(bool refresh = false);
	void AutoRemux(const QString &input, bool noShow = false);

      public:
	// The preview's drawing: its shared vertex buffers and effects, and its draw callback.
	void InitPrimitives();
	void DestroyPrimitives();
	static void RenderMain(void *data, uint32_t cx, uint32_t cy);
	// The preview, the studio program view and the projectors are drawn again: what they show
	// besides the core's pictures (a scene chosen, overlays, guides) changed.
	void RedrawPreviews() override;
	// One entry per screen whose "monitor" property the slot reads.
	void FillProjectorMonitorMenu(QMenu *menu, VUKBasic *target, void (VUKBasic::*slot)());

	// The output handler of the profile's output mode, and the recording folder it writes to.
	void ResetOutputs();
	// ResetOutputs for the windows that change the output settings: a handler that cannot be built
	// is logged and told in a box over the parent, the outputs staying off; false then.
	bool TryResetOutputs(QWidget *parent) override;
	const char *GetCurrentOutputPath();
	bool IsFFmpegOutputToURL();
	bool RecordingPathExists();
	void ShowBadOutputPathMessage(QWidget *parent);
	void ShowDiskSpaceMessage(QWidget *parent);

      public:
	// The automatic remux reports its target here.
	void ShowStatusBarMessage(const QString &message) override;
	// Reports a state change to plug-ins while the front-end callback table is set.
	void OnEvent(enum vuk_frontend_event event);
	VUKProjector *OpenProjector(vuk_source *source, int monitor, ProjectorType type);
	void DeleteProjector(VUKProjector *projector);
	void ClearProjectors();
	VUKDataArrayAutoRelease SaveProjectors();
	void LoadSavedProjectors(vuk_data_array *array);
	// One multiview entry per screen, then a windowed one.
	void UpdateMultiviewProjectorMenu();
	// The row of the first selected source, or -1.
	int GetTopSelectedSourceItem() const;
	// One undo action whose undo and redo put back a scene content record (their JSON texts).
	void CreateSceneUndoRedoAction(const QString &actionName, vuk_data *undoData, vuk_data *redoData);
	void RestoreSceneContent(const std::string &json);
	// The scene list's context menu: the entry part only when the click hit an entry.
	void FillScenesContextMenu(QMenu &popup, bool onEntry);
	// The sources list's and the preview's context menu for a row of the list, -1 for none.
	void FillSourceContextMenu(QMenu &popup, int row, bool preview);
	// The context menu's projector, colour and render option submenus outlive the menu until the
	// next one is built; they are children of the window.
	std::vector<QPointer<QObject>> sourceMenuKept;
	QMenu *NewKeptSourceSubmenu(QMenu &popup, const QString &title);
	// Centring kinds: 0 both axes, 1 vertical, 2 horizontal.
	void AlignSelectionToCanvasCentre(int kind);
	// A new source from a dropped file, link or text, added to the current scene as one undo step.
	void AddDropSource(const char *data, DropType type);

      public:
	VUKStudioAPI *api = nullptr;
	std::vector<VUKSignal> signalHandlers;
	bool loaded = false;
	bool shutdownHandled = false;
	bool confirmingExit = false;
	std::unique_ptr<RemoteTextThread> logUploadThread;
	ConfigFile profileConfig;
	std::unique_ptr<Ui::VUKBasic> ui;
	undo_stack undoStack;
	QPointer<VUKDock> statsDock;
	QByteArray defaultDockState;
	QPointer<VUKDock> controlsDock;
	QPointer<VUKEventFilter> hotkeyEventFilter;

	QIcon imageIcon;
	QIcon colorIcon;
	QIcon slideshowIcon;
	QIcon audioInputIcon;
	QIcon audioOutputIcon;
	QIcon desktopCapIcon;
	QIcon windowCapIcon;
	QIcon gameCapIcon;
	QIcon cameraIcon;
	QIcon textIcon;
	QIcon mediaIcon;
	QIcon browserIcon;
	QIcon groupIcon;
	QIcon sceneIcon;
	QIcon defaultIcon;
	QIcon audioProcessOutputIcon;

	std::unique_ptr<BasicOutputHandler> outputHandler;
	bool previewEnabled = true;
	// Where the canvas picture sits in the preview, in device pixels; read by the draw callback.
	int previewX = 0;
	int previewY = 0;
	int previewCX = 0;
	int previewCY = 0;
	float previewScale = 1.0f;
	bool recentNudge = false;
	QPointer<QTimer> nudgeTimer;
	QPointer<QMenu> previewProjector;
	gs_vertexbuffer *unitQuad = nullptr;
	SafeAreaGuides safeAreaGuides{};
	int outputLocks = 0;
	bool drawSafeAreas = false;
	bool drawSpacingHelpers = true;
	float dpi = 1.0f;
	QPointer<QTimer> diskFullTimer;
	bool recordingRunning = false;
	bool recordingPaused = false;
	std::atomic<int32_t> disableSaving{1};
	std::vector<OwnedCanvas> canvases;
	QPointer<QAction> renameSource;
	QPointer<QAction> renameScene;
	VUKService service;
	QPointer<QTimer> cpuUsageTimer;
	os_cpu_usage_info_t *cpuUsageInfo = nullptr;
	bool streamingStarting = false;
	QPointer<VUKQTDisplay> program;
	bool editPropertiesMode = false;
	bool sceneDuplicationMode = true;
	// Also read by projectors and the multiview on the graphics thread.
	std::atomic<bool> previewProgramMode{false};
	QPointer<QSystemTrayIcon> trayIcon;
	bool swapScenesMode = true;
	std::unique_ptr<QThread> whatsNewBrowserInitThread;
	std::unique_ptr<QThread> updateCheckThread;
	std::unique_ptr<QThread> whatsNewInfoThread;
	bool vcamEnabled = false;

	QStringList pluginDockNames;
	std::vector<std::shared_ptr<QDockWidget>> pluginDocks;
	QStringList customDockNames;
	std::vector<QPointer<QDockWidget>> customDocks;
	std::vector<std::shared_ptr<QDockWidget>> browserDocks;
	QStringList browserDockTitles;
	QStringList browserDockUrls;
	QPointer<QAction> browserDocksSeparator;
	QPointer<VUKExtraBrowsers> extraBrowsersDialog;
	// The active profile's account authorisation; null when there is none.
	std::shared_ptr<Auth> auth;

	std::deque<CopiedSourceEntry> clipboard;
	VUKWeakSource copyFiltersSource;
	// The filter of the filters windows' Copy; it outlives the window it was copied in.
	VUKWeakSource copiedFilter;
	QPointer<VUKBasicFilters> filters;
	bool hasCopiedTransform = false;
	std::string patronJson;
	// The one supporters fetch of the run, started by the first about box.
	std::unique_ptr<RemoteTextThread> patronJsonThread;
	// The preview's scene; the graphics thread draws it.
	SharedScene currentScene;
	// The running screenshot, none when idle; it clears itself when the job is deleted.
	QPointer<ScreenshotObj> screenshotData;
	QString lastScreenshot;
	VUKWeakSource lastProgramScene;
	bool recordingStopping = false;
	bool replayBufferStopping = false;
	bool streamingStopping = false;
	VCamConfig vcamConfig;
	// A virtual camera restart waits for the camera's stop.
	bool vcamRestartPending = false;
	QPointer<QAction> sysTrayStream;
	QPointer<QAction> sysTrayRecord;
	QPointer<QAction> sysTrayReplayBuffer;
	QPointer<QAction> sysTrayVirtualCam;
	vuk_item_transform_info copiedTransformInfo = {};
	vuk_item_crop copiedCropInfo = {};
	QPointer<VUKAbout> about;
	QPointer<VUKWhatsNew> whatsNewWindow;
	QPointer<AudioMixer> audioMixer;
	QPointer<VUKBasicAdvAudio> advAudioWindow;
	QPointer<VUKMissingFiles> missDialog;
	// At most one window of each kind; opening another closes the open one first.
	QPointer<VUKBasicProperties> properties;
	QPointer<VUKBasicInteraction> interaction;
	QPointer<VUKBasicTransform> transformWindow;
	// In opening order; each window deletes itself when it closes.
	std::vector<QPointer<VUKProjector>> projectors;

	std::map<std::string, VUKProfile> profiles;
	QStringList sortedProfileNames;
	bool clearingFailed = false;
	QPointer<QWidget> remux;
	std::shared_future<void> pendingStreamSetup;
	std::unique_ptr<QThread> extraWorkerThread;
	// The callback table lives as long as the window; Shutdown only withdraws it from the library.
	std::unique_ptr<VUKStudioAPI> apiTable;

	// Scene collections and the transition stand-ins.
	std::unordered_map<std::string, VUKSceneCollection> sceneCollectionCache;
	QStringList sortedSceneCollectionNames;
	bool collectionDirty = false;
	VUKData moduleSaveData;
	std::optional<std::pair<uint32_t, uint32_t>> outputBaseResolution;
	// Each entry holds its transition; the list keeps creation and load order.
	std::unordered_map<std::string, VUKSource> transitionsByUuid;
	std::vector<std::string> transitionUuids;
	std::unordered_map<std::string, std::string> transitionUuidByName;
	std::string currentTransitionUuid;
	// Saved entries whose type a restricted run lacks, written back as read.
	std::vector<VUKData> safeModeTransitions;
	std::vector<VUKSignal> transitionSignals;
	std::vector<QuickTransition> quickTransitions;
	int quickTransitionIdCounter = 1;
	int transitionDuration = 300;
	// Borrowed: the table holds the default transitions.
	vuk_source *fadeTransition = nullptr;
	vuk_source *cutTransition = nullptr;
	// The program switch and studio mode; the graphics thread draws the program scene.
	SharedWeakSource programScene;
	VUKWeakSource lastScene;
	VUKWeakSource swapScene;
	VUKSource fadeToBlackScene;
	bool overridingTransition = false;
	bool tBarActive = false;
	QPointer<QLabel> programLabel;
	QPointer<QWidget> programWidget;
	QPointer<QVBoxLayout> programLayout;
	QPointer<QWidget> programOptions;
	QPointer<QPushButton> transitionButton;
	QPointer<QSlider> tBar;
	QPointer<QObject> sizeObserver;
	std::atomic<int> programX{0};
	std::atomic<int> programY{0};
	std::atomic<int> programCX{0};
	std::atomic<int> programCY{0};
	std::atomic<float> programScale{1.0f};
	// The show/hide transition copied from an item.
	VUKWeakSource copiedTransition;
	int copiedTransitionDuration = 0;
	// Raised while a collection loads or its data clears (SceneDataScope); a close or shutdown
	// asked for meanwhile runs once it returns, as tearing the window down would pull it from under
	// the load.
	int sceneDataBusy = 0;
	bool closePostponed = false;
	bool shutdownPostponed = false;
	// Collection operations, clearing scene data, scenes and adding sources.
      public:
	// Throws std::invalid_argument for a taken or unusable name; writes no file.
	VUKSceneCollection &CreateSceneCollectionRecord(const std::string &name);
	// These throw std::invalid_argument or std::logic_error whose text is the log line.
	void SetupNewSceneCollection(const std::string &name);
	void DuplicateSceneCollection(const std::string &name);
	void RenameSceneCollection(const std::string &newName);
	void RemoveSceneCollectionFile(VUKSceneCollection collection);
	void RemoveStaleCollectionBackup(const VUKSceneCollection &collection);
	void ClearSceneData();
	bool QueryRemoveSource(vuk_source *source);
	// Null when the core offers no input type.
	QMenu *BuildAddSourceMenu();
	void AddSourceOfType(const char *type);
	void CreatePropertiesWindow(vuk_source *source);
	void CreateInteractionWindow(vuk_source *source);
	void ResetAudioDevice(const char *sourceId, const char *deviceId, const char *deviceDesc, int channel) override;
	// The mixer's menus connect these by pointer: the window's slot table is fixed.
	void OpenAudioSourceFilters();
	void OpenAudioSourceProperties();
	// Main-window hotkeys, main controls and the system tray.
      public:
	void InitHotkeys();
	void CreateHotkeys();
	void ClearHotkeys();
	void CollectOpenDialogs();
	void UploadLog(const char *file, VUK::LogFileType type) override;
	QIcon GetSourceIcon(const char *id) const override;
	void UpdateSystemTray(bool firstStarted) override;
	void SystemTrayInit();
	void UpdateTrayProjectorMenus();
	void SysTrayNotify(const QString &text, QSystemTrayIcon::MessageIcon icon);

	vuk_hotkey_pair_id streamingHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id recordingHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id pauseHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id replayBufHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id vcamHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id togglePreviewHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_pair_id contextBarHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	// How much of the context bar the central area's width leaves room for.
	enum class ContextBarWidth : int { Collapsed = 0, Narrow = 1, Full = 2 };
	ContextBarWidth ContextBarFit = ContextBarWidth::Full;
	vuk_hotkey_pair_id togglePreviewProgramHotkeys = VUK_INVALID_HOTKEY_PAIR_ID;
	vuk_hotkey_id forceStreamingStopHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id splitFileHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id addChapterHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id transitionHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id statsHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id screenshotHotkey = VUK_INVALID_HOTKEY_ID;
	vuk_hotkey_id sourceScreenshotHotkey = VUK_INVALID_HOTKEY_ID;
	bool recordingPausable = false;
	std::string lastReplayPath;
	bool broadcastAutoStart = true;
	bool broadcastAutoStop = true;
	bool broadcastActive = false;
	bool broadcastReady = false;
	int32_t outputBlockCount = 0;

	QPointer<VUKBasicStats> statsWindow;
	QPointer<VUKLogViewer> logViewer;
	std::vector<QPointer<QDialog>> visibleDialogs;
	std::vector<QPointer<QDialog>> openModalDialogs;
	std::vector<QPointer<QMessageBox>> visibleMessageBoxes;
	std::vector<QPoint> hiddenDialogPositions;

	QPointer<QAction> sysTrayShowHide;
	QPointer<QAction> sysTrayExit;
	// The tray's menus have no parent; the window owns them.
	std::unique_ptr<QMenu> sysTrayMenu;
	std::unique_ptr<QMenu> sysTrayPreviewProjector;
	std::unique_ptr<QMenu> sysTrayProgramProjector;
};
