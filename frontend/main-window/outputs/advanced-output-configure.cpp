// The advanced mode's outputs given their encoders and settings while every output is idle: the
// stream's tracks and size, the recording's tracks and muxer settings, or the FFmpeg output's.
#include "main-window/outputs/advanced-output.hpp"

#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies the profile's choices onto the encoders and outputs that the constructor created.
// SetupOutputs runs ConfigureStreaming first, then either ConfigureFFmpeg or ConfigureRecording,
// and the starts call it just while Active() is false. ConfigureRecording leans on that order:
// when it shares the stream's video encoder, it keeps the scaling that ConfigureStreaming has just
// set. The final file name and the split limits come later, when StartRecording updates the same
// output again.
struct ScaledSize {
	uint32_t width = 0;
	uint32_t height = 0;
};

// No rescaling (0 by 0) unless a scale type is chosen and the text is a "%ux%u" size.
ScaledSize ParseScaledSize(int scaleType, const char *text)
{
	ScaledSize size;
	if (scaleType == VUK_SCALE_DISABLE || !text || !*text)
		return {};
	// The scan can fill the width and then fail, as with "1280x", so a failure returns a fresh 0
	// by 0 size instead of the half-filled one.
	if (std::sscanf(text, "%ux%u", &size.width, &size.height) != 2)
		return {};
	return size;
}

// The replay buffer gets the same encoder at the same index as the file, so both hold the same
// tracks. It may be null, when the profile asks for no replay buffer.
void SetAudioEncoderOnBoth(vuk_output *file, vuk_output *replay, vuk_encoder *encoder, size_t index)
{
	vuk_output_set_audio_encoder(file, encoder, index);
	if (replay)
		vuk_output_set_audio_encoder(replay, encoder, index);
}

} // namespace

void AdvancedOutput::ConfigureStreaming()
{
	config_t *config = mainWindow->Config();
	const char *rescaleRes = config_get_string(config, "AdvOut", "RescaleRes");
	const int rescaleFilter = int(config_get_int(config, "AdvOut", "RescaleFilter"));
	const uint64_t trackMask = config_get_uint(config, "AdvOut", "StreamMultiTrackAudioMixes");
	const ScaledSize size = ParseScaledSize(rescaleFilter, rescaleRes);

	// The stream output may not exist yet when a recording start leads here;
	// SetupSingleTrackStream attaches these encoders itself once it does.
	if (streamOutput) {
		if (ProtocolSupportsMultiTrackAudio()) {
			// The index counts chosen tracks, not mixers, so the output's slots have no gaps: a
			// mask of 5 puts tracks 1 and 3 in slots 0 and 1.
			size_t index = 0;
			for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
				if (trackMask & (1ull << i))
					vuk_output_set_audio_encoder(streamOutput, streamTrackEncoders[i], index++);
			}
		} else {
			vuk_output_set_audio_encoder(streamOutput, streamAudioEncoder, 0);
		}
	}

	vuk_encoder_set_scaled_size(streamVideoEncoder, size.width, size.height);
	vuk_encoder_set_gpu_scale_type(streamVideoEncoder, static_cast<vuk_scale_type>(rescaleFilter));

	vuk_service *service = mainWindow->GetService();
	const char *serviceId = vuk_service_get_id(service);
	if (serviceId && std::strcmp(serviceId, "rtmp_custom") == 0) {
		// The object starts empty, so this update carries just what the service writes into it.
		VUKDataAutoRelease settings = vuk_data_create();
		vuk_service_apply_encoder_settings(service, settings, nullptr);
		vuk_encoder_update(streamVideoEncoder, settings);
	}
}

