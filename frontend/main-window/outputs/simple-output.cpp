// The simple mode's construction, its encoder names and the stream encoders' settings.
#include "main-window/outputs/simple-output.hpp"

#include "common/locale-string.hpp"
#include "main-window/outputs/audio-encoders.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/util/base.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"

#include <cstring>
#include <string>

// Asks the core for its registered encoder types one index at a time until it has no more.
// get_simple_output_encoder uses it to choose between the native NVENC encoders and the FFmpeg
// ones.
bool EncoderAvailable(const char *id)
{
	const char *type = nullptr;
	for (size_t i = 0; vuk_enum_encoder_types(i, &type); i++)
		if (strcmp(type, id) == 0)
			return true;
	return false;
}

// Encoder families keep separate presets in the profile, since a preset name of one means nothing
// to another. Names not listed, such as the x264 and Apple ones, share "Preset". Update also
// compares the result with "NVENCPreset2", so renaming that key means changing both places.
const char *simple_output_preset_key(const std::string &name)
{
	if (name == "qsv" || name == "qsv_av1")
		return "QSVPreset";
	if (name == "amd" || name == "amd_hevc")
		return "AMDPreset";
	if (name == "amd_av1")
		return "AMDAV1Preset";
	if (name == "nvenc" || name == "nvenc_hevc" || name == "nvenc_av1")
		return "NVENCPreset2";
	return "Preset";
}

namespace {

// Replaces null with an empty string, as std::string cannot be built from null.
std::string simple_text(const char *text)
{
	return text ? text : "";
}

// Zero or less stands for no recommendation. Update starts both limits at 0, so a service that
// sets neither is logged as "None", while 6000 is logged as "6000".
std::string bitrate_text(int bitrate)
{
	return bitrate > 0 ? std::to_string(bitrate) : "None";
}

// Any encoder already in the slot is replaced, also on failure: with a null id the slot ends up
// empty. The result therefore always agrees with whether the slot holds an encoder.
bool make_simple_audio_encoder(VUKEncoderAutoRelease &slot, const char *id, const char *name, size_t mixer)
{
	if (!id) {
		slot = VUKEncoderAutoRelease();
		return false;
	}
	slot = VUKEncoderAutoRelease(vuk_audio_encoder_create(id, name, nullptr, mixer, nullptr));
	return slot != nullptr;
}

} // namespace

// Maps the profile's encoder name to a core encoder id. The returned pointers are string literals,
// so they stay valid after the call. Null, empty and unknown names fall through to x264 in
// software, so the result is never null.
const char *get_simple_output_encoder(const char *name)
{
	const std::string simple = simple_text(name);
	struct SimpleEncoder {
		const char *name;
		const char *id;
	};
	static const SimpleEncoder fixed[] = {
		{"x264", "vuk_x264"},
		{"x264_lowcpu", "vuk_x264"},
		{"qsv", "vuk_qsv11_v2"},
		{"qsv_av1", "vuk_qsv11_av1"},
		{"amd", "h264_texture_amf"},
		{"amd_hevc", "h265_texture_amf"},
		{"amd_av1", "av1_texture_amf"},
		{"nvenc_av1", "vuk_nvenc_av1_tex"},
		{"apple_h264", "com.apple.videotoolbox.videoencoder.ave.avc"},
		{"apple_hevc", "com.apple.videotoolbox.videoencoder.ave.hevc"},
	};
	for (const SimpleEncoder &entry : fixed)
		if (simple == entry.name)
			return entry.id;
	// These two depend on what is registered at run time and so cannot sit in the fixed table: the
	// native encoder is preferred, with FFmpeg's as the fallback.
	if (simple == "nvenc")
		return EncoderAvailable("vuk_nvenc_h264_tex") ? "vuk_nvenc_h264_tex" : "ffmpeg_nvenc";
	if (simple == "nvenc_hevc")
		return EncoderAvailable("vuk_nvenc_hevc_tex") ? "vuk_nvenc_hevc_tex" : "ffmpeg_hevc_nvenc";
	return "vuk_x264";
}

// Fails with an emptied slot when the lookup has no AAC encoder for the bitrate, which the
// constructor and SetUpRecordingEncoders turn into an exception.
bool MakeSimpleAacEncoder(VUKEncoderAutoRelease &slot, int bitrate, const char *name, size_t mixer)
{
	return make_simple_audio_encoder(slot, GetSimpleAACEncoderForBitrate(bitrate), name, mixer);
}

