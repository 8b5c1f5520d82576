// The main window around its output handler: rebuilding it for the profile's output mode, the
// recording folder and its checks, and the window's active state while any output runs.
#include "main-window/vuk-basic.hpp"

#include "app/shell-helpers.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/outputs/advanced-output.hpp"
#include "main-window/outputs/simple-output.hpp"

#include "ui_VUKBasic.h"

#include "libvuk/util/base.h"
#include "libvuk/util/profiler.h"
#include "libvuk/vuk-video.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <strings.h>

namespace {

// Manages the main window's output handler and the window state that depends on it. ResetOutputs
// picks the handler by the profile's mode and replaces it only when nothing is running;
// TryResetOutputs wraps it and turns a thrown error into a message box. The path functions read
// the recording target from the same profile. OnActivate and OnDeactivate lock and unlock the
// profile controls, using the profile menu's enabled state as the record of whether the window is
// active. The text comparisons treat a null setting as no match.
bool text_is(const char *text, const char *expected)
{
	return text && strcmp(text, expected) == 0;
}

bool text_is_ignoring_case(const char *text, const char *expected)
{
	return text && strcasecmp(text, expected) == 0;
}

// Shared encoders cannot pause without pausing the stream.
bool recording_shares_encoders(config_t *profile, bool advanced)
{
	if (!advanced)
		return text_is(config_get_string(profile, "SimpleOutput", "RecQuality"), "Stream");
	if (text_is_ignoring_case(config_get_string(profile, "AdvOut", "RecType"), "FFmpeg"))
		return config_get_bool(profile, "AdvOut", "FFOutputToFile");
	const char *encoder = config_get_string(profile, "AdvOut", "RecEncoder");
	// A missing encoder setting counts as "none", meaning that the recording uses the stream's
	// encoders.
	return !encoder || text_is_ignoring_case(encoder, "none");
}

void set_tray_icon(QSystemTrayIcon *tray, const char *themeName, const char *fallback)
{
	if (tray && tray->isVisible())
		tray->setIcon(QIcon::fromTheme(themeName, QIcon(fallback)));
}

// Null stands for the configured priority. With "High" configured, activation sets "High" and
// deactivation sets "Normal"; with "Normal" configured, the process priority is never touched
// here.
void apply_priority_unless_normal(const char *priority)
{
	const char *configured = config_get_string(App()->GetAppConfig(), "General", "ProcessPriority");
	if (configured && strcmp(configured, "Normal") != 0)
		SetProcessPriority(priority ? priority : configured);
}

} // namespace

// May throw what a handler's constructor throws; callers that want a message box instead use
// TryResetOutputs.
void VUKBasic::ResetOutputs()
{
	profile_start("VUKBasic::ResetOutputs");
	// Ends the profiler section from a destructor, so that it also closes on the early return and
	// when a constructor throws.
	struct SectionEnd {
		~SectionEnd() { profile_end("VUKBasic::ResetOutputs"); }
	} sectionEnd;

	config_t *profile = Config();
	const bool advanced = text_is_ignoring_case(config_get_string(profile, "Output", "Mode"), "Advanced");
	// The zero wait only polls the future and does not block. valid() has to come first, because
	// waiting on a future without shared state is undefined.
	const bool setupPending = pendingStreamSetup.valid() &&
				  pendingStreamSetup.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
	// A handler that is active or still setting up a stream must not be destroyed, so it only
	// takes over the new settings. The mode and recordingPausable stay as they were until a later
	// reset.
	if ((outputHandler && outputHandler->Active()) || setupPending) {
		outputHandler->Update();
		return;
	}

	// The old handler is destroyed before the new one is built. If that constructor throws,
	// outputHandler stays null, which is why other methods test it first.
	outputHandler.reset();
	if (advanced)
		outputHandler = std::make_unique<AdvancedOutput>(this);
	else
		outputHandler = std::make_unique<SimpleOutput>(this);

	const bool replayBuffer = outputHandler && outputHandler->HasReplayBuffer();
	emit ReplayBufEnabled(replayBuffer);
	if (sysTrayReplayBuffer)
		sysTrayReplayBuffer->setEnabled(replayBuffer);
	recordingPausable = !recording_shares_encoders(profile, advanced);
}

// Returns true also when a running handler was only updated. On failure the replay-buffer controls
// are switched off, since no handler is left to serve them.
bool VUKBasic::TryResetOutputs(QWidget *parent)
{
	// Handlers throw their message text, the simple one as a plain string.
	std::string reason;
	try {
		ResetOutputs();
		return true;
	} catch (const char *error) {
		reason = error ? error : "";
	} catch (const std::exception &error) {
		reason = error.what();
	}
	blog(LOG_ERROR, "The outputs could not be created: %s", reason.c_str());
	emit ReplayBufEnabled(false);
	if (sysTrayReplayBuffer)
		sysTrayReplayBuffer->setEnabled(false);
	QString text = LocaleString("Output.ResetFailed.Text");
	if (!reason.empty())
		text += QStringLiteral("\n\n") + QString::fromStdString(reason);
	VUKMessageBox::critical(parent, LocaleString("Output.ResetFailed.Title"), text);
	return false;
}

