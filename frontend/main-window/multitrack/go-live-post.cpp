// Fills the go-live request from the core, the system and the caller, and writes it as JSON.
#include "main-window/multitrack/go-live-post.hpp"

#include "libvuk/media-io/media-formats.h"
#include "libvuk/vuk-encoder.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"

#include <QString>

namespace {

// Gathers what the configuration service needs to know and gives it a JSON form.
// ConstructGoLivePost fills one GoLivePostData from the caller's limits, the system information
// and the core's video, audio and encoder state, leaving defaults where the core gives no answer.
// The to_json overloads then write it: the JSON library finds them by argument type, so converting
// the outer record converts the nested ones too. A field added to a record reaches the service
// only when its to_json names it.
std::optional<std::string> RequestCodecName(const char *codec)
{
	const QString name = QString::fromUtf8(codec);
	if (name.compare("h264", Qt::CaseInsensitive) == 0)
		return "h264";
	if (name.compare("hevc", Qt::CaseInsensitive) == 0)
		return "h265";
	if (name.compare("av1", Qt::CaseInsensitive) == 0)
		return "av1";
	return std::nullopt;
}

// Walks the registered encoder types by index until the enumeration reports no more. Several
// encoders may share a codec, and the set keeps each name once and in sorted order.
std::set<std::string> SupportedCodecs()
{
	std::set<std::string> codecs;
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++) {
		// A type without a codec name is passed over, since RequestCodecName builds a string from
		// the pointer.
		const char *codec = vuk_get_encoder_codec(id);
		if (!codec)
			continue;
		if (std::optional<std::string> name = RequestCodecName(codec))
			codecs.insert(*name);
	}
	return codecs;
}

} // namespace

GoLivePostData ConstructGoLivePost(const std::string &streamKey, std::optional<uint64_t> maximumAggregateBitrate,
				   std::optional<uint32_t> maximumVideoTracks, bool vodTrackAudio,
				   const std::vector<vuk_canvas *> &canvases)
{
	GoLivePostData post;
	post.service = "IVS";
	post.schema_version = "2025-01-25";
	post.authentication = streamKey;

	FillSystemInfo(post.capabilities);

	post.client.name = "vuk-studio";
	post.client.version = vuk_get_version_string();
	post.client.supported_codecs = SupportedCodecs();

	GoLivePreferences &preferences = post.preferences;
	preferences.vod_track_audio = vodTrackAudio;

	vuk_video_info main_video = {};
	// The index stays unset when there is no video information, and is then written as null rather
	// than as adapter 0.
	if (vuk_get_video_info(&main_video))
		preferences.composition_gpu_index = main_video.adapter;

	for (vuk_canvas *canvas : canvases) {
		vuk_video_info video = {};
		// A canvas without video information is left out of the list instead of being sent with
		// zero sizes.
		if (!vuk_canvas_get_video_info(canvas, &video))
			continue;
		// The order follows GoLiveCanvas: the scaled output size first, then the canvas's own
		// size. A 1920x1080 canvas scaled to 1280x720 is sent with width 1280 and canvas_width
		// 1920.
		preferences.canvases.push_back({video.output_width,
						video.output_height,
						video.base_width,
						video.base_height,
						{video.fps_num, video.fps_den}});
	}

	vuk_audio_info2 audio = {};
	if (vuk_get_audio_info2(&audio)) {
		preferences.audio_samples_per_sec = audio.samples_per_sec;
		// The request carries a number of channels, not the core's layout value.
		preferences.audio_channels = get_audio_channels(audio.speakers);
		preferences.audio_max_buffering_ms = audio.max_buffering_ms;
		preferences.audio_fixed_buffering = audio.fixed_buffering;
	}

	preferences.maximum_aggregate_bitrate = maximumAggregateBitrate;
	// A limit above 10 is lowered to 10, so 12 becomes 10 and 4 stays 4; no limit stays unset and
	// is sent as null.
	if (maximumVideoTracks)
		preferences.maximum_video_tracks = std::min<uint32_t>(*maximumVideoTracks, 10);
	return post;
}

