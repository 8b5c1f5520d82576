// What both output modes share: the outputs' signal forwarding to the main window, the recording
// file names and the profile's encoder files.
#include "main-window/outputs/basic-output-handler.hpp"

#include "app/output-file-names.hpp"
#include "app/output-file-path.hpp"
#include "main-window/auth/auth.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

#include <QMetaObject>
#include <QString>

#include <cstring>
#include <strings.h>

// Links the outputs to the main window and keeps the state that both output modes share. Each
// signal callback receives the handler as its data pointer, updates the handler's flags and the
// global output flags where the event changes them, and then calls the window's slot by name.
// Outputs are created or reused first, their signals connected next and the start attempted last;
// the destructor cuts all those connections. The remaining methods choose recording file names,
// guard the last recording path with a mutex, and read encoder settings from the profile folder.
std::shared_future<void> StartMultitrackVideoStreamingGuard::MakeReadyFuture()
{
	return StartMultitrackVideoStreamingGuard().GetFuture();
}

namespace {

BasicOutputHandler *HandlerOf(void *data)
{
	return static_cast<BasicOutputHandler *>(data);
}

// Copies the text into a QString, because a queued call to the window can run after the signal's
// parameters are gone. A missing string becomes an empty one.
QString CalldataText(calldata *params, const char *name)
{
	const char *text = calldata_string(params, name);
	return QString::fromUtf8(text ? text : "");
}

vuk_output *CalldataOutput(calldata *params)
{
	return static_cast<vuk_output *>(calldata_ptr(params, "output"));
}

void OnStreamDelayStarting(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int seconds = static_cast<int>(vuk_output_get_active_delay(CalldataOutput(params)));
	// Without a delay there is nothing to announce, and the start signal alone reports the stream.
	// With a delay of 20 seconds, delayActive makes the handler count as active before streaming
	// has begun.
	if (seconds == 0)
		return;
	handler->delayActive = true;
	QMetaObject::invokeMethod(handler->mainWindow, "StreamDelayStarting", Q_ARG(int, seconds));
}

void OnStreamStopping(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int seconds = static_cast<int>(vuk_output_get_active_delay(CalldataOutput(params)));
	// The window has separate slots for an immediate stop and for one that first plays out the
	// delay; the second also receives the seconds.
	if (seconds == 0)
		QMetaObject::invokeMethod(handler->mainWindow, "StreamStopping");
	else
		QMetaObject::invokeMethod(handler->mainWindow, "StreamDelayStopping", Q_ARG(int, seconds));
}

void OnStartStreaming(void *data, calldata *)
{
	BasicOutputHandler *handler = HandlerOf(data);
	handler->streamingActive = true;
	// The flags change before the window is told, so its slot already finds the new state. The
	// same order holds in the other start and stop callbacks.
	OutputFlags().streamingActive.exchange(true);
	QMetaObject::invokeMethod(handler->mainWindow, "StreamingStart");
}

void OnStopStreaming(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int code = static_cast<int>(calldata_int(params, "code"));
	const QString lastError = CalldataText(params, "last_error");
	// One stop ends every form of streaming, so the delay and multitrack flags go down together
	// with the streaming flag. Active() would otherwise keep reporting a running output.
	handler->streamingActive = false;
	handler->delayActive = false;
	handler->multitrackVideoActive = false;
	OutputFlags().streamingActive.exchange(false);
	QMetaObject::invokeMethod(handler->mainWindow, "StreamingStop", Q_ARG(int, code), Q_ARG(QString, lastError));
}

void OnStartRecording(void *data, calldata *)
{
	BasicOutputHandler *handler = HandlerOf(data);
	handler->recordingActive = true;
	OutputFlags().recordingActive.exchange(true);
	QMetaObject::invokeMethod(handler->mainWindow, "RecordingStart");
}

void OnStopRecording(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int code = static_cast<int>(calldata_int(params, "code"));
	const QString lastError = CalldataText(params, "last_error");
	handler->recordingActive = false;
	OutputFlags().recordingActive.exchange(false);
	// A recording can be stopped while paused, so the pause flag is cleared here too.
	OutputFlags().recordingPaused.exchange(false);
	QMetaObject::invokeMethod(handler->mainWindow, "RecordingStop", Q_ARG(int, code), Q_ARG(QString, lastError));
}

void OnRecordStopping(void *data, calldata *)
{
	QMetaObject::invokeMethod(HandlerOf(data)->mainWindow, "RecordStopping");
}

void OnRecordFileChanged(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const char *next = calldata_string(params, "next_file");
	const std::string finished = handler->ExchangeLastRecordingPath(next ? next : "");
	QMetaObject::invokeMethod(handler->mainWindow, "RecordingFileChanged",
				  Q_ARG(QString, QString::fromStdString(finished)));
}

void OnStartReplayBuffer(void *data, calldata *)
{
	BasicOutputHandler *handler = HandlerOf(data);
	handler->replayBufferActive = true;
	OutputFlags().replayBufferActive.exchange(true);
	QMetaObject::invokeMethod(handler->mainWindow, "ReplayBufferStart");
}

// Unlike the stream and recording stops, this passes on the code without an error text.
void OnStopReplayBuffer(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int code = static_cast<int>(calldata_int(params, "code"));
	handler->replayBufferActive = false;
	OutputFlags().replayBufferActive.exchange(false);
	QMetaObject::invokeMethod(handler->mainWindow, "ReplayBufferStop", Q_ARG(int, code));
}

void OnReplayBufferStopping(void *data, calldata *)
{
	QMetaObject::invokeMethod(HandlerOf(data)->mainWindow, "ReplayBufferStopping");
}

void OnReplayBufferSaved(void *data, calldata *)
{
	// Queued explicitly, so the slot runs later from the window's event loop even if the signal is
	// raised on the window's own thread. The other calls leave that choice to Qt, which calls
	// directly on the same thread.
	QMetaObject::invokeMethod(HandlerOf(data)->mainWindow, "ReplayBufferSaved", Qt::QueuedConnection);
}

void OnStartVirtualCam(void *data, calldata *)
{
	BasicOutputHandler *handler = HandlerOf(data);
	handler->virtualCamActive = true;
	OutputFlags().virtualCamActive.exchange(true);
	QMetaObject::invokeMethod(handler->mainWindow, "OnVirtualCamStart");
}

void OnStopVirtualCam(void *data, calldata *params)
{
	BasicOutputHandler *handler = HandlerOf(data);
	const int code = static_cast<int>(calldata_int(params, "code"));
	handler->virtualCamActive = false;
	OutputFlags().virtualCamActive.exchange(false);
	QMetaObject::invokeMethod(handler->mainWindow, "OnVirtualCamStop", Q_ARG(int, code));
}

// Tears the view down directly on the signalling thread instead of going through the window;
// DestroyVirtualCamView takes the camera lock itself.
void OnDeactivateVirtualCam(void *data, calldata *)
{
	HandlerOf(data)->DestroyVirtualCamView();
}

} // namespace