// The result may be null or empty when the setting is missing; RecordingPathExists checks for
// both.
const char *VUKBasic::GetCurrentOutputPath()
{
	config_t *profile = Config();
	if (text_is(config_get_string(profile, "Output", "Mode"), "Advanced")) {
		const bool ffmpeg = text_is(config_get_string(profile, "AdvOut", "RecType"), "FFmpeg");
		return config_get_string(profile, "AdvOut", ffmpeg ? "FFFilePath" : "RecFilePath");
	}
	return config_get_string(profile, "SimpleOutput", "FilePath");
}

bool VUKBasic::IsFFmpegOutputToURL()
{
	config_t *profile = Config();
	return text_is(config_get_string(profile, "Output", "Mode"), "Advanced") &&
	       text_is(config_get_string(profile, "AdvOut", "RecType"), "FFmpeg") &&
	       !config_get_bool(profile, "AdvOut", "FFOutputToFile");
}

bool VUKBasic::RecordingPathExists()
{
	// A URL target has no folder to check, so it passes.
	if (IsFFmpegOutputToURL())
		return true;
	const char *path = GetCurrentOutputPath();
	return path && *path && QFileInfo(QString::fromUtf8(path)).isDir();
}

void VUKBasic::ShowBadOutputPathMessage(QWidget *parent)
{
	blog(LOG_ERROR, "Recording stopped because of bad output path");
	VUKMessageBox::critical(parent, LocaleString("Output.BadPath.Title"), LocaleString("Output.BadPath.Text"));
}

void VUKBasic::ResizeOutputSizeOfSource()
{
	// The canvas size is left alone while video is active, and the user is not even asked.
	if (vuk_video_active())
		return;

	MessageBoxRequest request;
	request.parent = this;
	request.icon = QMessageBox::Warning;
	request.title = LocaleString("ResizeOutputSizeOfSource");
	request.text = LocaleString("ResizeOutputSizeOfSource.Text") + "\n\n" +
		       LocaleString("ResizeOutputSizeOfSource.Continue");
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	if (GetDialogProvider().ShowMessageBox(request) != QMessageBox::Yes)
		return;

	const VUKSceneItem item = GetCurrentSceneItem();
	VUKSource source = item ? vuk_sceneitem_get_source(item) : nullptr;
	if (!source)
		return;
	const uint32_t width = vuk_source_get_width(source);
	const uint32_t height = vuk_source_get_height(source);
	config_t *profile = Config();
	// Widths are rounded up to a multiple of 4 and heights to a multiple of 2: a 1366x767 source
	// gives 1368x768. Canvas and output get the same size.
	config_set_uint(profile, "Video", "BaseCX", (width + 3) / 4 * 4);
	config_set_uint(profile, "Video", "BaseCY", (height + 1) / 2 * 2);
	config_set_uint(profile, "Video", "OutputCX", (width + 3) / 4 * 4);
	config_set_uint(profile, "Video", "OutputCY", (height + 1) / 2 * 2);

	// The new sizes are in the profile before the resets run, and the item is fitted last, against
	// the resized canvas.
	ResetVideo();
	ResetOutputs();
	config_save_safe(profile, "tmp", nullptr);
	on_actionFitToScreen_triggered();
}

// Only the first output to start gets past this test; for later ones the menu is already disabled.
// The force flag skips the test.
void VUKBasic::OnActivate(bool force)
{
	if (!ui->profileMenu->isEnabled() && !force)
		return;
	ui->profileMenu->setEnabled(false);
	ui->autoConfigure->setEnabled(false);
	App()->IncrementSleepInhibition();
	apply_priority_unless_normal(nullptr);

	vuk_video_info info = {};
	if (vuk_get_video_info(&info))
		outputBaseResolution = std::make_pair(info.base_width, info.base_height);
	TaskbarOverlaySetStatus(TaskbarOverlayStatus::Active);
	set_tray_icon(trayIcon, "vuk-tray-active", ":/res/images/tray_active.png");
}

// Runs its undo steps only when no output is active any more and the menu is still locked, so the
// sleep inhibition is released once per lock. While another output runs, only the tray icon and
// taskbar overlay are refreshed.
void VUKBasic::OnDeactivate()
{
	const bool active = outputHandler && outputHandler->Active();
	if (!active && !ui->profileMenu->isEnabled()) {
		ui->profileMenu->setEnabled(true);
		ui->autoConfigure->setEnabled(true);
		App()->DecrementSleepInhibition();
		apply_priority_unless_normal("Normal");
		TaskbarOverlaySetStatus(TaskbarOverlayStatus::None);
		set_tray_icon(trayIcon, "vuk-tray", ":/res/images/vuk.png");
	} else if (active && trayIcon && trayIcon->isVisible()) {
		// The paused look applies while the handler is still active, so a paused recording does
		// not unlock the profile menu.
		if (OutputFlags().recordingPaused) {
			set_tray_icon(trayIcon, "vuk-tray-paused", ":/res/images/vuk_paused.png");
			TaskbarOverlaySetStatus(TaskbarOverlayStatus::Paused);
		} else {
			set_tray_icon(trayIcon, "vuk-tray-active", ":/res/images/tray_active.png");
			TaskbarOverlaySetStatus(TaskbarOverlayStatus::Active);
		}
	}
}
