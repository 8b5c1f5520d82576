// The advanced mode's starts: the stream prepared in two steps, the recording and the replay
// buffer in one, each with the profile's current settings.
#include "main-window/outputs/advanced-output.hpp"

#include "app/output-file-names.hpp"
#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/outputs/stream-output-type.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"

#include <optional>
#include <string>

// Brings outputs up to date with the profile and starts them. A stream takes two calls:
// SetupStreaming settles which output will be used and reports through its continuation, and
// StartStreaming then applies the network settings and starts it. Recording and replay buffer each
// take one call, which refreshes the shared encoders through PrepareFileOutputs, writes the file
// settings and ends in StartFileOutput. Since the three can share encoders, each path checks what
// is active before it changes video settings or binds encoders again.
std::shared_future<void> AdvancedOutput::SetupStreaming(vuk_service *service, std::function<void(bool)> continuation)
{
	config_t *config = mainWindow->Config();
	const uint32_t trackMask = uint32_t(config_get_uint(config, "AdvOut", "StreamMultiTrackAudioMixes"));
	const bool multiTrackAudio = ProtocolSupportsMultiTrackAudio();

	// A running recording's encoder keeps its settings.
	if (!useStreamEncoder || (!ffmpegOutput && !vuk_output_active(fileOutput)))
		UpdateStreamSettings();
	UpdateAudioSettings();
	// Binding and configuring touch encoders that a running recording or replay buffer may be
	// using, so they wait until nothing is active.
	if (!Active())
		SetupOutputs();
	RunAccountStreamSetup();

	const char *type = GetStreamOutputType(service);
	// Without an output type there is nothing to set up, yet the continuation still runs, with
	// false, and the caller still gets a future it can wait on.
	if (!type) {
		continuation(false);
		return StartMultitrackVideoStreamingGuard::MakeReadyFuture();
	}
	const char *audioEncoder = config_get_string(config, "AdvOut", "AudioEncoder");
	const uint64_t trackIndex = config_get_uint(config, "AdvOut", "TrackIndex");
	// The multitrack step decides first; without a decision the single-track output streams.
	const std::string outputTypeId = type;
	// The strings and numbers are captured by value because the step may finish after this
	// function has returned. The handler itself is captured as a pointer and must outlive the
	// callback. An empty optional means no decision, which leads to the single-track setup; true
	// or false is passed on as it is.
	auto finish = [this, outputTypeId, multiTrackAudio, trackMask, continuation](std::optional<bool> multitrack) {
		continuation(multitrack ? *multitrack
					: SetupSingleTrackStream(outputTypeId.c_str(), multiTrackAudio, trackMask));
	};
	// Track numbers count from 1 and mixers from 0, so track 3 becomes mixer 2; an unset 0 also
	// gives mixer 0.
	return SetupMultitrackVideo(service, audioEncoder ? audioEncoder : "", size_t(trackIndex ? trackIndex - 1 : 0),
				    ArchiveTrackMixer(service), finish);
}

bool AdvancedOutput::SetupSingleTrackStream(const char *type, bool multiTrackAudio, uint32_t trackMask)
{
	// The output must exist before any encoder can be attached, so a failure here ends the setup
	// with nothing changed below.
	if (!EnsureStreamOutput(type, "adv_stream"))
		return false;
	vuk_output_set_video_encoder(streamOutput, streamVideoEncoder);
	if (simulcastEncoders)
		simulcastEncoders->SetStreamOutput(streamOutput);
	// This is the fallback for slot 0. With multitrack audio the first chosen track replaces it: a
	// mask of 6 puts track 2 in slot 0 and track 3 in slot 1, while a mask of 0 leaves this
	// encoder in place.
	vuk_output_set_audio_encoder(streamOutput, streamAudioEncoder, 0);
	if (multiTrackAudio) {
		size_t index = 0;
		for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
			if (trackMask & (1u << i))
				vuk_output_set_audio_encoder(streamOutput, streamTrackEncoders[i], index++);
		}
	}
	return true;
}

