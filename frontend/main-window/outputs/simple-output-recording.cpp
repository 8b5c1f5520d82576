// The simple mode's recording and replay buffer: the encoders of the recording quality, their
// constant-quality settings, the file naming and the two starts.
#include "main-window/outputs/simple-output.hpp"

#include "app/output-file-names.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk-properties.h"
#include "libvuk/vuk-video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Turns an unset profile value into an empty string, because building a std::string from null is
// undefined. Callers can compare the result directly, and a missing key simply matches no name.
std::string profile_text(config_t *profile, const char *section, const char *name)
{
	const char *text = config_get_string(profile, section, name);
	return text ? text : "";
}

// Walks the encoder's own list of rate control modes, so the answer depends on what this encoder
// offers and not on its name. An encoder without a "rate_control" property gives a count of 0 and
// the answer false. The search must finish before the properties are destroyed, as the property
// and its strings are read from them.
bool has_icq(vuk_encoder *encoder)
{
	vuk_properties *props = vuk_encoder_properties(encoder);
	vuk_property *rateControl = vuk_properties_get(props, "rate_control");
	bool found = false;
	const size_t count = rateControl ? vuk_property_list_item_count(rateControl) : 0;
	for (size_t i = 0; i < count && !found; i++) {
		const char *value = vuk_property_list_item_string(rateControl, i);
		found = value && strcmp(value, "ICQ") == 0;
	}
	vuk_properties_destroy(props);
	return found;
}

// The fill callback runs before this returns, so the callers' lambdas may capture their locals by
// reference. The settings object holds just the keys the callback writes and is released on
// return.
void update_encoder(vuk_encoder *encoder, const std::function<void(vuk_data *)> &fill)
{
	VUKDataAutoRelease settings(vuk_data_create());
	fill(settings);
	vuk_encoder_update(encoder, settings);
}

} // namespace

// Runs from the constructor after the stream encoders exist and before CreateOutputs, which reads
// losslessOutput. The recording quality picks one of three set-ups: the stream's encoders shared,
// a lossless FFmpeg output without encoders, or encoders of its own. The last two set
// ownRecordEncoders, on which PrepareRecording and SetupOutputs later branch. A failed creation
// throws a string literal, so a handler has to catch const char *.
void SimpleOutput::SetUpRecordingEncoders()
{
	config_t *profile = Profile();
	recordQuality = profile_text(profile, "SimpleOutput", "RecQuality");
	recordEncoderName = profile_text(profile, "SimpleOutput", "RecEncoder");
	const bool opus = profile_text(profile, "SimpleOutput", "RecAudioEncoder") == "opus";
	losslessOutput = false;

	if (recordQuality == "Stream") {
		// These are additional references to the stream's encoders, so a settings change on either
		// side reaches both. The members still own what they hold and release it independently.
		recordVideo = VUKEncoderAutoRelease(vuk_encoder_get_ref(streamVideo));
		recordAudio = VUKEncoderAutoRelease(vuk_encoder_get_ref(streamAudio));
		ownRecordEncoders = false;
		return;
	}

	if (recordQuality == "Lossless") {
		// The output is made here because this mode encodes inside FFmpeg; CreateOutputs then
		// skips its own creation and only connects the signals. recordVideo and the track encoders
		// stay empty, so code that touches them has to check losslessOutput first.
		fileOutput = VUKOutputAutoRelease(
			vuk_output_create("ffmpeg_output", "simple_ffmpeg_output", nullptr, nullptr));
		if (!fileOutput)
			throw "Failed to create recording FFmpeg output (simple output)";
		VUKDataAutoRelease settings(vuk_data_create());
		vuk_data_set_string(settings, "format_name", "avi");
		vuk_data_set_string(settings, "video_encoder", "utvideo");
		vuk_data_set_string(settings, "audio_encoder", "pcm_s16le");
		vuk_output_update(fileOutput, settings);
		ownRecordEncoders = true;
		losslessOutput = true;
		return;
	}

	lowCpuX264 = recordEncoderName == "x264_lowcpu";
	recordVideo = VUKEncoderAutoRelease(vuk_video_encoder_create(
		get_simple_output_encoder(recordEncoderName.c_str()), "simple_video_recording", nullptr, nullptr));
	if (!recordVideo)
		throw "Failed to create video recording encoder (simple output)";
	ownRecordEncoders = true;

	// The bitrate passed here only selects an encoder id; the encoder is created without settings,
	// and ApplyRecordingAudioSettings supplies them before a recording. recordAudio takes mixer 0,
	// while each track encoder below takes the mixer of its own index.
	const auto make_audio = opus ? MakeSimpleOpusEncoder : MakeSimpleAacEncoder;
	if (!make_audio(recordAudio, 192, opus ? "simple_opus_recording" : "simple_aac_recording", 0))
		throw "Failed to create audio recording encoder (simple output)";
	for (size_t i = 0; i < trackAudio.size(); i++) {
		// The buffer fits a one-digit index exactly: "simple_opus_recording" has 21 characters,
		// the digit makes 22 and the terminator 23. A two-digit index would be cut off by snprintf
		// and could give two encoders the same name.
		char name[23];
		snprintf(name, sizeof(name), opus ? "simple_opus_recording%d" : "simple_aac_recording%d", int(i));
		if (!make_audio(trackAudio[i], StreamAudioBitrate(), name, i))
			throw "Failed to create multi-track audio recording encoder (simple output)";
	}
}

