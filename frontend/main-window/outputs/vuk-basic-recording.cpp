// The main window's side of recording: start and stop requests with their folder and disk checks,
// pause and resume, the recording output's state changes and failure reports, and the remux of
// finished files.
#include "main-window/vuk-basic.hpp"

#include "common/locale-string.hpp"
#include "common/ui-validation.hpp"
#include "common/vuk-message-box.hpp"
#include "dialogs/vuk-remux.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/outputs/vuk-basic-status-bar.hpp"

#include "ui_VUKBasic.h"

#include "app/shell-helpers.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"

#include <QAction>
#include <QFileInfo>
#include <QTimer>

#include <cstring>
#include <strings.h>

namespace {

// Below this a recording or replay buffer neither starts nor keeps running.
constexpr uint64_t minimumFreeDiskSpace = 52428800;

// A null folder counts as not low, so a missing path never blocks anything here. The limit itself
// still passes: exactly 52428800 bytes (50 MiB) free is enough, one byte less is not.
bool low_disk_space(const char *folder)
{
	return folder && os_get_free_disk_space(folder) < minimumFreeDiskSpace;
}

void set_tray_text(QAction *entry, const char *key)
{
	if (entry)
		entry->setText(LocaleString(key));
}

// Pause, unpause and toggle all test this first, because they hand fileOutput straight to the
// output calls.
bool has_file_output(BasicOutputHandler *handler)
{
	return handler && handler->fileOutput;
}

} // namespace

// Works as a toggle: a running recording is stopped, otherwise one is started. The questions to
// the user are asked here, so a direct call to StartRecording() or StopRecording() skips them.
void VUKBasic::RecordActionTriggered()
{
	if (outputHandler && outputHandler->RecordingActive()) {
		// The question needs a visible window; when hidden, the stop goes ahead unasked. No is the
		// default button, so confirming by reflex keeps the recording running.
		if (config_get_bool(App()->GetUserConfig(), "BasicWindow", "WarnBeforeStoppingRecord") && isVisible() &&
		    VUKMessageBox::question(this, LocaleString("ConfirmStopRecord.Title"),
					    LocaleString("ConfirmStopRecord.Text"), QMessageBox::Yes | QMessageBox::No,
					    QMessageBox::No) == QMessageBox::No)
			return;
		StopRecording();
		return;
	}
	if (UIValidation::ConfirmNoSources(this))
		StartRecording();
}

void VUKBasic::StartRecording()
{
	// Returning silently here makes a repeated start request harmless while a recording is already
	// active.
	if (!outputHandler || outputHandler->RecordingActive() || !OutputsEnabled())
		return;
	if (!RecordingPathExists()) {
		ShowBadOutputPathMessage(this);
		return;
	}
	// A recording sent to a URL does not fill the output folder, so its free space is not checked.
	if (!IsFFmpegOutputToURL() && low_disk_space(GetCurrentOutputPath())) {
		ShowDiskSpaceMessage(this);
		return;
	}
	// Sent only after every check has passed, so a refused start raises no event, and before the
	// handler is asked to start.
	OnEvent(VUK_FRONTEND_EVENT_RECORDING_STARTING);
	SaveProject();
	outputHandler->StartRecording();
}

// Only requests the stop. The status bar, tray text and stopped event follow in RecordingStop().
// The project is saved and OnDeactivate() called even when nothing is recording.
void VUKBasic::StopRecording()
{
	SaveProject();
	if (outputHandler && outputHandler->RecordingActive())
		outputHandler->StopRecording(recordingStopping);
	OnDeactivate();
}

// Brings the window into line with an output that is now running; StartRecording() only asks for
// it. RecordingStop() undoes the status bar, tray text and timer changes made here.
void VUKBasic::RecordingStart()
{
	ui->statusbar->OnRecordingStarted();
	emit RecordingStarted(recordingPausable);
	set_tray_text(sysTrayRecord, "Basic.Main.StopRecording");
	recordingStopping = false;
	OnEvent(VUK_FRONTEND_EVENT_RECORDING_STARTED);
	// Ticks once a second for as long as the recording lasts. The test keeps a timer that is
	// already running from having its interval restarted.
	if (diskFullTimer && !diskFullTimer->isActive())
		diskFullTimer->start(1000);
	OnActivate(false);
	blog(LOG_INFO, "==== Recording Start ===============================================");
}