bool AdvancedOutput::StartStreaming(vuk_service *service)
{
	vuk_output_set_service(streamOutput, service);

	config_t *config = mainWindow->Config();
	const bool reconnect = config_get_bool(config, "Output", "Reconnect");
	const int retryDelay = int(config_get_uint(config, "Output", "RetryDelay"));
	const int maxRetries = int(config_get_uint(config, "Output", "MaxRetries"));
	const bool delayEnable = config_get_bool(config, "Output", "DelayEnable");
	const int delaySec = int(config_get_int(config, "Output", "DelaySec"));
	const bool preserveDelay = config_get_bool(config, "Output", "DelayPreserve");
	const char *bindIP = config_get_string(config, "Output", "BindIP");
	const char *ipFamily = config_get_string(config, "Output", "IPFamily");
	const bool newSocketLoop = config_get_bool(config, "Output", "NewSocketLoopEnable");
	const bool lowLatency = config_get_bool(config, "Output", "LowLatencyEnable");
	bool dynamicBitrate = config_get_bool(config, "Output", "DynamicBitrate");

	const bool multitrack = multitrackVideo && multitrackVideoActive;
	// A refusal clears the active flag before returning, so later calls do not take this handler
	// for one with a multitrack stream.
	if (multitrack && !multitrackVideo->HandleIncompatibleSettings(mainWindow, config, service, dynamicBitrate)) {
		multitrackVideoActive = false;
		return false;
	}

	const char *protocol = vuk_service_get_protocol(mainWindow->GetService());
	// Four characters are compared without regard to case, so "RTMP" and "RTMPS" both match.
	const bool rtmp = protocol && astrcmpi_n(protocol, "rtmp", 4) == 0;

	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "bind_ip", bindIP);
	vuk_data_set_string(settings, "ip_family", ipFamily);
	vuk_data_set_bool(settings, "new_socket_loop_enabled", newSocketLoop);
	vuk_data_set_bool(settings, "low_latency_mode_enabled", lowLatency);
	vuk_data_set_bool(settings, "dyn_bitrate", dynamicBitrate);

	// Everything from here is set on the chosen streaming output, and it must be set before
	// StartStreamOutput, the last step.
	VUKOutput output = StreamingOutput();
	vuk_output_update(output, settings);
	// A disabled delay is passed as 0 seconds, so a delay left from an earlier start does not
	// linger on the output.
	vuk_output_set_delay(output, delayEnable ? uint32_t(delaySec) : 0,
			     preserveDelay ? VUK_OUTPUT_DELAY_PRESERVE : 0);
	// Reconnecting is switched off by allowing 0 retries; the retry delay is passed either way.
	vuk_output_set_reconnect_settings(output, reconnect ? maxRetries : 0, retryDelay);

	if (rtmp) {
		// Slot 0 holds the main audio, so the archive track goes to slot 1. When the profile no
		// longer wants it, the encoder a previous start may have left there is cleared.
		if (ArchiveTrackMixer(service))
			vuk_output_set_audio_encoder(streamOutput, archiveAudioEncoder, 1);
		else
			ClearArchiveTrack(streamOutput, "adv_archive_audio");
	}

	return StartStreamOutput(output, multitrack);
}

void AdvancedOutput::PrepareFileOutputs()
{
	// A shared encoder belongs to the stream while it runs, so its settings are left alone then. A
	// separate recording encoder is updated from its own file, and FFmpeg output has no such
	// encoder.
	if (useStreamEncoder) {
		if (!StreamingActive())
			UpdateStreamSettings();
	} else if (!ffmpegOutput) {
		VUKDataAutoRelease settings = LoadProfileJson("recordEncoder.json");
		vuk_encoder_update(recordVideoEncoder, settings);
	}
	UpdateAudioSettings();
	if (!Active())
		SetupOutputs();
}

bool AdvancedOutput::StartFileOutput(vuk_output *output, const char *failureTitle)
{
	// A missing output and a failed start end in the same box. Just an existing output can supply
	// an error text; without one, or with an empty one, the generic message is shown.
	if (output && vuk_output_start(output))
		return true;
	const char *error = output ? vuk_output_get_last_error(output) : nullptr;
	const QString text = error && *error ? QString::fromUtf8(error) : LocaleString("Output.StartFailedGeneric");
	ShowStandardBox(mainWindow, QMessageBox::Critical, LocaleString(failureTitle), text, {QMessageBox::Ok});
	return false;
}

AdvancedOutput::RecordingFile AdvancedOutput::RecordingFileSettings() const
{
	config_t *config = mainWindow->Config();
	auto text = [config](const char *section, const char *key) {
		// A missing key gives a null pointer, which std::string must not be built from, so it
		// becomes empty text.
		const char *value = config_get_string(config, section, key);
		return std::string(value ? value : "");
	};
	return {text("AdvOut", ffmpegRecording ? "FFFilePath" : "RecFilePath"),
		text("AdvOut", ffmpegRecording ? "FFExtension" : "RecFormat2"), text("Output", "FilenameFormatting"),
		config_get_bool(config, "AdvOut",
				ffmpegRecording ? "FFFileNameWithoutSpace" : "RecFileNameWithoutSpace")};
}

