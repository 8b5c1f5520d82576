// The advanced mode's construction from the profile, its refresh of every encoder's settings, and
// the binding of its encoders to the core's video and audio.
#include "main-window/outputs/advanced-output.hpp"

#include "app/vuk-app.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/dstr.h"
#include "libvuk/vuk.h"

#include <cstdio>
#include <cstring>

namespace {

// An error naming the part of the handler that could not be created.
[[noreturn]] void FailedToCreate(const char *what)
{
	throw std::runtime_error(what);
}

// "hybrid_mp4" and "hybrid_mov" have outputs of their own; every other format, a null one
// included, goes to the FFmpeg muxer.
const char *RecordingOutputType(const char *format)
{
	if (format && std::strcmp(format, "hybrid_mp4") == 0)
		return "mp4_output";
	if (format && std::strcmp(format, "hybrid_mov") == 0)
		return "mov_output";
	return "ffmpeg_muxer";
}

// The result is kept in usesBitrate, which decides whether StartReplayBuffer passes a size limit.
// The names are compared without regard to case.
bool RateControlUsesBitrate(vuk_data *settings)
{
	const char *rateControl = vuk_data_get_string(settings, "rate_control");
	return astrcmpi(rateControl, "CBR") == 0 || astrcmpi(rateControl, "VBR") == 0 ||
	       astrcmpi(rateControl, "ABR") == 0;
}

// The mixer counts from 0 and is fixed here, at creation. The null check turns a failure into an
// exception, so callers can store the result without testing it.
vuk_encoder *CreateAudioEncoder(const char *type, const char *name, size_t mixer, const char *failure)
{
	vuk_encoder *encoder = vuk_audio_encoder_create(type, name, nullptr, mixer, nullptr);
	if (!encoder)
		FailedToCreate(failure);
	return encoder;
}

} // namespace