// Called only when the recording has encoders of its own and is not lossless, so recordVideo and
// lowCpuX264 are set by then. Each encoder family has its own setting names, hence the dispatch on
// the profile name. A name that matches no branch leaves the video settings alone, but the audio
// settings are applied in each case.
void SimpleOutput::ApplyRecordingQuality()
{
	config_t *profile = Profile();
	const bool hq = recordQuality == "HQ";
	const double cx = int32_t(config_get_int(profile, "Video", "OutputCX"));
	const double cy = int32_t(config_get_int(profile, "Video", "OutputCY"));
	const double diagonal = std::sqrt(cx * cx + cy * cy);
	// Small pictures get a better quality, as a lower number means less loss. 1280x720 has a
	// diagonal of about 1469, so the boost is int(2.66) = 2 and the normal quality becomes 21.
	// 1920x1080 lies past the cap of 2000, gets no boost and stays at 23, or 16 for "HQ".
	const int boost = int((1.0 - std::min(2000.0, diagonal) / 2000.0) * 10.0);
	const int quality = (hq ? 16 : 23) - (lowCpuX264 ? 2 : 0) - boost;
	const std::string &name = recordEncoderName;

	// The prefix test covers "x264" and "x264_lowcpu". The second trades compression for speed
	// with "ultrafast", and the quality number two lower makes up for some of that loss.
	if (name.rfind("x264", 0) == 0) {
		update_encoder(recordVideo, [&](vuk_data *settings) {
			vuk_data_set_int(settings, "crf", quality);
			vuk_data_set_bool(settings, "use_bufsize", true);
			vuk_data_set_string(settings, "rate_control", "CRF");
			vuk_data_set_string(settings, "profile", "high");
			vuk_data_set_string(settings, "preset", lowCpuX264 ? "ultrafast" : "veryfast");
		});
	} else if (name == "qsv" || name == "qsv_av1") {
		ApplyQuickSyncQuality(quality, name == "qsv_av1");
	} else if (name == "amd" || name == "amd_hevc" || name == "amd_av1") {
		ApplyAmdQuality(quality);
	} else if (name == "nvenc") {
		update_encoder(recordVideo, [&](vuk_data *settings) {
			vuk_data_set_string(settings, "rate_control", "CQP");
			vuk_data_set_string(settings, "profile", "high");
			vuk_data_set_int(settings, "cqp", quality);
		});
	} else if (name == "nvenc_hevc" || name == "nvenc_av1") {
		ApplyNvencQuality(quality);
	} else if (name == "apple_h264" || name == "apple_hevc") {
		update_encoder(recordVideo, [&](vuk_data *settings) {
			vuk_data_set_string(settings, "rate_control", "CRF");
			vuk_data_set_string(settings, "profile", name == "apple_h264" ? "high" : "main");
			// This scale runs the other way, higher being better, so the computed quality number
			// cannot be used and the picture size plays no part.
			vuk_data_set_int(settings, "quality", hq ? 70 : 50);
		});
	}
	ApplyRecordingAudioSettings();
}