bool AdvancedOutput::StartRecording()
{
	PrepareFileOutputs();
	// An FFmpeg output that does not write to a file keeps the address that ConfigureFFmpeg gave
	// it, so no file name is made.
	if (!ffmpegOutput || ffmpegRecording) {
		config_t *config = mainWindow->Config();
		const RecordingFile file = RecordingFileSettings();
		const bool overwrite = config_get_bool(config, "Output", "OverwriteIfExists");

		VUKDataAutoRelease settings = vuk_data_create();
		const std::string path =
			MakeRecordingFilename(file.folder.c_str(), file.container.c_str(), file.noSpace, overwrite,
					      file.format.c_str(), ffmpegRecording);
		// The FFmpeg output takes its target under "url", so this replaces the FFURL value set by
		// ConfigureFFmpeg.
		vuk_data_set_string(settings, ffmpegRecording ? "url" : "path", path.c_str());
		if (config_get_bool(config, "AdvOut", "RecSplitFile")) {
			const char *splitType = config_get_string(config, "AdvOut", "RecSplitFileType");
			// Just the limit that matches the chosen split type is nonzero. A time split of 15
			// minutes gives 900 seconds and a size of 0; a size split gives 0 seconds and its
			// megabytes.
			const int64_t minutes = astrcmpi(splitType, "Time") == 0
							? config_get_int(config, "AdvOut", "RecSplitFileTime")
							: 0;
			const int64_t megabytes = astrcmpi(splitType, "Size") == 0
							  ? config_get_int(config, "AdvOut", "RecSplitFileSize")
							  : 0;
			vuk_data_set_string(settings, "directory", file.folder.c_str());
			vuk_data_set_string(settings, "format", file.format.c_str());
			vuk_data_set_string(settings, "extension", GetFormatExtension(file.container).c_str());
			vuk_data_set_bool(settings, "allow_spaces", !file.noSpace);
			vuk_data_set_bool(settings, "allow_overwrite", overwrite);
			vuk_data_set_bool(settings, "split_file", true);
			vuk_data_set_int(settings, "max_time_sec", minutes * 60);
			vuk_data_set_int(settings, "max_size_mb", megabytes);
		}
		vuk_output_update(fileOutput, settings);
	}
	return StartFileOutput(fileOutput, "Output.StartRecordingFailed");
}

bool AdvancedOutput::StartReplayBuffer()
{
	PrepareFileOutputs();
	// The constructor makes the replay buffer just when the profile enables it. If it is null, the
	// settings are skipped and StartFileOutput reports the failure.
	if (replayBuffer && (!ffmpegOutput || ffmpegRecording)) {
		config_t *config = mainWindow->Config();
		const RecordingFile file = RecordingFileSettings();
		// The prefix and suffix are read from the SimpleOutput section, while the time and size
		// limits below come from AdvOut.
		const char *prefix = config_get_string(config, "SimpleOutput", "RecRBPrefix");
		const char *suffix = config_get_string(config, "SimpleOutput", "RecRBSuffix");

		VUKDataAutoRelease settings = vuk_data_create();
		vuk_data_set_string(settings, "directory", file.folder.c_str());
		vuk_data_set_string(
			settings, "format",
			GetFilenameFormatWithAffixes(file.format, prefix ? prefix : "", suffix ? suffix : "").c_str());
		vuk_data_set_string(settings, "extension", GetFormatExtension(file.container).c_str());
		vuk_data_set_bool(settings, "allow_spaces", !file.noSpace);
		vuk_data_set_int(settings, "max_time_sec", config_get_int(config, "AdvOut", "RecRBTime"));
		// With a bitrate-based rate control the time limit alone is set; otherwise the size of the
		// buffer cannot be foretold from its length, so the profile's megabytes are passed too.
		vuk_data_set_int(settings, "max_size_mb",
				 usesBitrate ? 0 : config_get_int(config, "AdvOut", "RecRBSize"));
		vuk_output_update(replayBuffer, settings);
	}
	return StartFileOutput(replayBuffer, "Output.StartReplayFailed");
}
