// The main window's side of the replay buffer: start and stop requests, saving a replay, the
// output's state changes and failure reports, and the warning that pausing a recording does not
// pause the buffer.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "dialogs/do-not-show-again-hint.hpp"
#include "common/locale-string.hpp"
#include "common/ui-validation.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/frontend-api/output-flags.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/proc.h"

#include <QAction>

namespace {

// Starts, stops and saves the replay buffer through the output handler, and reports what became of
// it. A save takes two steps: ReplayBufferSave() asks the output to write, and ReplayBufferSaved()
// later fetches the path, keeps it in lastReplayPath and passes it to AutoRemux(). Each step that
// touches the buffer first makes sure that the handler exists and has one. Starting the buffer
// while a recording is paused raises the same warning as pausing a recording while the buffer
// runs.
constexpr uint64_t minimumReplayDiskSpace = 52428800;

bool has_replay_buffer(const std::unique_ptr<BasicOutputHandler> &handler)
{
	return handler && handler->HasReplayBuffer();
}

// A plain function without arguments, so that it can be wrapped in a VoidFunc and queued.
void show_replay_pause_warning()
{
	ShowDoNotShowAgainHint("WarnedAboutReplayBufferPausing", LocaleString("Output.ReplayBuffer.PauseWarning.Title"),
			       LocaleString("Output.ReplayBuffer.PauseWarning.Text"));
}

} // namespace

void VUKBasic::ReplayBufferActionTriggered()
{
	if (outputHandler && outputHandler->ReplayBufferActive())
		StopReplayBuffer();
	else
		StartReplayBuffer();
}

void VUKBasic::StartReplayBuffer()
{
	// The question about missing sources comes last, so the user is asked only when a start is
	// otherwise possible.
	if (!has_replay_buffer(outputHandler) || outputHandler->ReplayBufferActive() || !OutputsEnabled() ||
	    !UIValidation::ConfirmNoSources(this))
		return;
	if (!RecordingPathExists()) {
		ShowBadOutputPathMessage(this);
		return;
	}
	const char *folder = GetCurrentOutputPath();
	// Without a folder the check is skipped; exactly 52428800 bytes free still passes.
	if (folder && os_get_free_disk_space(folder) < minimumReplayDiskSpace) {
		ShowDiskSpaceMessage(this);
		return;
	}
	OnEvent(VUK_FRONTEND_EVENT_REPLAY_BUFFER_STARTING);
	SaveProject();
	// Warns only if the buffer really started, since a failed start leaves nothing running beside
	// the paused recording.
	if (outputHandler->StartReplayBuffer() && OutputFlags().recordingPaused)
		ShowReplayBufferPauseWarning();
}

void VUKBasic::ReplayBufferSave()
{
	if (!has_replay_buffer(outputHandler) || !outputHandler->ReplayBufferActive())
		return;
	calldata params;
	calldata_init(&params);
	// The call yields no path here; ReplayBufferSaved() asks for it separately.
	proc_handler_call(vuk_output_get_proc_handler(outputHandler->replayBuffer), "save", &params);
	calldata_free(&params);
}

void VUKBasic::ReplayBufferStop(int code)
{
	if (!has_replay_buffer(outputHandler))
		return;
	emit ReplayBufStopped();
	if (sysTrayReplayBuffer)
		sysTrayReplayBuffer->setText(LocaleString("Basic.Main.StartReplayBuffer"));
	blog(LOG_INFO, "==== Replay Buffer Stop ============================================");

	const bool visible = isVisible();
	// Ordered as in RecordingStop(): visible cases first, then the tray. There is no error text
	// from the output, so an encode error gets the general message, and success is not reported.
	if (code == VUK_OUTPUT_UNSUPPORTED && visible)
		VUKMessageBox::critical(this, LocaleString("Output.RecordFail.Title"),
					LocaleString("Output.RecordFail.Unsupported"));
	else if (code == VUK_OUTPUT_NO_SPACE && visible)
		VUKMessageBox::warning(this, LocaleString("Output.RecordNoSpace.Title"),
				       LocaleString("Output.RecordNoSpace.Msg"));
	else if (code != VUK_OUTPUT_SUCCESS && visible)
		VUKMessageBox::critical(this, LocaleString("Output.RecordError.Title"),
					LocaleString("Output.RecordError.Msg"));
	else if (code == VUK_OUTPUT_UNSUPPORTED)
		SysTrayNotify(LocaleString("Output.RecordFail.Unsupported"), QSystemTrayIcon::Warning);
	else if (code == VUK_OUTPUT_NO_SPACE)
		SysTrayNotify(LocaleString("Output.RecordNoSpace.Msg"), QSystemTrayIcon::Warning);
	else if (code != VUK_OUTPUT_SUCCESS)
		SysTrayNotify(LocaleString("Output.RecordError.Msg"), QSystemTrayIcon::Warning);

	OnEvent(VUK_FRONTEND_EVENT_REPLAY_BUFFER_STOPPED);
	OnDeactivate();
}

void VUKBasic::ReplayBufferSaved()
{
	// A notice that arrives after the buffer has stopped is dropped, without event or remux.
	if (!has_replay_buffer(outputHandler) || !outputHandler->ReplayBufferActive())
		return;
	calldata params;
	calldata_init(&params);
	proc_handler_call(vuk_output_get_proc_handler(outputHandler->replayBuffer), "get_last_replay", &params);
	const char *found = calldata_string(&params, "path");
	// Copied before calldata_free(), after which found must not be used. A missing path becomes an
	// empty string, for which AutoRemux() does nothing.
	const QString path = QString::fromUtf8(found ? found : "");
	ShowStatusBarMessage(LocaleString("Basic.StatusBar.ReplayBufferSavedTo").arg(path));
	// Set before the event goes out, so that a listener asking for the last replay gets this one.
	lastReplayPath = path.toStdString();
	calldata_free(&params);
	OnEvent(VUK_FRONTEND_EVENT_REPLAY_BUFFER_SAVED);
	AutoRemux(path, false);
}

void VUKBasic::ShowReplayBufferPauseWarning()
{
	if (config_get_bool(App()->GetUserConfig(), "General", "WarnedAboutReplayBufferPausing"))
		return;
	// A queued call has to store its argument, which Qt can do only for a registered type.
	qRegisterMetaType<VoidFunc>("VoidFunc");
	// Queued, so the hint opens later from the event loop and the pause or start in progress
	// finishes first.
	QMetaObject::invokeMethod(App(), "Exec", Qt::QueuedConnection,
				  Q_ARG(VoidFunc, VoidFunc(show_replay_pause_warning)));
}