// Does nothing when there is no window or no account is connected.
void BasicOutputHandler::RunAccountStreamSetup()
{
	if (mainWindow && mainWindow->auth)
		mainWindow->auth->OnStreamSetup();
}

BasicOutputHandler::BasicOutputHandler(VUKBasic *main) : mainWindow(main)
{
	if (main->vcamEnabled) {
		virtualCam = vuk_output_create("virtualcam_output", "virtualcam_output", nullptr, nullptr);
		// If creation fails the pointer stays null and no signals are connected; the virtual
		// camera methods test it before use.
		if (virtualCam) {
			signal_handler *outputSignals = vuk_output_get_signal_handler(virtualCam);
			startVirtualCam.Connect(outputSignals, "start", OnStartVirtualCam, this);
			stopVirtualCam.Connect(outputSignals, "stop", OnStopVirtualCam, this);
			deactivateVirtualCam.Connect(outputSignals, "deactivate", OnDeactivateVirtualCam, this);
		}
	}
	// The total counts all layers, so a value of 1 means no extra encoders and 2 is the first that
	// creates them.
	if (config_get_int(main->Config(), "Stream1", "WHIPSimulcastTotalLayers") > 1)
		simulcastEncoders = std::make_unique<WHIPSimulcastEncoders>();
	VUKDataAutoRelease serviceSettings = vuk_service_get_settings(main->GetService());
	const char *serviceId = vuk_service_get_id(main->GetService());
	// Multitrack needs the profile's switch and also a service that can supply a configuration:
	// either its settings hold a configuration URL set explicitly, or it is the custom RTMP
	// service. Otherwise multitrackVideo stays null, and code that uses it must check.
	if (config_get_bool(main->Config(), "Stream1", "EnableMultitrackVideo") &&
	    (vuk_data_has_user_value(serviceSettings, "multitrack_video_configuration_url") ||
	     (serviceId && strcmp(serviceId, "rtmp_custom") == 0)))
		multitrackVideo = std::make_unique<MultitrackVideoOutput>();
}