// The lookup is exact, so a bitrate that is not a key of the map fails instead of being rounded.
bool MakeSimpleOpusEncoder(VUKEncoderAutoRelease &slot, int bitrate, const char *name, size_t mixer)
{
	const AudioBitrateMap &map = GetSimpleOpusEncoderBitrateMap();
	const auto found = map.find(bitrate);
	return make_simple_audio_encoder(slot, found == map.end() ? nullptr : found->second.c_str(), name, mixer);
}

// The order of the steps carries dependencies. The base class comes first because Profile() reads
// mainWindow, the stream encoders come before SetUpRecordingEncoders, which may share them, and
// CreateOutputs comes last because it needs to know whether the recording is lossless. Each
// failure throws a string literal, and the members built so far release what they hold.
SimpleOutput::SimpleOutput(VUKBasic *main) : BasicOutputHandler(main)
{
	config_t *profile = Profile();
	const char *id = get_simple_output_encoder(config_get_string(profile, "SimpleOutput", "StreamEncoder"));
	streamVideo = VUKEncoderAutoRelease(vuk_video_encoder_create(id, "simple_video_stream", nullptr, nullptr));
	if (!streamVideo)
		throw "Failed to create video streaming encoder (simple output)";
	// The layers use the same encoder id as the main stream and start from the core's current
	// output size. The rescale filter comes from the "AdvOut" section, although this is the simple
	// mode.
	if (simulcastEncoders) {
		const video_t *video = vuk_get_video();
		simulcastEncoders->Create(id, int(config_get_int(profile, "AdvOut", "RescaleFilter")),
					  int(config_get_int(profile, "Stream1", "WHIPSimulcastTotalLayers")),
					  video_output_get_width(video), video_output_get_height(video));
	}

	const bool opus = simple_text(config_get_string(profile, "SimpleOutput", "StreamAudioEncoder")) == "opus";
	const auto make_audio = opus ? MakeSimpleOpusEncoder : MakeSimpleAacEncoder;
	if (!make_audio(streamAudio, StreamAudioBitrate(), opus ? "simple_opus" : "simple_aac", 0))
		throw "Failed to create audio streaming encoder (simple output)";
	// Made even if the archive track is off, since UseVodTrack is asked only when a stream is set
	// up or started. Mixer 1 lets it carry a different mix from the main audio on mixer 0.
	if (!make_audio(archiveAudio, StreamAudioBitrate(), "simple_archive_audio", 1))
		throw "Failed to create audio archive encoder (simple output)";

	SetUpRecordingEncoders();
	CreateOutputs();
}

// In the lossless mode fileOutput already exists and no replay buffer is made, leaving only the
// signals to connect. Otherwise the format selects the output type: "hybrid_mp4" and "hybrid_mov"
// have their own, and the rest, such as "flv", go to the FFmpeg muxer.
void SimpleOutput::CreateOutputs()
{
	config_t *profile = Profile();
	if (!losslessOutput) {
		if (config_get_bool(profile, "SimpleOutput", "RecRB")) {
			const char *hotkeys = config_get_string(profile, "Hotkeys", "ReplayBuffer");
			// Without a saved hotkey the data stays null and the replay buffer is created without
			// bindings.
			VUKDataAutoRelease hotkeyData(hotkeys ? vuk_data_create_from_json(hotkeys) : nullptr);
			const std::string name = LocaleString("ReplayBuffer").toStdString();
			replayBuffer = VUKOutputAutoRelease(
				vuk_output_create("replay_buffer", name.c_str(), nullptr, hotkeyData));
			if (!replayBuffer)
				throw "Failed to create replay buffer output (simple output)";
			ConnectReplayBufferSignals(replayBuffer);
		}

		const std::string format = simple_text(config_get_string(profile, "SimpleOutput", "RecFormat2"));
		const char *type = format == "hybrid_mp4"   ? "mp4_output"
				   : format == "hybrid_mov" ? "mov_output"
							    : "ffmpeg_muxer";
		fileOutput = VUKOutputAutoRelease(vuk_output_create(type, "simple_file_output", nullptr, nullptr));
		if (!fileOutput)
			throw "Failed to create recording output (simple output)";
	}
	ConnectRecordingSignals(fileOutput);
}

config_t *SimpleOutput::Profile() const
{
	return mainWindow->Config();
}