// Resets the controls first, then reports the result in exactly one way, and last sends the event,
// stops the disk timer and hands the file to AutoRemux().
void VUKBasic::RecordingStop(int code, const QString &last_error)
{
	ui->statusbar->OnRecordingStopped();
	emit RecordingStopped();
	set_tray_text(sysTrayRecord, "Basic.Main.StartRecording");
	blog(LOG_INFO, "==== Recording Stop ================================================");

	const bool visible = isVisible();
	// The order of this chain matters. Visible failures are tested first, specific codes before
	// the general one, so any failure that gets past them belongs to a hidden window and goes to
	// the tray. For example, no space while hidden skips all four message boxes and ends in the
	// tray notice for it.
	if (code == VUK_OUTPUT_UNSUPPORTED && visible) {
		VUKMessageBox::critical(this, LocaleString("Output.RecordFail.Title"),
					LocaleString("Output.RecordFail.Unsupported"));
	} else if (code == VUK_OUTPUT_ENCODE_ERROR && visible) {
		const QString text =
			last_error.isEmpty()
				? LocaleString("Output.RecordError.EncodeErrorMsg")
				: LocaleString("Output.RecordError.EncodeErrorMsg.LastError").arg(last_error);
		VUKMessageBox::warning(this, LocaleString("Output.RecordError.Title"), text);
	} else if (code == VUK_OUTPUT_NO_SPACE && visible) {
		VUKMessageBox::warning(this, LocaleString("Output.RecordNoSpace.Title"),
				       LocaleString("Output.RecordNoSpace.Msg"));
	} else if (code != VUK_OUTPUT_SUCCESS && visible) {
		QString text = LocaleString("Output.RecordError.Msg");
		if (!last_error.isEmpty())
			text += "<br><br>" + last_error;
		VUKMessageBox::critical(this, LocaleString("Output.RecordError.Title"), text);
	} else if (code == VUK_OUTPUT_UNSUPPORTED) {
		SysTrayNotify(LocaleString("Output.RecordFail.Unsupported"), QSystemTrayIcon::Warning);
	} else if (code == VUK_OUTPUT_NO_SPACE) {
		SysTrayNotify(LocaleString("Output.RecordNoSpace.Msg"), QSystemTrayIcon::Warning);
	} else if (code != VUK_OUTPUT_SUCCESS) {
		// An encode error with the window hidden also lands here, as it has no tray text of its
		// own.
		SysTrayNotify(LocaleString("Output.RecordError.Msg"), QSystemTrayIcon::Warning);
	} else if (!last_error.isEmpty() && visible) {
		// Saved, but not as asked: a hybrid file that could not be rewritten stays fragmented.
		VUKMessageBox::warning(this, LocaleString("Output.RecordWarning.Title"), last_error);
	} else if (!last_error.isEmpty()) {
		SysTrayNotify(last_error, QSystemTrayIcon::Warning);
	} else if (outputHandler) {
		// Reached only on success with no message from the output, so the path is announced just
		// for a recording that ended without complaint.
		ShowStatusBarMessage(LocaleString("Basic.StatusBar.RecordingSavedTo")
					     .arg(QString::fromStdString(outputHandler->LastRecordingPath())));
	}

	OnEvent(VUK_FRONTEND_EVENT_RECORDING_STOPPED);
	if (diskFullTimer && diskFullTimer->isActive())
		diskFullTimer->stop();
	// Runs whatever the code was, so a recording that ended in an error is offered for remuxing
	// too.
	if (outputHandler)
		AutoRemux(QString::fromStdString(outputHandler->LastRecordingPath()), false);
	OnDeactivate();
}

void VUKBasic::PauseRecording()
{
	if (!recordingPausable || !has_file_output(outputHandler.get()) || OutputFlags().recordingPaused)
		return;
	// The flag, icons and event change only once the output has accepted the pause; if it refuses,
	// everything still shows a running recording.
	if (!vuk_output_pause(outputHandler->fileOutput, true))
		return;
	OutputFlags().recordingPaused = true;
	emit RecordingPaused();
	ui->statusbar->OnRecordingPaused();
	TaskbarOverlaySetStatus(TaskbarOverlayStatus::Paused);
	if (trayIcon && trayIcon->isVisible())
		trayIcon->setIcon(QIcon::fromTheme("vuk-tray-paused", QIcon(":/res/images/vuk_paused.png")));
	OnEvent(VUK_FRONTEND_EVENT_RECORDING_PAUSED);
	// The replay buffer goes on while the recording is paused, which the user may not expect.
	if (OutputFlags().replayBufferActive)
		ShowReplayBufferPauseWarning();
}