// ICQ is used only where the encoder lists it and the codec is not AV1; otherwise the same number
// goes out as a constant quantizer. The key has to match the mode, which is why both depend on the
// one flag.
void SimpleOutput::ApplyQuickSyncQuality(int quality, bool av1)
{
	const bool icq = has_icq(recordVideo) && !av1;
	update_encoder(recordVideo, [&](vuk_data *settings) {
		vuk_data_set_string(settings, "profile", "high");
		vuk_data_set_string(settings, "rate_control", icq ? "ICQ" : "CQP");
		vuk_data_set_int(settings, icq ? "icq_quality" : "cqp", quality);
	});
}

// Serves HEVC and AV1, for which "high" of the H.264 branch is replaced by "main".
void SimpleOutput::ApplyNvencQuality(int quality)
{
	update_encoder(recordVideo, [&](vuk_data *settings) {
		vuk_data_set_string(settings, "rate_control", "CQP");
		vuk_data_set_string(settings, "profile", "main");
		vuk_data_set_int(settings, "cqp", quality);
	});
}

void SimpleOutput::ApplyAmdQuality(int quality)
{
	update_encoder(recordVideo, [&](vuk_data *settings) {
		vuk_data_set_string(settings, "rate_control", "CQP");
		vuk_data_set_string(settings, "profile", "high");
		vuk_data_set_string(settings, "preset", "quality");
		vuk_data_set_int(settings, "cqp", quality);
	});
}

// Updates the encoders that BindRecordingEncoders will attach, so the flv and "Stream" test and
// the track mask must stay the same in both methods and in step with SetupOutputs.
void SimpleOutput::ApplyRecordingAudioSettings()
{
	config_t *profile = Profile();
	VUKDataAutoRelease settings(vuk_data_create());
	vuk_data_set_int(settings, "bitrate", 192);
	vuk_data_set_string(settings, "rate_control", "CBR");
	if (profile_text(profile, "SimpleOutput", "RecFormat2") == "flv" ||
	    profile_text(profile, "SimpleOutput", "RecQuality") == "Stream") {
		vuk_encoder_update(recordAudio, settings);
		return;
	}
	const uint64_t tracks = config_get_uint(profile, "SimpleOutput", "RecTracks");
	for (size_t i = 0; i < trackAudio.size(); i++)
		if (tracks & (uint64_t(1) << i))
			vuk_encoder_update(trackAudio[i], settings);
}

// Attaches one audio encoder at index 0, or the selected tracks packed without gaps. With
// RecTracks 5, bits 0 and 2 are set, so trackAudio[0] goes to index 0 and trackAudio[2] to index
// 1. A mask of 0 attaches no audio.
void SimpleOutput::BindRecordingEncoders(vuk_output *output)
{
	config_t *profile = Profile();
	vuk_output_set_video_encoder(output, recordVideo);
	if (profile_text(profile, "SimpleOutput", "RecFormat2") == "flv" ||
	    profile_text(profile, "SimpleOutput", "RecQuality") == "Stream") {
		vuk_output_set_audio_encoder(output, recordAudio, 0);
		return;
	}
	const uint64_t tracks = config_get_uint(profile, "SimpleOutput", "RecTracks");
	size_t index = 0;
	for (size_t i = 0; i < trackAudio.size(); i++)
		if (tracks & (uint64_t(1) << i))
			vuk_output_set_audio_encoder(output, trackAudio[i], index++);
}

void SimpleOutput::PrepareRecording()
{
	// Recording and replay buffer share their encoders. If one of them runs, the encoders are in
	// use and an earlier call has already bound them to both outputs, so the second start needs
	// nothing here.
	if (replayBufferActive || recordingActive)
		return;
	if (ownRecordEncoders) {
		if (!losslessOutput)
			ApplyRecordingQuality();
	} else if (!(streamOutput && vuk_output_active(streamOutput))) {
		// Shared encoders are refreshed from the profile only while the stream output is idle, so
		// starting a recording does not change a running stream.
		Update();
	}
	// When a stream is already up, SetupStreaming has run SetupOutputs for it, and the encoders
	// keep the video and audio they were given.
	if (!Active())
		SetupOutputs();
	if (!losslessOutput)
		BindRecordingEncoders(fileOutput);
	// A replay buffer exists only outside the lossless mode, so the encoders bound here are
	// present.
	if (replayBuffer)
		BindRecordingEncoders(replayBuffer);
}