// Moves the profile's bitrate to the nearest one the stream's codec offers, so that the encoder
// lookups, which work by bitrate, find an entry. The map must be that of the selected codec, as
// AAC and Opus can offer different bitrates.
int SimpleOutput::StreamAudioBitrate() const
{
	config_t *profile = Profile();
	const int bitrate = int(config_get_uint(profile, "SimpleOutput", "ABitrate"));
	const bool opus = simple_text(config_get_string(profile, "SimpleOutput", "StreamAudioEncoder")) == "opus";
	return FindClosestAvailableAudioBitrate(bitrate, opus ? GetSimpleOpusEncoderBitrateMap()
							      : GetSimpleAACEncoderBitrateMap());
}

// A custom server needs the profile's switch and a second one in the user's general settings, and
// ignores UseAdvanced. Other services need UseAdvanced, the profile's switch and a service name
// known to take an archive track.
bool SimpleOutput::UseVodTrack(vuk_service *service) const
{
	config_t *profile = Profile();
	const bool vodTrack = config_get_bool(profile, "SimpleOutput", "VodTrackEnabled");
	if (simple_text(vuk_service_get_id(service)) == "rtmp_custom")
		return vodTrack && config_get_bool(App()->GetUserConfig(), "General", "EnableCustomServerVodTrack");
	if (!config_get_bool(profile, "SimpleOutput", "UseAdvanced") || !vodTrack)
		return false;
	VUKDataAutoRelease settings(vuk_service_get_settings(service));
	return ServiceSupportsArchiveTrack(vuk_data_get_string(settings, "service"));
}

// Builds one video and one audio settings object from the profile, lets the service adjust them
// and hands them to the stream encoders. The encoders themselves are not recreated, so a different
// encoder name in the profile has no effect on which encoder runs.
void SimpleOutput::Update()
{
	config_t *profile = Profile();
	const int videoBitrate = int(config_get_uint(profile, "SimpleOutput", "VBitrate"));
	const int audioBitrate = StreamAudioBitrate();
	const bool advanced = config_get_bool(profile, "SimpleOutput", "UseAdvanced");
	const bool ignoreLimits = config_get_bool(profile, "Stream1", "IgnoreRecommended");
	const char *custom = config_get_string(profile, "SimpleOutput", "x264Settings");
	const std::string name = simple_text(config_get_string(profile, "SimpleOutput", "StreamEncoder"));
	const std::string id = simple_text(vuk_encoder_get_id(streamVideo));

	const char *presetKey = simple_output_preset_key(name);
	const char *preset = config_get_string(profile, "SimpleOutput", presetKey);
	// FFmpeg's NVENC encoders take this preset under another key. If "nvenc" was resolved to
	// "ffmpeg_nvenc" the value goes to "preset2"; with "vuk_nvenc_h264_tex" it goes to "preset".
	// The id is read from the encoder itself, so it shows which of the two was created.
	const bool presetTwo = id.rfind("ffmpeg_", 0) == 0 && strcmp(presetKey, "NVENCPreset2") == 0;

	VUKDataAutoRelease video(vuk_data_create());
	VUKDataAutoRelease audio(vuk_data_create());
	vuk_data_set_string(video, presetTwo ? "preset2" : "preset", preset);
	vuk_data_set_string(video, "rate_control", "CBR");
	vuk_data_set_int(video, "bitrate", videoBitrate);
	if (advanced)
		vuk_data_set_string(video, "x264opts", custom);
	vuk_data_set_string(audio, "rate_control", "CBR");
	vuk_data_set_int(audio, "bitrate", audioBitrate);

	vuk_service *service = mainWindow->GetService();
	// This must follow the profile's values, as the service can only adjust what is already there.
	vuk_service_apply_encoder_settings(service, video, audio);
	if (ignoreLimits) {
		int maxVideo = 0;
		int maxAudio = 0;
		vuk_service_get_max_bitrate(service, &maxVideo, &maxAudio);
		blog(LOG_INFO,
		     "User is ignoring service bitrate limits.\nService Recommendations:\n\tvideo bitrate: %s\n\taudio "
		     "bitrate: %s",
		     bitrate_text(maxVideo).c_str(), bitrate_text(maxAudio).c_str());
		// Puts back just the two bitrates. If the service lowered 8000 to 6000, the encoder gets
		// 8000 again, while other settings the service changed stay in force.
		vuk_data_set_int(video, "bitrate", videoBitrate);
		vuk_data_set_int(audio, "bitrate", audioBitrate);
	}

	vuk_video_info info = {};
	vuk_get_video_info(&info);
	const int format = info.output_format;
	// The four formats listed are passed on as they are. For others, such as an RGB one, the
	// encoders are asked to take NV12 instead, and the simulcast layers must follow so that they
	// match the main stream.
	if (format != VIDEO_FORMAT_I420 && format != VIDEO_FORMAT_NV12 && format != VIDEO_FORMAT_I010 &&
	    format != VIDEO_FORMAT_P010) {
		vuk_encoder_set_preferred_video_format(streamVideo, VIDEO_FORMAT_NV12);
		if (simulcastEncoders)
			for (const auto &layer : simulcastEncoders->encoders)
				vuk_encoder_set_preferred_video_format(layer, VIDEO_FORMAT_NV12);
	}

	vuk_encoder_update(streamVideo, video);
	vuk_encoder_update(streamAudio, audio);
	// The archive track uses the same audio settings as the main track, including the service's
	// adjustments.
	vuk_encoder_update(archiveAudio, audio);
	if (simulcastEncoders)
		simulcastEncoders->Update(video, videoBitrate);
}