// Mirrors PauseRecording(): it needs the paused flag set, and likewise changes nothing until the
// output has agreed.
void VUKBasic::UnpauseRecording()
{
	if (!recordingPausable || !has_file_output(outputHandler.get()) || !OutputFlags().recordingPaused)
		return;
	if (!vuk_output_pause(outputHandler->fileOutput, false))
		return;
	OutputFlags().recordingPaused = false;
	emit RecordingUnpaused();
	ui->statusbar->OnRecordingUnpaused();
	TaskbarOverlaySetStatus(TaskbarOverlayStatus::Active);
	if (trayIcon && trayIcon->isVisible())
		trayIcon->setIcon(QIcon::fromTheme("vuk-tray-active", QIcon(":/res/images/tray_active.png")));
	OnEvent(VUK_FRONTEND_EVENT_RECORDING_UNPAUSED);
}

void VUKBasic::RecordPauseToggled()
{
	if (!recordingPausable || !has_file_output(outputHandler.get()))
		return;
	// Asks the output itself for its state, while the two methods called then check the shared
	// flag as well.
	if (vuk_output_paused(outputHandler->fileOutput))
		UnpauseRecording();
	else
		PauseRecording();
}

void VUKBasic::ShowDiskSpaceMessage(QWidget *parent)
{
	blog(LOG_ERROR, "Recording stopped because of low disk space");
	VUKMessageBox::critical(parent, LocaleString("Output.RecordNoSpace.Title"),
				LocaleString("Output.RecordNoSpace.Msg"));
}

// Applies the same limit to running outputs that StartRecording() applies before a start, and
// stops both the recording and the replay buffer, as both use up the folder's space.
void VUKBasic::CheckDiskSpaceRemaining()
{
	if (!low_disk_space(GetCurrentOutputPath()))
		return;
	// Both stops are requested before the message is shown, so they do not wait for the user to
	// answer it.
	StopRecording();
	if (outputHandler && outputHandler->HasReplayBuffer())
		StopReplayBuffer();
	ShowDiskSpaceMessage(this);
}

void VUKBasic::AutoRemux(const QString &input, bool noShow)
{
	config_t *profile = Config();
	if (!config_get_bool(profile, "Video", "AutoRemux"))
		return;
	const char *mode = config_get_string(profile, "Output", "Mode");
	// A missing mode counts as simple. The result also picks the settings section from which the
	// format is read below.
	const bool simple = !mode || strcmp(mode, "Simple") == 0;
	if (!simple) {
		// In advanced mode, recordings made by the custom FFmpeg output are left as they are.
		const char *type = config_get_string(profile, "AdvOut", "RecType");
		if (type && strcasecmp(type, "FFmpeg") == 0)
			return;
	}
	if (input.isEmpty())
		return;

	const QFileInfo file(input);
	const QString suffix = file.suffix();
	if (suffix.compare("avi", Qt::CaseInsensitive) == 0)
		return;

	// Cuts off the suffix but keeps the dot: "/a/clip.mkv" becomes "/a/clip.", ready for the new
	// ending.
	QString output = input.left(input.size() - suffix.size());
	const char *format = config_get_string(profile, simple ? "SimpleOutput" : "AdvOut", "RecFormat2");
	if (format && strncmp(format, "fragmented", strlen("fragmented")) == 0) {
		// A fragmented file may already have the ending it would be given, so the name gets an
		// extra part: "/a/clip.mp4" becomes "/a/clip.remuxed.mp4" and the input is not its own
		// target.
		output += "remuxed." + suffix;
	} else {
		// The container follows the video codec: ProRes goes into mov, everything else into mp4.
		// With no handler, output or encoder the codec stays null and mp4 is used.
		vuk_encoder *video = outputHandler && outputHandler->fileOutput
					     ? vuk_output_get_video_encoder(outputHandler->fileOutput)
					     : nullptr;
		const char *codec = video ? vuk_encoder_get_codec(video) : nullptr;
		output += codec && strcmp(codec, "prores") == 0 ? "mov" : "mp4";
	}

	auto *window = new VUKRemux(file.absolutePath().toUtf8().constData(), this, true);
	if (!noShow)
		window->show();
	// The remux starts whether or not the window was shown; noShow only hides its progress.
	window->startAutoRemux(input, output);
}
