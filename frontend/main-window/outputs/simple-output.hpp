// The output handler of the simple output mode: a named encoder, a video and an audio bitrate and a
// recording quality, from which it derives every encoder and output.
#pragma once

#include "main-window/outputs/basic-output-handler.hpp"

#include "libvuk/util/config-file.h"

#include <array>
#include <string>

class SimpleOutput final : public BasicOutputHandler {
      public:
	VUKEncoderAutoRelease streamAudio;
	VUKEncoderAutoRelease streamVideo;
	VUKEncoderAutoRelease recordAudio;
	VUKEncoderAutoRelease archiveAudio;
	VUKEncoderAutoRelease recordVideo;
	std::array<VUKEncoderAutoRelease, 6> trackAudio;
	std::string recordEncoderName;
	std::string recordQuality;
	bool ownRecordEncoders = false;
	bool losslessOutput = false;
	bool lowCpuX264 = false;

	// Throws the text of what it could not create.
	explicit SimpleOutput(VUKBasic *main);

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

	int StreamAudioBitrate() const;
	bool UseVodTrack(vuk_service *service) const;

	void SetUpRecordingEncoders();
	void ApplyRecordingQuality();
	void ApplyQuickSyncQuality(int quality, bool av1);
	void ApplyNvencQuality(int quality);
	void ApplyAmdQuality(int quality);
	void ApplyRecordingAudioSettings();
	void PrepareRecording();
	bool ConfigureFileOutput(bool forReplayBuffer);

      private:
	config_t *Profile() const;
	// The stream output for the type, made anew when the type changed; false when it cannot be made.
	bool PrepareStreamOutput(vuk_service *service, const char *type);
	void BindRecordingEncoders(vuk_output *output);
	void CreateOutputs();
};

// Whether an encoder type of exactly this id is registered.
bool EncoderAvailable(const char *id);
// The SimpleOutput key that holds the preset of a simple-mode stream encoder name.
const char *simple_output_preset_key(const std::string &name);
// The encoder type id behind a simple-mode encoder name.
const char *get_simple_output_encoder(const char *name);
// Both put a new encoder for the bitrate into the slot; false, with the slot emptied, when none serves it.
bool MakeSimpleAacEncoder(VUKEncoderAutoRelease &slot, int bitrate, const char *name, size_t mixer);
bool MakeSimpleOpusEncoder(VUKEncoderAutoRelease &slot, int bitrate, const char *name, size_t mixer);