// Callers run this only while nothing is active, since it gives encoders new video and audio
// sources. Update goes first so that the encoders have current settings before they are bound.
void SimpleOutput::SetupOutputs()
{
	Update();
	vuk_encoder_set_video(streamVideo, vuk_get_video());
	vuk_encoder_set_audio(streamAudio, vuk_get_audio());
	vuk_encoder_set_audio(archiveAudio, vuk_get_audio());

	config_t *profile = Profile();
	const bool flv = simple_text(config_get_string(profile, "SimpleOutput", "RecFormat2")) == "flv";
	const uint64_t tracks = config_get_uint(profile, "SimpleOutput", "RecTracks");
	if (ownRecordEncoders) {
		if (losslessOutput) {
			// The lossless output encodes by itself, so it takes the core's raw video and audio
			// directly and there are no recording encoders to bind.
			vuk_output_set_media(fileOutput, vuk_get_video(), vuk_get_audio());
			return;
		}
		vuk_encoder_set_video(recordVideo, vuk_get_video());
		if (!flv) {
			// Only the tracks selected in the mask get audio: RecTracks 5 binds trackAudio[0] and
			// trackAudio[2]. BindRecordingEncoders attaches by the same mask, so each encoder it
			// attaches has a source.
			for (size_t i = 0; i < trackAudio.size(); i++)
				if (tracks & (uint64_t(1) << i))
					vuk_encoder_set_audio(trackAudio[i], vuk_get_audio());
			return;
		}
	}
	// Reached for flv and for recordings that share the stream's encoders. In the second case
	// recordAudio is the stream's audio encoder, and this repeats the binding made above.
	vuk_encoder_set_audio(recordAudio, vuk_get_audio());
}

namespace {

// Null counts as inactive, so callers may pass outputs that were never made, such as a replay
// buffer the profile does not ask for.
bool output_active(vuk_output *output)
{
	return output && vuk_output_active(output);
}

// A forced stop of an output that never started would leave it waiting for a stop that never comes.
void stop_output(vuk_output *output, bool force)
{
	if (!output_active(output))
		return;
	if (force)
		vuk_output_force_stop(output);
	else
		vuk_output_stop(output);
}

} // namespace

void SimpleOutput::StopStreaming(bool force)
{
	// The temporary reference lives until the call has ended, so the output cannot go away while
	// it is being stopped. The same call serves multitrack and single-track streams.
	stop_output(StreamingOutput(), force);
}

void SimpleOutput::StopRecording(bool force)
{
	stop_output(fileOutput, force);
}

void SimpleOutput::StopReplayBuffer(bool force)
{
	stop_output(replayBuffer, force);
}

bool SimpleOutput::StreamingActive() const
{
	// Asks the output itself instead of the streamingActive flag, which follows the output's
	// signals and can lag behind it.
	return output_active(StreamingOutput());
}

bool SimpleOutput::RecordingActive() const
{
	return output_active(fileOutput);
}

bool SimpleOutput::ReplayBufferActive() const
{
	// Also false in the lossless mode, where no replay buffer is created.
	return output_active(replayBuffer);
}