void AdvancedOutput::ConfigureRecording()
{
	config_t *config = mainWindow->Config();
	const char *path = config_get_string(config, "AdvOut", "RecFilePath");
	const char *muxerCustom = config_get_string(config, "AdvOut", "RecMuxerCustom");
	const char *rescaleRes = config_get_string(config, "AdvOut", "RecRescaleRes");
	const int rescaleFilter = int(config_get_int(config, "AdvOut", "RecRescaleFilter"));
	const char *format = config_get_string(config, "AdvOut", "RecFormat2");
	// Ten characters are compared, the length of the word itself, so any format that begins with
	// it counts.
	const bool fragmented = format && std::strncmp(format, "fragmented", 10) == 0;
	const bool flv = format && std::strcmp(format, "flv") == 0;
	// The two keys hold different things: FLVTrack is a single track number counted from 1,
	// RecTracks a bit mask with one bit for each track.
	uint64_t tracks = config_get_uint(config, "AdvOut", flv ? "FLVTrack" : "RecTracks");
	if (tracks == 0)
		tracks = config_get_uint(config, "AdvOut", "TrackIndex");

	vuk_encoder *videoEncoder = streamVideoEncoder;
	// With a shared encoder the recording's own rescale settings are left unread, since a second
	// size would also change the stream's picture.
	if (!useStreamEncoder) {
		const ScaledSize size = ParseScaledSize(rescaleFilter, rescaleRes);
		vuk_encoder_set_scaled_size(recordVideoEncoder, size.width, size.height);
		vuk_encoder_set_gpu_scale_type(recordVideoEncoder, static_cast<vuk_scale_type>(rescaleFilter));
		videoEncoder = recordVideoEncoder;
	}
	vuk_output_set_video_encoder(fileOutput, videoEncoder);
	if (replayBuffer)
		vuk_output_set_video_encoder(replayBuffer, videoEncoder);

	// A RecTracks mask of 6 sends the encoders of mixers 1 and 2 to slots 0 and 1. For FLV, track
	// 3 means encoder 2 alone in slot 0, and a number outside the array attaches nothing.
	if (!flv) {
		size_t index = 0;
		for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
			if (tracks & (1ull << i))
				SetAudioEncoderOnBoth(fileOutput, replayBuffer, recordTrackEncoders[i], index++);
		}
	} else if (tracks != 0 && tracks <= MAX_AUDIO_MIXES) {
		SetAudioEncoderOnBoth(fileOutput, replayBuffer, recordTrackEncoders[tracks - 1], 0);
	}

	VUKDataAutoRelease settings = vuk_data_create();
	if (!fragmented) {
		vuk_data_set_string(settings, "muxer_settings", muxerCustom);
	} else if (muxerCustom && std::strstr(muxerCustom, "movflags")) {
		// The user's text already sets movflags, so it is passed on unchanged instead of being
		// joined to a second movflags entry.
		blog(LOG_WARNING, "User enabled fragmented recording, but custom muxer settings contained movflags.");
		vuk_data_set_string(settings, "muxer_settings", muxerCustom);
	} else {
		std::string muxer = "movflags=frag_keyframe+empty_moov+delay_moov";
		// Custom text is joined on after a space just when the user has set it, so a mere default
		// adds nothing to the fragment flags.
		if (config_has_user_value(config, "AdvOut", "RecMuxerCustom"))
			muxer += std::string(" ") + (muxerCustom ? muxerCustom : "");
		vuk_data_set_string(settings, "muxer_settings", muxer.c_str());
	}
	// At this point the path is the configured folder; StartRecording replaces it with a full file
	// name before the output starts.
	vuk_data_set_string(settings, "path", path);
	vuk_output_update(fileOutput, settings);
	if (replayBuffer)
		vuk_output_update(replayBuffer, settings);
}

void AdvancedOutput::ConfigureFFmpeg()
{
	config_t *config = mainWindow->Config();
	auto text = [config](const char *key) { return config_get_string(config, "AdvOut", key); };
	auto number = [config](const char *key) { return config_get_int(config, "AdvOut", key); };

	// One entry is pushed for each track, chosen or not, so a track's place in the array is its
	// number less one.
	VUKDataArrayAutoRelease audioNames = vuk_data_array_create();
	for (int track = 1; track <= MAX_AUDIO_MIXES; track++) {
		const std::string key = "Track" + std::to_string(track) + "Name";
		VUKDataAutoRelease entry = vuk_data_create();
		vuk_data_set_string(entry, "name", text(key.c_str()));
		vuk_data_array_push_back(audioNames, entry);
	}

	// Each row pairs the name the output reads with the profile key that supplies it. A new plain
	// setting needs a row in the table of its type and no other code.
	struct Setting {
		const char *name;
		const char *key;
	};
	static constexpr Setting textSettings[] = {
		{"url", "FFURL"},
		{"format_name", "FFFormat"},
		{"format_mime_type", "FFFormatMimeType"},
		{"muxer_settings", "FFMCustom"},
		{"video_encoder", "FFVEncoder"},
		{"video_settings", "FFVCustom"},
		{"audio_encoder", "FFAEncoder"},
		{"audio_settings", "FFACustom"},
	};
	static constexpr Setting numberSettings[] = {
		{"gop_size", "FFVGOPSize"},           {"video_bitrate", "FFVBitrate"},
		{"video_encoder_id", "FFVEncoderId"}, {"audio_bitrate", "FFABitrate"},
		{"audio_encoder_id", "FFAEncoderId"},
	};
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_array(settings, "audio_names", audioNames);
	for (const Setting &setting : textSettings)
		vuk_data_set_string(settings, setting.name, text(setting.key));
	for (const Setting &setting : numberSettings)
		vuk_data_set_int(settings, setting.name, number(setting.key));

	// The scale keys are left out altogether unless rescaling is on and both numbers parse and are
	// nonzero: "1280x720" sets both, while "1280x0" sets neither.
	int scaleWidth = 0;
	int scaleHeight = 0;
	const char *rescaleRes = text("FFRescaleRes");
	if (config_get_bool(config, "AdvOut", "FFRescale") && rescaleRes &&
	    std::sscanf(rescaleRes, "%dx%d", &scaleWidth, &scaleHeight) == 2 && scaleWidth != 0 && scaleHeight != 0) {
		vuk_data_set_int(settings, "scale_width", scaleWidth);
		vuk_data_set_int(settings, "scale_height", scaleHeight);
	}

	// The mask goes over whole, because this output is given the core's raw video and audio here
	// and not the handler's encoders.
	vuk_output_set_mixers(fileOutput, size_t(number("FFAudioMixes")));
	vuk_output_set_media(fileOutput, vuk_get_video(), vuk_get_audio());
	vuk_output_update(fileOutput, settings);
}