// The connections are cut in the body, before the members are destroyed, since the callbacks write
// to those members. A newly added connection belongs in this list as well.
BasicOutputHandler::~BasicOutputHandler()
{
	// No callback may reach a handler that is going away.
	for (VUKSignal *connection :
	     {&startRecording, &stopRecording, &startReplayBuffer, &stopReplayBuffer, &startStreaming, &stopStreaming,
	      &startVirtualCam, &stopVirtualCam, &deactivateVirtualCam, &streamDelayStarting, &streamStopping,
	      &recordStopping, &recordFileChanged, &replayBufferStopping, &replayBufferSaved})
		connection->Disconnect();
}

// Hands the bare handler pointer to the callbacks, so these connections must end before the
// handler does. The output must not be null.
void BasicOutputHandler::ConnectStreamSignals(vuk_output *output)
{
	signal_handler *outputSignals = vuk_output_get_signal_handler(output);
	streamDelayStarting.Connect(outputSignals, "starting", OnStreamDelayStarting, this);
	streamStopping.Connect(outputSignals, "stopping", OnStreamStopping, this);
	startStreaming.Connect(outputSignals, "start", OnStartStreaming, this);
	stopStreaming.Connect(outputSignals, "stop", OnStopStreaming, this);
}

void BasicOutputHandler::ConnectRecordingSignals(vuk_output *output)
{
	signal_handler *outputSignals = vuk_output_get_signal_handler(output);
	startRecording.Connect(outputSignals, "start", OnStartRecording, this);
	stopRecording.Connect(outputSignals, "stop", OnStopRecording, this);
	recordStopping.Connect(outputSignals, "stopping", OnRecordStopping, this);
}

// Kept apart from the other recording signals so that it can be connected just for outputs that
// report a change of file.
void BasicOutputHandler::ConnectRecordFileChangedSignal(vuk_output *output)
{
	recordFileChanged.Connect(vuk_output_get_signal_handler(output), "file_changed", OnRecordFileChanged, this);
}

void BasicOutputHandler::ConnectReplayBufferSignals(vuk_output *output)
{
	signal_handler *outputSignals = vuk_output_get_signal_handler(output);
	startReplayBuffer.Connect(outputSignals, "start", OnStartReplayBuffer, this);
	stopReplayBuffer.Connect(outputSignals, "stop", OnStopReplayBuffer, this);
	replayBufferStopping.Connect(outputSignals, "stopping", OnReplayBufferStopping, this);
	replayBufferSaved.Connect(outputSignals, "saved", OnReplayBufferSaved, this);
}

// Keeps the current output while the type stays the same and replaces it when the type differs. On
// failure it returns false with streamOutput empty.
bool BasicOutputHandler::EnsureStreamOutput(const char *type, const char *name)
{
	// A failed creation leaves no output behind the remembered type, so the next call makes one.
	if (!streamOutput || outputType != type) {
		// The old output's signals are dropped before the assignment below gives up that output.
		for (VUKSignal *connection : {&streamDelayStarting, &streamStopping, &startStreaming, &stopStreaming})
			connection->Disconnect();
		streamOutput = VUKOutputAutoRelease(vuk_output_create(type, name, nullptr, nullptr));
		if (!streamOutput) {
			blog(LOG_WARNING, "Creation of stream output type '%s' failed!", type);
			return false;
		}
		// Remembered after success alone, so the name describes an output that was really created.
		outputType = type;
	}
	// Also for a reused output: a multitrack attempt drops the connections.
	ConnectStreamSignals(streamOutput);
	return true;
}

