// The main window's side of streaming: start and stop requests with their confirmations, the
// stream output's state changes and failure messages, and the outputs that follow the stream.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/ui-validation.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/auth/auth.hpp"
#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/outputs/vuk-basic-status-bar.hpp"

#include "ui_VUKBasic.h"

#include "libvuk/util/base.h"
#include "vuk-frontend-api.h"

#include <QAction>

namespace {

bool user_flag(const char *name)
{
	return config_get_bool(App()->GetUserConfig(), "BasicWindow", name);
}

// Enabling by default matters: StartStreaming disables the tray entry while it prepares, and the
// later state changes bring it back through here.
void set_tray_entry(QAction *entry, const char *key, bool enabled = true)
{
	if (!entry)
		return;
	entry->setText(LocaleString(key));
	entry->setEnabled(enabled);
}

struct StopCodeText {
	// Null for an encode error, whose message StreamingStop builds itself.
	const char *description;
	bool appendLastError;
};

// The default also catches VUK_OUTPUT_SUCCESS, so the caller has to check the code before it shows
// the text.
StopCodeText stream_stop_text(int code)
{
	switch (code) {
	case VUK_OUTPUT_BAD_PATH:
		return {"Output.ConnectFail.BadPath", false};
	case VUK_OUTPUT_CONNECT_FAILED:
		return {"Output.ConnectFail.ConnectFailed", true};
	case VUK_OUTPUT_INVALID_STREAM:
		return {"Output.ConnectFail.InvalidStream", false};
	case VUK_OUTPUT_DISCONNECTED:
		return {"Output.ConnectFail.Disconnected", true};
	case VUK_OUTPUT_ENCODE_ERROR:
		return {nullptr, false};
	case VUK_OUTPUT_HDR_DISABLED:
		return {"Output.ConnectFail.HdrDisabled", false};
	default:
		return {"Output.ConnectFail.Error", true};
	}
}

// An account with the broadcast flow streams only into a broadcast; true when the user chose to set one up.
bool ask_to_set_up_broadcast(QWidget *parent)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Information;
	request.title = LocaleString("Output.NoBroadcast.Title");
	request.text = LocaleString("Output.NoBroadcast.Text");
	request.buttons = {{QMessageBox::Yes, LocaleString("Basic.Main.SetupBroadcast"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("Close"), QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Yes;
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}

} // namespace

// Stops a running stream, otherwise starts one after the checks on sources and stream settings and
// then at most one confirmation; a refusal at any step ends the call. The stop, bandwidth test and
// start questions are asked only while the window is visible, so a hidden window goes ahead
// without them.
void VUKBasic::StreamActionTriggered()
{
	if (outputHandler && outputHandler->StreamingActive()) {
		if (user_flag("WarnBeforeStoppingStream") && isVisible() &&
		    VUKMessageBox::question(this, LocaleString("ConfirmStop.Title"), LocaleString("ConfirmStop.Text"),
					    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No)
			return;
		StopStreaming();
		return;
	}

	if (!UIValidation::ConfirmNoSources(this))
		return;
	// An account with an external login brings its own stream settings.
	if (!auth || !auth->external()) {
		switch (UIValidation::ConfirmStreamSettings(this, vuk_service_get_ref(GetService()))) {
		case StreamSettingsCheck::OpenStreamSettings:
			on_action_Settings_triggered();
			return;
		case StreamSettingsCheck::CancelStart:
			return;
		case StreamSettingsCheck::ContinueStart:
			break;
		}
	}
	bool confirm = user_flag("WarnBeforeStartingStream");
	bool bandwidthTest = false;
	if (auth) {
		vuk_data *settings = vuk_service_get_settings(GetService());
		bandwidthTest = vuk_data_get_bool(settings, "bwtest");
		vuk_data_release(settings);
		// The start shows the no-broadcast prompt instead.
		if (auth->broadcastFlow() && !broadcastReady && !broadcastActive)
			confirm = false;
	}
	// The bandwidth test question takes the place of the start confirmation and is asked even when
	// WarnBeforeStartingStream is off.
	if (bandwidthTest && isVisible()) {
		if (VUKMessageBox::question(this, LocaleString("ConfirmBWTest.Title"),
					    LocaleString("ConfirmBWTest.Text"),
					    QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
			return;
	} else if (confirm && isVisible() &&
		   VUKMessageBox::question(this, LocaleString("ConfirmStart.Title"), LocaleString("ConfirmStart.Text"),
					   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No) {
		return;
	}
	StartStreaming();
}

void VUKBasic::StartStreaming()
{
	if (!outputHandler || outputHandler->StreamingActive() || !OutputsEnabled())
		return;
	if (auth && auth->broadcastFlow() && !broadcastActive && !broadcastReady) {
		if (ask_to_set_up_broadcast(this))
			QMetaObject::invokeMethod(this, "SetupBroadcast");
		return;
	}

	emit StreamingPreparing();
	if (sysTrayStream) {
		sysTrayStream->setEnabled(false);
		sysTrayStream->setText(LocaleString("Basic.Main.PreparingStream"));
	}

	// Receives the result of SetupStreaming. The starting event and the saved project come before
	// the output starts; recording and replay buffer follow only once it has started. Either
	// failure goes to DisplayStreamStartError, which takes back the preparing state announced
	// above.
	auto finish = [this](bool ready) {
		if (!ready) {
			DisplayStreamStartError();
			return;
		}
		OnEvent(VUK_FRONTEND_EVENT_STREAMING_STARTING);
		SaveProject();
		emit StreamingStarting(broadcastAutoStart);
		if (sysTrayStream)
			sysTrayStream->setText(LocaleString("Basic.Main.Connecting"));
		if (!outputHandler->StartStreaming(GetService())) {
			DisplayStreamStartError();
			return;
		}
		// Without automatic start the broadcast is not live yet, and BroadcastButtonClicked takes
		// it live later.
		if (broadcastAutoStart) {
			emit BroadcastStreamStarted(broadcastAutoStop);
			broadcastActive = true;
		}
		if (user_flag("RecordWhenStreaming"))
			StartRecording();
		if (user_flag("ReplayBufferWhileStreaming"))
			StartReplayBuffer();
	};
	pendingStreamSetup = outputHandler->SetupStreaming(GetService(), finish);
}

void VUKBasic::DisplayStreamStartError()
{
	// One arm of the conditional is a temporary, so the result is a copy of the handler's text,
	// kept alive by the reference.
	const std::string &lastError = outputHandler ? outputHandler->lastError : std::string();
	const QString message =
		lastError.empty() ? LocaleString("Output.StartFailedGeneric") : LocaleString(lastError.c_str());
	// The controls and the tray are restored before the message box, which blocks until it is
	// answered.
	emit StreamingStopped(false);
	set_tray_entry(sysTrayStream, "Basic.Main.StartStreaming");
	VUKMessageBox::critical(this, LocaleString("Output.StartStreamFailed"), message);
}

void VUKBasic::StopStreaming()
{
	// A request made while streamingStopping is set becomes a forced stop; StreamingStop clears
	// the flag.
	StopStreamingAndFollowers(streamingStopping);
}

void VUKBasic::ForceStopStreaming()
{
	StopStreamingAndFollowers(true);
}

void VUKBasic::StopStreamingAndFollowers(bool force)
{
	SaveProject();
	if (outputHandler && outputHandler->StreamingActive())
		outputHandler->StopStreaming(force);

	// A manually started broadcast that never went live falls back to automatic start and stop.
	// The next test then holds too, so its active and ready flags end up false. A live broadcast
	// without automatic stop passes both tests untouched and stays active and ready.
	if (!broadcastAutoStart && !broadcastActive) {
		broadcastAutoStart = true;
		broadcastAutoStop = true;
		broadcastReady = false;
	}
	if (broadcastAutoStop) {
		broadcastActive = false;
		broadcastReady = false;
	}
	emit BroadcastStreamReady(broadcastReady);
	OnDeactivate();

	// The settings alone decide: with RecordWhenStreaming on and the keep setting off, a recording
	// is stopped even if it was started by hand. The replay buffer follows the same rule.
	if (user_flag("RecordWhenStreaming") && !user_flag("KeepRecordingWhenStreamStops"))
		StopRecording();
	if (user_flag("ReplayBufferWhileStreaming") && !user_flag("KeepReplayBufferStreamStops"))
		StopReplayBuffer();
}

// The true tells listeners that this is the start of the delay; StreamingStart later emits the
// same signal with false.
void VUKBasic::StreamDelayStarting(int seconds)
{
	emit StreamingStarted(true);
	set_tray_entry(sysTrayStream, "Basic.Main.StopStreaming");
	ui->statusbar->OnStreamDelayStarting(seconds);
	OnActivate(false);
}

void VUKBasic::StreamDelayStopping(int seconds)
{
	emit StreamingStopped(true);
	set_tray_entry(sysTrayStream, "Basic.Main.StartStreaming");
	ui->statusbar->OnStreamDelayStopping(seconds);
	OnEvent(VUK_FRONTEND_EVENT_STREAMING_STOPPING);
}

void VUKBasic::StreamingStart()
{
	emit StreamingStarted(false);
	// The reference is held only for this statement; the bar takes a weak one of its own.
	if (const VUKOutputAutoRelease output(vuk_frontend_get_streaming_output()); output)
		ui->statusbar->OnStreamStarted(output);
	set_tray_entry(sysTrayStream, "Basic.Main.StopStreaming");
	OnEvent(VUK_FRONTEND_EVENT_STREAMING_STARTED);
	OnActivate(false);
	blog(LOG_INFO, "==== Streaming Start ===============================================");
}

void VUKBasic::StreamingStop(int code, const QString &last_error)
{
	// A multitrack stream the service refused after it ran is started afresh, without a message.
	const bool restart = code == VUK_OUTPUT_INVALID_STREAM && outputHandler && outputHandler->multitrackVideo &&
			     outputHandler->multitrackVideo->restartOnError;
	// Success silences every message branch below, while the bar, the tray and the front-end
	// events still go through a normal stop.
	if (restart)
		code = VUK_OUTPUT_SUCCESS;
	const StopCodeText text = stream_stop_text(code);
	QString message = text.description ? LocaleString(text.description) : QString();
	if (text.appendLastError && !last_error.isEmpty())
		message += "\n\n" + last_error;

	ui->statusbar->OnStreamStopped();
	emit StreamingStopped(false);
	set_tray_entry(sysTrayStream, "Basic.Main.StartStreaming");
	streamingStopping = false;
	OnEvent(VUK_FRONTEND_EVENT_STREAMING_STOPPED);
	OnDeactivate();
	blog(LOG_INFO, "==== Streaming Stop ================================================");

	// An encode error gets a message box even when the window is hidden. Other failures use a box
	// if it is visible and the tray if not; the tray text cannot be null there, as only the encode
	// error lacks a description.
	if (code == VUK_OUTPUT_ENCODE_ERROR) {
		const QString encodeMessage =
			last_error.isEmpty() ? LocaleString("Output.StreamEncodeError.Msg")
					     : LocaleString("Output.StreamEncodeError.Msg.LastError").arg(last_error);
		VUKMessageBox::information(this, LocaleString("Output.StreamEncodeError.Title"), encodeMessage);
	} else if (code != VUK_OUTPUT_SUCCESS && isVisible()) {
		VUKMessageBox::information(this, LocaleString("Output.ConnectFail.Title"), message);
	} else if (code != VUK_OUTPUT_SUCCESS) {
		SysTrayNotify(LocaleString(text.description), QSystemTrayIcon::Warning);
	}

	if (!broadcastActive)
		emit BroadcastFlowEnabled(auth && auth->broadcastFlow());
	// Queued, so the new start runs only after this stop has been handled to its end. The lookup
	// by name needs StartStreaming to stay invokable.
	if (restart)
		QMetaObject::invokeMethod(this, "StartStreaming", Qt::QueuedConnection);
}

// One button with two turns. With a ready broadcast and neither automatic start nor stop, the
// first press during the stream takes it live and sets broadcastAutoStart; the second therefore
// reaches the other branch and ends broadcast and stream. With both automatic, a press does
// nothing.
void VUKBasic::BroadcastButtonClicked()
{
	if (!broadcastReady || (!broadcastActive && !(outputHandler && outputHandler->StreamingActive())))
		return;
	if (!broadcastAutoStart) {
		broadcastActive = true;
		broadcastAutoStart = true;
		emit BroadcastStreamStarted(broadcastAutoStop);
	} else if (!broadcastAutoStop) {
		broadcastActive = false;
		broadcastReady = false;
		broadcastAutoStop = true;
		StopStreaming();
		emit BroadcastStreamReady(false);
		emit BroadcastFlowEnabled(true);
	}
}