// Reads the choices that are fixed for the handler's life, then creates the outputs and encoders
// that follow from them. A failure throws out of the constructor, so no half-built handler is ever
// returned. The core's video and audio are bound later, in SetupOutputs.
AdvancedOutput::AdvancedOutput(VUKBasic *main) : BasicOutputHandler(main)
{
	config_t *config = main->Config();
	const char *recType = config_get_string(config, "AdvOut", "RecType");
	const char *streamEncoder = config_get_string(config, "AdvOut", "Encoder");
	const char *streamAudioType = config_get_string(config, "AdvOut", "AudioEncoder");
	const char *recordEncoder = config_get_string(config, "AdvOut", "RecEncoder");
	const char *recordAudioType = config_get_string(config, "AdvOut", "RecAudioEncoder");
	const char *recordFormat = config_get_string(config, "AdvOut", "RecFormat2");

	// These flags steer the rest of the class. An encoder name of "none" means that the recording
	// shares the stream's: for video the very same encoder, for audio just its type.
	ffmpegOutput = astrcmpi(recType, "FFmpeg") == 0;
	ffmpegRecording = ffmpegOutput && config_get_bool(config, "AdvOut", "FFOutputToFile");
	useStreamEncoder = astrcmpi(recordEncoder, "none") == 0;
	useStreamAudioEncoder = astrcmpi(recordAudioType, "none") == 0;

	VUKDataAutoRelease streamEncoderSettings = LoadProfileJson("streamEncoder.json");
	VUKDataAutoRelease recordEncoderSettings = LoadProfileJson("recordEncoder.json");

	if (ffmpegOutput) {
		fileOutput = vuk_output_create("ffmpeg_output", "adv_ffmpeg_output", nullptr, nullptr);
		if (!fileOutput)
			FailedToCreate("Failed to create recording FFmpeg output (advanced output)");
	} else {
		if (config_get_bool(config, "AdvOut", "RecRB")) {
			const char *hotkeyText = config_get_string(config, "Hotkeys", "ReplayBuffer");
			// No stored hotkey is a normal case and leaves the data null.
			VUKDataAutoRelease hotkey = hotkeyText ? vuk_data_create_from_json(hotkeyText) : nullptr;
			replayBuffer = vuk_output_create("replay_buffer", LookupText("ReplayBuffer"), nullptr, hotkey);
			if (!replayBuffer)
				throw std::runtime_error("");
			ConnectReplayBufferSignals(replayBuffer);
		}
		fileOutput = vuk_output_create(RecordingOutputType(recordFormat), "adv_file_output", nullptr, nullptr);
		if (!fileOutput)
			FailedToCreate("Failed to create recording output (advanced output)");
		// Just this branch creates a recording video encoder, so it does not exist with FFmpeg
		// output or a shared encoder, and later code tests for that before using it.
		if (!useStreamEncoder) {
			recordVideoEncoder = vuk_video_encoder_create(recordEncoder, "advanced_video_recording",
								      recordEncoderSettings, nullptr);
			if (!recordVideoEncoder)
				FailedToCreate("Failed to create recording video encoder (advanced output)");
		}
	}

	streamVideoEncoder =
		vuk_video_encoder_create(streamEncoder, "advanced_video_stream", streamEncoderSettings, nullptr);
	if (!streamVideoEncoder)
		FailedToCreate("Failed to create streaming video encoder (advanced output)");

	if (simulcastEncoders) {
		// The layers are derived from the core's output size, so it is read here, before any
		// encoder is bound to the video.
		const video_t *video = vuk_get_video();
		simulcastEncoders->Create(streamEncoder, int(config_get_int(config, "AdvOut", "RescaleFilter")),
					  int(config_get_int(config, "Stream1", "WHIPSimulcastTotalLayers")),
					  video_output_get_width(video), video_output_get_height(video));
	}

	// The settings examined must be those of the encoder that feeds the file: the stream's when it
	// is shared, else the recording's.
	usesBitrate = RateControlUsesBitrate(useStreamEncoder ? streamEncoderSettings : recordEncoderSettings);

	// The recording keeps track encoders of its own even when it takes the stream's audio type, so
	// the two can be given different bitrates.
	const char *recordTrackType = useStreamAudioEncoder ? streamAudioType : recordAudioType;
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		// The size fits the 17-character prefix, one digit and the closing zero. An index of 10 or
		// more would be cut to its first digit and give repeated names.
		char name[19];
		std::snprintf(name, sizeof(name), "adv_record_audio_%d", int(i));
		recordTrackEncoders[i] = CreateAudioEncoder(recordTrackType, name, i,
							    "Failed to create audio encoder (advanced output)");
		std::snprintf(name, sizeof(name), "adv_stream_audio_%d", int(i));
		streamTrackEncoders[i] = CreateAudioEncoder(
			streamAudioType, name, i, "Failed to create streaming audio encoders (advanced output)");
	}

	// The profile counts tracks from 1 and mixers count from 0, so a TrackIndex of 1 records mixer
	// 0.
	streamAudioEncoder = CreateAudioEncoder(streamAudioType, "adv_stream_audio",
						size_t(config_get_uint(config, "AdvOut", "TrackIndex") - 1),
						"Failed to create streaming audio encoder (advanced output)");
	archiveAudioEncoder = CreateAudioEncoder(streamAudioType, "adv_archive_audio",
						 size_t(config_get_uint(config, "AdvOut", "VodTrackIndex") - 1),
						 "Failed to create archive audio encoder (advanced output)");

	// This comes last, when the output is known to exist whichever branch made it.
	ConnectRecordingSignals(fileOutput);
}

AdvancedOutput::~AdvancedOutput() = default;

void AdvancedOutput::Update()
{
	UpdateStreamSettings();
	// This matches the conditions under which the constructor creates the recording encoder, so
	// there is one to update.
	if (!useStreamEncoder && !ffmpegOutput) {
		VUKDataAutoRelease settings = LoadProfileJson("recordEncoder.json");
		vuk_encoder_update(recordVideoEncoder, settings);
	}
	UpdateAudioSettings();
}

// Call this just while no output is active, as the starts do. Encoders are bound to the current
// video and audio first, and then the outputs are configured with them.
void AdvancedOutput::SetupOutputs()
{
	vuk_encoder_set_video(streamVideoEncoder, vuk_get_video());
	// The recording encoder is missing when the stream's is shared or FFmpeg does the encoding.
	if (recordVideoEncoder)
		vuk_encoder_set_video(recordVideoEncoder, vuk_get_video());
	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		vuk_encoder_set_audio(streamTrackEncoders[i], vuk_get_audio());
		vuk_encoder_set_audio(recordTrackEncoders[i], vuk_get_audio());
	}
	vuk_encoder_set_audio(streamAudioEncoder, vuk_get_audio());
	vuk_encoder_set_audio(archiveAudioEncoder, vuk_get_audio());

	// The stream comes first because ConfigureRecording may reuse its video encoder with the
	// scaling set here.
	ConfigureStreaming();
	if (ffmpegOutput)
		ConfigureFFmpeg();
	else
		ConfigureRecording();
}
