// The main window's start-up: the profile, audio, video, core signals, modules, service and the
// window's restored state, in the order the rest of the program relies on.
#include "main-window/window/vuk-basic-startup.hpp"
#include "main-window/vuk-basic.hpp"

#include "main-window/collections/scene-data-scope.hpp"

#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-dock.hpp"
#include "common/vuk-message-box.hpp"
#include "libvuk/util/audio-monitoring.h"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-modules.h"
#include "libvuk/vuk-output.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "main-window/auth/auth.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "common/browser-panel.hpp"
#include "main-window/window/vuk-basic-startup-modules.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"
#include "mixer/audio-mixer.hpp"

#include "ui_VUKBasic.h"

#include <QSystemTrayIcon>

#include <cstring>

namespace {

// Brings the main window up in VUKInit, which throws a text if the profile, audio, video or
// service fails and raises the finished-loading event as its last step. The order matters:
// settings are loaded before audio and video read them, signals are connected before anything
// creates scenes, and modules are loaded before encoders and outputs are queried. The scene
// collection follows, and the saved dock layout is restored once the docks have their widgets.
// StartupScope cleans up on both return and throw, while the small helpers turn settings and
// result codes into core values or messages.
constexpr const char *init_section = "VUKBasic::VUKInit";

// Ends the start-up's profiler section and frees the failed-module list on every way out.
struct StartupScope {
	// Zeroed, so the destructor has a defined value to free when start-up throws before
	// LoadModules fills it.
	vuk_module_failure_info failures = {};
	~StartupScope()
	{
		vuk_module_failure_info_free(&failures);
		profile_end(init_section);
	}
};

void log_encoders_of(vuk_encoder_type type)
{
	const char *id = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &id); i++) {
		const uint32_t caps = vuk_get_encoder_caps(id);
		// Either bit is enough to leave an encoder out of the log.
		if (caps & (VUK_ENCODER_CAP_DEPRECATED | VUK_ENCODER_CAP_INTERNAL))
			continue;
		if (vuk_get_encoder_type(id) == type)
			blog(LOG_INFO, "\t- %s (%s)", id, vuk_encoder_get_display_name(id));
	}
}

void save_user_config(config_t *user)
{
	config_save_safe(user, "tmp", nullptr);
}

} // namespace

speaker_layout SpeakerLayoutFromSetup(const char *setup)
{
	// Names must match exactly: "5.1" gives SPEAKERS_5POINT1. "Stereo" is not in the table, so it
	// reaches the stereo fallback just as null and unknown names do.
	static const std::pair<const char *, speaker_layout> layouts[] = {
		{"Mono", SPEAKERS_MONO},   {"2.1", SPEAKERS_2POINT1}, {"4.0", SPEAKERS_4POINT0},
		{"4.1", SPEAKERS_4POINT1}, {"5.1", SPEAKERS_5POINT1}, {"7.1", SPEAKERS_7POINT1},
	};
	for (const auto &[name, layout] : layouts)
		if (setup && strcmp(setup, name) == 0)
			return layout;
	return SPEAKERS_STEREO;
}

// Returns string literals, which stay valid while VUKInit throws the pointer and unwinds its
// stack.
const char *VideoResetFailureText(int code)
{
	switch (code) {
	case VUK_VIDEO_MODULE_NOT_FOUND:
		return "Failed to initialize video:  Graphics module not found";
	case VUK_VIDEO_INVALID_PARAM:
		return "Failed to initialize video:  Invalid parameters";
	case -2:
		return "Failed to initialize video:\n\nRequired graphics API functionality not found.  Your GPU may "
		       "not be supported.";
	default:
		return "Failed to initialize video.  Your GPU may not be supported, or your graphics drivers may "
		       "need to be updated.";
	}
}

bool VUKBasic::ResetAudio()
{
	profile_start("VUKBasic::ResetAudio");
	vuk_audio_info2 ai = {};
	ai.samples_per_sec = uint32_t(config_get_uint(Config(), "Audio", "SampleRate"));
	ai.speakers = SpeakerLayoutFromSetup(config_get_string(Config(), "Audio", "ChannelSetup"));
	if (config_get_bool(App()->GetUserConfig(), "Audio", "LowLatencyAudioBuffering")) {
		// Low latency caps buffering at 20 ms and makes it fixed. Otherwise both fields keep the
		// zero and false of the initialiser.
		ai.max_buffering_ms = 20;
		ai.fixed_buffering = true;
	}
	// The result is held in a variable so that the profiler section ends on success and failure
	// alike.
	const bool reset = vuk_reset_audio2(&ai);
	profile_end("VUKBasic::ResetAudio");
	return reset;
}

void VUKBasic::LogAvailableEncoders()
{
	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO, "Available Encoders:");
	blog(LOG_INFO, "  Video Encoders:");
	log_encoders_of(VUK_ENCODER_VIDEO);
	blog(LOG_INFO, "  Audio Encoders:");
	log_encoders_of(VUK_ENCODER_AUDIO);
	blog(LOG_INFO, "==== Startup complete ===============================================");
}

