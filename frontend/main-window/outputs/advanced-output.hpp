// The output handler of the profile's advanced mode: its encoders and outputs are built once from
// the AdvOut, Stream1 and Output settings and the profile's encoder settings files, and later only
// given the settings again.
#pragma once

#include "main-window/outputs/basic-output-handler.hpp"
#include "common/core-refs.hpp"

#include <array>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

class VUKBasic;

class AdvancedOutput : public BasicOutputHandler {
      public:
	// Raises std::runtime_error naming the part that could not be created.
	explicit AdvancedOutput(VUKBasic *main);
	~AdvancedOutput() override;

	std::shared_future<void> SetupStreaming(vuk_service *service, std::function<void(bool)> continuation) override;
	bool StartStreaming(vuk_service *service) override;
	bool StartRecording() override;
	bool StartReplayBuffer() override;
	void StopStreaming(bool force) override;
	void StopRecording(bool force) override;
	void StopReplayBuffer(bool force) override;
	bool StreamingActive() const override;
	bool RecordingActive() const override;
	bool ReplayBufferActive() const override;
	void Update() override;
	void SetupOutputs() override;

	void UpdateStreamSettings();
	void UpdateAudioSettings();
	void ConfigureStreaming();
	void ConfigureRecording();
	void ConfigureFFmpeg();
	bool ProtocolSupportsMultiTrackAudio() const;
	int GetAudioBitrate(size_t track, const char *encoderId) const;
	// The mixer of the stream's archive audio track, when the service may have one.
	std::optional<size_t> ArchiveTrackMixer(vuk_service *service) const;

	// Destroyed in reverse order: the video encoders first, the stream's audio last.
	VUKEncoderAutoRelease streamAudioEncoder;
	VUKEncoderAutoRelease archiveAudioEncoder;
	std::array<VUKEncoderAutoRelease, MAX_AUDIO_MIXES> streamTrackEncoders;
	std::array<VUKEncoderAutoRelease, MAX_AUDIO_MIXES> recordTrackEncoders;
	VUKEncoderAutoRelease streamVideoEncoder;
	VUKEncoderAutoRelease recordVideoEncoder;

	bool ffmpegOutput = false;
	bool ffmpegRecording = false;
	bool useStreamEncoder = false;
	bool useStreamAudioEncoder = false;
	bool usesBitrate = false;

      private:
	// Where and under which names the recording and the replay buffer write their files.
	struct RecordingFile {
		std::string folder;
		std::string container;
		std::string format;
		bool noSpace;
	};
	RecordingFile RecordingFileSettings() const;
	bool SetupSingleTrackStream(const char *type, bool multiTrackAudio, uint32_t trackMask);
	// The encoder and audio refresh that comes before a recording or replay buffer start.
	void PrepareFileOutputs();
	// Starts the output, or tells the user why it failed under the title.
	bool StartFileOutput(vuk_output *output, const char *failureTitle);
};
