// The output handler: the one object that turns the profile's output settings into the core's
// encoders and outputs, starts and stops them and reports their state changes to the main window.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"
#include "main-window/outputs/whip-simulcast-encoders.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MultitrackVideoOutput;
class VUKBasic;
struct video_output;

// Owning holders for what a create call hands over.
using VUKOutputAutoRelease = VUKOwnedRef<vuk_output, vuk_output_release>;
using VUKEncoderAutoRelease = VUKOwnedRef<vuk_encoder, vuk_encoder_release>;

// Its shared future becomes ready once the last owner of the guard lets go.
class StartMultitrackVideoStreamingGuard {
      public:
	StartMultitrackVideoStreamingGuard() : future(promise.get_future().share()) {}
	~StartMultitrackVideoStreamingGuard() { promise.set_value(); }
	StartMultitrackVideoStreamingGuard(const StartMultitrackVideoStreamingGuard &) = delete;
	StartMultitrackVideoStreamingGuard &operator=(const StartMultitrackVideoStreamingGuard &) = delete;

	std::shared_future<void> GetFuture() const { return future; }
	static std::shared_future<void> MakeReadyFuture();

      private:
	std::promise<void> promise;
	std::shared_future<void> future;
};

class BasicOutputHandler {
      public:
	VUKOutputAutoRelease fileOutput;
	VUKOutputAutoRelease streamOutput;
	VUKOutputAutoRelease replayBuffer;
	VUKOutputAutoRelease virtualCam;
	// Written by the outputs' signal callbacks on core threads, read on the UI thread.
	std::atomic<bool> streamingActive{false};
	std::atomic<bool> recordingActive{false};
	std::atomic<bool> delayActive{false};
	std::atomic<bool> replayBufferActive{false};
	std::atomic<bool> virtualCamActive{false};
	VUKBasic *mainWindow = nullptr;
	// Present when the profile asks for multitrack video and the service can serve it.
	std::unique_ptr<MultitrackVideoOutput> multitrackVideo;
	std::atomic<bool> multitrackVideoActive{false};
	vuk_view *virtualCamView = nullptr;
	video_output *virtualCamVideo = nullptr;
	vuk_scene *vCamSourceScene = nullptr;
	vuk_sceneitem *vCamSourceSceneItem = nullptr;
	std::string outputType;
	std::string lastError;
	// Present only when the profile asks for more than one WHIP simulcast layer; the mode fills it.
	std::unique_ptr<WHIPSimulcastEncoders> simulcastEncoders;

	VUKSignal startRecording;
	VUKSignal stopRecording;
	VUKSignal startReplayBuffer;
	VUKSignal stopReplayBuffer;
	VUKSignal startStreaming;
	VUKSignal stopStreaming;
	VUKSignal startVirtualCam;
	VUKSignal stopVirtualCam;
	VUKSignal deactivateVirtualCam;
	VUKSignal streamDelayStarting;
	VUKSignal streamStopping;
	VUKSignal recordStopping;
	VUKSignal recordFileChanged;
	VUKSignal replayBufferStopping;
	VUKSignal replayBufferSaved;

	explicit BasicOutputHandler(VUKBasic *main);
	virtual ~BasicOutputHandler();
	BasicOutputHandler(const BasicOutputHandler &) = delete;
	BasicOutputHandler &operator=(const BasicOutputHandler &) = delete;

	// Calls the continuation exactly once on the UI thread: true when StartStreaming may follow.
	virtual std::shared_future<void> SetupStreaming(vuk_service *service,
							std::function<void(bool)> continuation) = 0;
	virtual bool StartStreaming(vuk_service *service) = 0;
	// The profile's account prepares the stream that is being set up.
	void RunAccountStreamSetup();
	virtual bool StartRecording() = 0;
	virtual bool StartReplayBuffer() { return false; }
	virtual bool StartVirtualCam();
	virtual void StopStreaming(bool force) = 0;
	virtual void StopRecording(bool force) = 0;
	virtual void StopReplayBuffer(bool) {}
	virtual void StopVirtualCam();
	virtual bool StreamingActive() const = 0;
	virtual bool RecordingActive() const = 0;
	virtual bool ReplayBufferActive() const { return false; }
	virtual bool VirtualCamActive() const;
	// Re-reads the profile and updates the encoders' settings.
	virtual void Update() = 0;
	// Binds the encoders to the core's video and audio and applies the output settings.
	virtual void SetupOutputs() = 0;
	virtual void UpdateVirtualCamOutputSource();
	virtual void DestroyVirtualCamView();
	virtual void DestroyVirtualCameraScene();

	virtual bool HasReplayBuffer() const { return replayBuffer != nullptr; }
	virtual bool HasVirtualCam() const { return virtualCam != nullptr; }

	// Prepares a multitrack stream on a worker; the continuation gets true (stream now), false (no
	// stream) or none (a normal stream) on the UI thread, before the return without a multitrack
	// output.
	std::shared_future<void> SetupMultitrackVideo(vuk_service *service, std::string audioEncoderId,
						      size_t mainAudioMixer, std::optional<size_t> vodTrackMixer,
						      std::function<void(std::optional<bool>)> continuation);
	// The settings of the stream's local copy, or null when the profile wants none.
	VUKDataAutoRelease StreamDumpSettings();

	// Makes the stream's output of that type and name unless the one held is of it already, and
	// connects the stream signals to it; false, logged, when the core cannot make it.
	bool EnsureStreamOutput(const char *type, const char *name);
	// Starts the output that carries the stream; a failure is logged and kept in lastError.
	bool StartStreamOutput(vuk_output *output, bool multitrack);
	// A new reference to the output that carries the stream.
	VUKOutput StreamingOutput() const;
	// Whether any output of the handler runs or a stream delay or multitrack stream is under way.
	bool Active() const;

	std::string MakeRecordingFilename(const char *folder, const char *container, bool noSpace, bool overwrite,
					  const char *format, bool ffmpeg);
	std::string LastRecordingPath() const;
	// Stores the path and answers the one it replaces.
	std::string ExchangeLastRecordingPath(std::string path);
	// An empty settings object when the profile's file is missing, unreadable or broken.
	VUKDataAutoRelease LoadProfileJson(const char *fileName) const;

	// Connects the four stream signals to the output that carries the stream.
	void ConnectStreamSignals(vuk_output *output);
	void ConnectRecordingSignals(vuk_output *output);
	// Split recordings report each finished file.
	void ConnectRecordFileChangedSignal(vuk_output *output);
	void ConnectReplayBufferSignals(vuk_output *output);

      private:
	mutable std::mutex lastRecordingPathMutex;
	std::string lastRecordingPath;
};

// Services that take a second, archive audio track.
bool ServiceSupportsArchiveTrack(const char *serviceName);
// Takes the archive encoder of that name off audio index 1 of the output.
void ClearArchiveTrack(vuk_output *output, const char *encoderName);