// The rate stays a fraction, so one such as 30000/1001 is sent without rounding. The braces make
// an object because each inner pair starts with a string.
void to_json(nlohmann::json &json, const GoLiveFrameRate &value)
{
	json = {{"numerator", value.numerator}, {"denominator", value.denominator}};
}

void to_json(nlohmann::json &json, const GoLiveCanvas &value)
{
	json = {{"width", value.width},
		{"height", value.height},
		{"canvas_width", value.canvas_width},
		{"canvas_height", value.canvas_height},
		{"framerate", value.framerate}};
}

void to_json(nlohmann::json &json, const GoLiveClient &value)
{
	json = {{"name", value.name}, {"version", value.version}, {"supported_codecs", value.supported_codecs}};
}

void to_json(nlohmann::json &json, const GoLivePreferences &value)
{
	json = {{"maximum_aggregate_bitrate", OptionalJson(value.maximum_aggregate_bitrate)},
		{"maximum_video_tracks", OptionalJson(value.maximum_video_tracks)},
		{"vod_track_audio", value.vod_track_audio},
		{"composition_gpu_index", OptionalJson(value.composition_gpu_index)},
		{"audio_samples_per_sec", value.audio_samples_per_sec},
		{"audio_channels", value.audio_channels},
		{"audio_max_buffering_ms", value.audio_max_buffering_ms},
		{"audio_fixed_buffering", value.audio_fixed_buffering},
		{"canvases", value.canvases}};
}

void to_json(nlohmann::json &json, const GoLiveCpu &value)
{
	json = {{"physical_cores", value.physical_cores},
		{"logical_cores", value.logical_cores},
		{"speed", OptionalJson(value.speed)},
		{"name", OptionalJson(value.name)}};
}

void to_json(nlohmann::json &json, const GoLiveMemory &value)
{
	json = {{"total", value.total}, {"free", value.free}};
}

// An unread setting is written as null, except hags_enabled, which is written as false.
void to_json(nlohmann::json &json, const GoLiveGamingFeatures &value)
{
	json = {{"game_bar_enabled", OptionalJson(value.game_bar_enabled)},
		{"game_dvr_allowed", OptionalJson(value.game_dvr_allowed)},
		{"game_dvr_enabled", OptionalJson(value.game_dvr_enabled)},
		{"game_dvr_bg_recording", OptionalJson(value.game_dvr_bg_recording)},
		{"game_mode_enabled", OptionalJson(value.game_mode_enabled)},
		{"hags_enabled", value.hags_enabled.value_or(false)}};
}

// The key names are part of the request's format, including the mixed case of armEmulation.
void to_json(nlohmann::json &json, const GoLiveSystem &value)
{
	json = {{"version", value.version},   {"name", value.name},
		{"build", value.build},       {"release", value.release},
		{"revision", value.revision}, {"bits", value.bits},
		{"arm", value.arm},           {"armEmulation", value.armEmulation}};
}

void to_json(nlohmann::json &json, const GoLiveGpu &value)
{
	json = {{"model", value.model},
		{"vendor_id", value.vendor_id},
		{"device_id", value.device_id},
		{"dedicated_video_memory", value.dedicated_video_memory},
		{"shared_system_memory", value.shared_system_memory},
		{"driver_version", OptionalJson(value.driver_version)}};
}

// The optional gaming features and GPU list keep their keys and become null when unset; their
// contents go through the overloads above.
void to_json(nlohmann::json &json, const GoLiveCapabilities &value)
{
	json = {{"cpu", value.cpu},
		{"memory", value.memory},
		{"gaming_features", OptionalJson(value.gaming_features)},
		{"system", value.system},
		{"gpu", OptionalJson(value.gpu)}};
}

// The authentication member holds the real stream key, so text for the log has to go through
// CensoredJson first.
void to_json(nlohmann::json &json, const GoLivePostData &value)
{
	json = {{"service", value.service},
		{"schema_version", value.schema_version},
		{"authentication", value.authentication},
		{"client", value.client},
		{"capabilities", value.capabilities},
		{"preferences", value.preferences}};
}