// With multitrack set, multitrackVideo must exist, as it is used without a check. A failed start
// takes back multitrackVideoActive, so StreamingOutput() returns to the ordinary output.
bool BasicOutputHandler::StartStreamOutput(vuk_output *output, bool multitrack)
{
	if (vuk_output_start(output)) {
		if (multitrack)
			multitrackVideo->StartedStreaming();
		return true;
	}
	if (multitrack)
		multitrackVideoActive = false;
	const char *error = vuk_output_get_last_error(output);
	const bool hasError = error && *error;
	// Replaced on each failure, even by an empty text, so that the message of an earlier attempt
	// is not shown for this one.
	lastError = hasError ? error : "";
	blog(LOG_WARNING, "Stream output type '%s' failed to start!%s%s", vuk_output_get_id(output),
	     hasError ? "  Last Error: " : "", hasError ? error : "");
	return false;
}

// While multitrack is active the result comes from its current output, and is empty if there is
// none; it does not fall back to streamOutput. The lock keeps current from being exchanged between
// the test and the read.
VUKOutput BasicOutputHandler::StreamingOutput() const
{
	if (multitrackVideo && multitrackVideoActive) {
		std::lock_guard lock(multitrackVideo->currentMutex);
		return VUKOutput(multitrackVideo->current ? multitrackVideo->current->output.Get() : nullptr);
	}
	return VUKOutput(streamOutput.Get());
}

// StartVirtualCam() calls SetupOutputs() only when this is false, so a new kind of output needs
// its flag here to keep the setup from running underneath it.
bool BasicOutputHandler::Active() const
{
	return streamingActive || recordingActive || delayActive || replayBufferActive || virtualCamActive ||
	       multitrackVideoActive;
}

// Also stores the chosen path as the last recording, which is what a later file change reports as
// finished. A null folder is passed on as empty text, but the container must not be null.
std::string BasicOutputHandler::MakeRecordingFilename(const char *folder, const char *container, bool noSpace,
						      bool overwrite, const char *format, bool ffmpeg)
{
	// Plain "mp4" with AutoRemux on is recorded as mkv, for conversion afterwards. "hybrid_mp4"
	// does not equal "mp4" and keeps its own extension, and FFmpeg recordings are left alone.
	const bool remux =
		!ffmpeg && config_get_bool(mainWindow->Config(), "Video", "AutoRemux") && strcmp(container, "mp4") == 0;
	// The file is named for the container's extension: "hybrid_mp4" writes ".mp4".
	const std::string extension = GetFormatExtension(remux ? "mkv" : container);
	std::string path =
		GetOutputFilename(mainWindow, folder ? folder : "", extension.c_str(), noSpace, overwrite, format);
	ExchangeLastRecordingPath(path);
	return path;
}

// Returns a copy made under the lock, because a file change signal can swap the path while another
// thread reads it.
std::string BasicOutputHandler::LastRecordingPath() const
{
	std::lock_guard lock(lastRecordingPathMutex);
	return lastRecordingPath;
}

// The parameter is the caller's own copy, so after the swap it holds the previous path and can be
// returned.
std::string BasicOutputHandler::ExchangeLastRecordingPath(std::string path)
{
	std::lock_guard lock(lastRecordingPathMutex);
	std::swap(lastRecordingPath, path);
	return path;
}

// A file that cannot be read or parsed gives an empty settings object, so callers can apply the
// result without treating a new profile specially.
VUKDataAutoRelease BasicOutputHandler::LoadProfileJson(const char *fileName) const
{
	const std::string path = (mainWindow->GetCurrentProfile().folderPath / fileName).string();
	char *text = os_quick_read_utf8_file(path.c_str());
	vuk_data *data = text ? vuk_data_create_from_json(text) : nullptr;
	bfree(text);
	return VUKDataAutoRelease(data ? data : vuk_data_create());
}

// The comparison ignores case, so "twitch" matches too. A null name matches nothing.
bool ServiceSupportsArchiveTrack(const char *serviceName)
{
	static const char *const archiveServices[] = {"Twitch"};
	for (const char *name : archiveServices)
		if (serviceName && strcasecmp(serviceName, name) == 0)
			return true;
	return false;
}

// Empties audio slot 1 only if the encoder there carries the given name. An encoder placed there
// for another purpose stays, and slot 0 is not touched.
void ClearArchiveTrack(vuk_output *output, const char *encoderName)
{
	vuk_encoder *archive = vuk_output_get_audio_encoder(output, 1);
	if (archive && strcmp(vuk_encoder_get_name(archive), encoderName) == 0)
		vuk_output_set_audio_encoder(output, nullptr, 1);
}