void VUKBasic::VUKInit()
{
	// StartupScope's destructor ends this section, so the two must stay together, with nothing
	// between them that could throw.
	profile_start(init_section);
	StartupScope scope;
	// The start shows boxes and loads a collection: a shutdown that arrives inside one waits until
	// the start has returned, instead of tearing down what the rest of it still uses.
	const SceneDataScope starting(*this);
	config_t *user = App()->GetUserConfig();

	// Failures leave as const char * exceptions, so the caller has to catch that type. ResetAudio
	// reads Config(), so the profile must be loaded first.
	if (!InitBasicConfig())
		throw "Failed to load basic.ini";
	if (!ResetAudio())
		throw "Failed to initialize audio";
	const int video = ResetVideo();
	if (video != 0)
		throw VideoResetFailureText(video);

	if (vuk_audio_monitoring_available()) {
		const char *name = config_get_string(Config(), "Audio", "MonitoringDeviceName");
		const char *id = config_get_string(Config(), "Audio", "MonitoringDeviceId");
		vuk_set_audio_monitoring_device(name, id);
		blog(LOG_INFO, "Audio monitoring device:\n\tname: %s\n\tid: %s", name, id);
	}

	// Connected before the collection is loaded, so that scenes created by the load reach AddScene
	// through SourceCreated.
	InitVUKCallbacks();
	InitHotkeys();

	// Safe mode and bundled-only mode register the safe set and leave the extra search paths out;
	// a normal start does the reverse.
	if (startupOptions.safeMode || startupOptions.onlyBundledPlugins)
		SetSafeModules();
	else
		AddExtraModulePaths();
	SetCoreModules();

	RefreshSceneCollections(true);
	// Failed modules are collected in the scope here and reported only near the end, when the
	// window has been set up.
	App()->LoadModules(&scope.failures);
	BindBrowserPanel();

	// Asked after LoadModules, since modules register the output types. The feature is on only if
	// the output's flags include video.
	vcamEnabled = (vuk_get_output_flags("virtualcam_output") & VUK_OUTPUT_VIDEO) != 0;
	if (vcamEnabled)
		emit VirtualCamEnabled();

	SetEncoderDefaults();
	LogAvailableEncoders();

	if (!InitService())
		throw "Failed to initialize service";
	ResetOutputs();
	CreateHotkeys();
	InitPrimitives();
	UpdateMultiviewProjectorMenu();

	sceneDuplicationMode = config_get_bool(user, "BasicWindow", "SceneDuplicationMode");
	swapScenesMode = config_get_bool(user, "BasicWindow", "SwapScenesMode");
	editPropertiesMode = config_get_bool(user, "BasicWindow", "EditPropertiesMode");
	// The start option or the saved setting is enough to turn studio mode on. The option is then
	// cleared, so it counts only once.
	const bool studioMode = startupOptions.studioMode || config_get_bool(user, "BasicWindow", "PreviewProgramMode");
	startupOptions.studioMode = false;

	audioMixer = new AudioMixer(this);
	ui->mixerDock->setWidget(audioMixer);
	ui->mixerDock->setContextMenuPolicy(Qt::CustomContextMenu);
	connect(ui->mixerDock, &QWidget::customContextMenuRequested, audioMixer,
		&AudioMixer::mixerContextMenuRequested);

	// Without a stored user value the check box keeps the state given by the form. The settings
	// below are applied even when the user never set them.
	if (config_has_user_value(user, "BasicWindow", "ShowListboxToolbars"))
		ui->toggleListboxToolbars->setChecked(config_get_bool(user, "BasicWindow", "ShowListboxToolbars"));
	if (config_has_user_value(user, "BasicWindow", "ShowStatusBar"))
		ui->toggleStatusBar->setChecked(config_get_bool(user, "BasicWindow", "ShowStatusBar"));
	ui->toggleSourceIcons->setChecked(config_get_bool(user, "BasicWindow", "ShowSourceIcons"));
	const bool contextBar = config_get_bool(user, "BasicWindow", "ShowContextToolbars");
	ui->toggleContextBar->setChecked(contextBar);
	// Set explicitly, because setChecked emits nothing when the box already has that state.
	ui->contextContainer->setVisible(contextBar);
	if (contextBar)
		UpdateContextBar(true);
	UpdateEditMenu();

	// Studio mode is on before the load, which then puts the saved program scene in the program and
	// the saved preview scene in the preview.
	SetPreviewProgramMode(studioMode);
	LoadStartupSceneCollection();
	UpdatePreviewProgramIndicators();
	loaded = true;
	previewEnabled = config_get_bool(user, "BasicWindow", "PreviewEnabled");
	// The queued call carries the current mode as its argument: with the preview disabled, the
	// display is still turned on in studio mode and turned off otherwise.
	if (!previewEnabled)
		QMetaObject::invokeMethod(this, "EnablePreviewDisplay", Qt::QueuedConnection,
					  Q_ARG(bool, previewProgramMode));
	// Releases one hold on saving. Unlike DeferSaveEnd, it does not save when the count reaches
	// zero.
	disableSaving--;

	// Hiding needs a system tray and the tray setting as well as a request to start minimised.
	// Without a tray the window is shown, as there would be no icon to bring it back.
	const bool startHidden =
		QSystemTrayIcon::isSystemTrayAvailable() && config_get_bool(user, "BasicWindow", "SysTrayEnabled") &&
		(startupOptions.minimizeToTray || config_get_bool(user, "BasicWindow", "SysTrayWhenStarted"));
	if (!startHidden)
		show();
	if (config_get_bool(user, "BasicWindow", "AlwaysOnTop") || startupOptions.alwaysOnTop) {
		SetAlwaysOnTop(this, true);
		ui->actionAlwaysOnTop->setChecked(true);
	}

	statsDock->setWidget(new VUKBasicStats(statsDock, false));
	VUKBasicStats::InitializeValues();
	// The browser docks are in place before the saved dock state, which gives them their places.
	if (browserPanel)
		SetupBrowserDocksMenu();

	// restoreState returns false for data it cannot use, so a missing or unusable state both lead
	// to the default dock layout.
	const char *dockState = config_get_string(user, "BasicWindow", "DockState");
	if (!dockState || !restoreState(QByteArray::fromBase64(dockState)))
		on_resetDocks_triggered(true);
	// Runs once per user config: ResetDockLock23 marks it as done. Removing the user value lets
	// DocksLocked fall back to its default, which the next read picks up.
	if (config_get_bool(user, "General", "Pre23Defaults") && !config_get_bool(user, "General", "ResetDockLock23")) {
		config_set_bool(user, "General", "ResetDockLock23", true);
		config_remove_value(user, "BasicWindow", "DocksLocked");
		save_user_config(user);
	}
	const bool docksLocked = config_get_bool(user, "BasicWindow", "DocksLocked");
	on_lockDocks_toggled(docksLocked);
	{
		// The slot has just been called directly, so that it runs even if the box already has this
		// state. Blocking signals keeps setChecked from running it a second time.
		QSignalBlocker blocker(ui->lockDocks);
		ui->lockDocks->setChecked(docksLocked);
	}
	const bool sideDocks = config_get_bool(user, "BasicWindow", "SideDocks");
	ui->sideDocks->setChecked(sideDocks);
	ApplyDockCorners(sideDocks);
	UpdateSystemTray(true);

	const bool previousRun = config_has_user_value(App()->GetAppConfig(), "General", "LastVersion");
	// Despite its name, FirstRun is true once a first run has taken place. The set-up wizard is
	// queued until the event loop runs, and is skipped if an earlier version was recorded or an
	// output is active.
	if (!config_get_bool(user, "General", "FirstRun")) {
		config_set_bool(user, "General", "FirstRun", true);
		save_user_config(user);
		if (!previousRun && !(outputHandler && outputHandler->Active()))
			QMetaObject::invokeMethod(this, "on_autoConfigure_triggered", Qt::QueuedConnection);
	}

	emit userSettingChanged("BasicWindow", "VerticalVolumeControl");
	if (config_get_bool(Config(), "General", "OpenStatsOnStartup"))
		on_stats_triggered();

	StartAutomaticUpdateCheck();

	ui->viewMenu->addSeparator();
	delete ui->actionShowMacPermissions;
	// Cleared so that the form keeps no dangling pointer; later code must expect null here.
	ui->actionShowMacPermissions = nullptr;
	if (startupOptions.disableUpdater) {
		ui->actionCheckForUpdates->setEnabled(false);
		ui->actionRepair->setEnabled(false);
	}
	if (startupOptions.safeMode)
		ui->actionRestartSafe->setText(LocaleString("Basic.MainMenu.Help.RestartNormal"));
	UpdatePreviewProgramIndicators();
	if (browserPanel)
		StartWhatsNewInfoThread();

	if (config_get_bool(user, "LogViewer", "ShowLogStartup"))
		on_actionViewCurrentLog_triggered();
	if (!startHidden)
		activateWindow();

	// Puts one module name on each line of a single warning; with a count of zero no box appears.
	if (scope.failures.count) {
		QString names;
		for (size_t i = 0; i < scope.failures.count; i++)
			names += QString::fromUtf8(scope.failures.failed_modules[i]) + "\n";
		VUKMessageBox::warning(this, LocaleString("PluginsFailedToLoad.Title"),
				       LocaleString("PluginsFailedToLoad.Text").arg(names, 0, QChar(' ')));
	}
	Auth::Load();
	// Raised last, so receivers find the collection, docks and authentication step already behind
	// them.
	OnEvent(VUK_FRONTEND_EVENT_FINISHED_LOADING);
}