// Builds the settings afresh at each start, so changes to folder, format or file name apply to the
// next file. The replay buffer gets a directory and a name pattern, as it names its files on
// saving, while a recording gets one finished path.
bool SimpleOutput::ConfigureFileOutput(bool forReplayBuffer)
{
	config_t *profile = Profile();
	const std::string folder = profile_text(profile, "SimpleOutput", "FilePath");
	const std::string format = profile_text(profile, "SimpleOutput", "RecFormat2");
	const char *custom = config_get_string(profile, "SimpleOutput", "MuxerCustom");
	const bool noSpace = config_get_bool(profile, "SimpleOutput", "FileNameWithoutSpace");
	std::string nameFormat = profile_text(profile, "Output", "FilenameFormatting");
	const bool overwrite = config_get_bool(profile, "Output", "OverwriteIfExists");
	const uint64_t tracks = config_get_uint(profile, "SimpleOutput", "RecTracks");
	const bool fragmented = format.rfind("fragmented", 0) == 0;
	const bool lossless = recordQuality == "Lossless";

	VUKDataAutoRelease settings(vuk_data_create());
	if (forReplayBuffer) {
		vuk_data_set_string(settings, "directory", folder.c_str());
		const std::string affixed =
			GetFilenameFormatWithAffixes(nameFormat, profile_text(profile, "SimpleOutput", "RecRBPrefix"),
						     profile_text(profile, "SimpleOutput", "RecRBSuffix"));
		vuk_data_set_string(settings, "format", affixed.c_str());
		vuk_data_set_string(settings, "extension", GetFormatExtension(format).c_str());
		vuk_data_set_bool(settings, "allow_spaces", !noSpace);
		vuk_data_set_int(settings, "max_time_sec", config_get_int(profile, "SimpleOutput", "RecRBTime"));
		vuk_data_set_int(settings, "max_size_mb",
				 ownRecordEncoders ? config_get_int(profile, "SimpleOutput", "RecRBSize") : 0);
	} else {
		ReplaceInvalidFilenameChars(nameFormat);
		const std::string path = MakeRecordingFilename(folder.c_str(), losslessOutput ? "avi" : format.c_str(),
							       noSpace, overwrite, nameFormat.c_str(), losslessOutput);
		// The FFmpeg output of the lossless mode takes its target as "url" and picks its tracks by
		// a mixer mask, since it has no audio encoders attached.
		vuk_data_set_string(settings, losslessOutput ? "url" : "path", path.c_str());
		if (losslessOutput)
			vuk_output_set_mixers(fileOutput, size_t(tracks));
	}

	if (!fragmented || lossless) {
		vuk_data_set_string(settings, "muxer_settings", custom);
	} else if (custom && strstr(custom, "movflags")) {
		// The user's own movflags win: adding the fragment flags as well would put the same option
		// into the string twice.
		blog(LOG_WARNING, "User enabled fragmented recording, but custom muxer settings contained movflags.");
		vuk_data_set_string(settings, "muxer_settings", custom);
	} else {
		// Fragments keep an interrupted recording playable up to the last complete one. Custom
		// settings follow after a space, so "a=1" gives
		// "movflags=frag_keyframe+empty_moov+delay_moov a=1".
		std::string muxer = "movflags=frag_keyframe+empty_moov+delay_moov";
		if (custom)
			muxer += std::string(" ") + custom;
		vuk_data_set_string(settings, "muxer_settings", muxer.c_str());
	}

	vuk_output_update(forReplayBuffer ? replayBuffer.Get() : fileOutput.Get(), settings);
	return true;
}

// The order matters: the encoders are configured and bound first, then the path is set, then the
// output starts. On failure the output's own error text is shown if it has one, else a general
// message.
bool SimpleOutput::StartRecording()
{
	PrepareRecording();
	ConfigureFileOutput(false);
	if (vuk_output_start(fileOutput))
		return true;
	const char *error = vuk_output_get_last_error(fileOutput);
	VUKMessageBox::critical(mainWindow, LocaleString("Output.StartRecordingFailed"),
				error && *error ? QString::fromUtf8(error) : LocaleString("Output.StartFailedGeneric"));
	return false;
}

// Without a replay buffer in the profile this fails silently; a failed start shows a message.
bool SimpleOutput::StartReplayBuffer()
{
	if (!replayBuffer)
		return false;
	PrepareRecording();
	ConfigureFileOutput(true);
	if (vuk_output_start(replayBuffer))
		return true;
	VUKMessageBox::critical(mainWindow, LocaleString("Output.StartReplayFailed"),
				LocaleString("Output.StartFailedGeneric"));
	return false;
}
