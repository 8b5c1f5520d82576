// One multitrack stream's encoders, outputs and service from its configuration. Runs on the
// preparation's worker; the one box it may need is shown on the parent's thread.
#include "main-window/multitrack/multitrack-encoders.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "libvuk/media-io/media-formats.h"
#include "libvuk/util/base.h"
#include "libvuk/vuk-video.h"
#include "libvuk/vuk.h"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/parent-thread-call.hpp"

#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

// Turns a configuration into the objects that carry one multitrack stream. BuildOutputPair creates
// the RTMP output and, on request, a file output, then attaches the same video and audio encoders
// to both, so the file receives what the stream sends. Audio layouts that do not suit the
// program's are collected while the encoders are built and end the start after one message box.
// MakeMultitrackService separately picks the server address and builds the key. Most failures are
// raised as MultitrackVideoError, but a failed encoder group gives a pair of empty outputs, which
// the caller has to check for.
MultitrackVideoError BuildFailure(const char *key)
{
	return MultitrackVideoError::warning(LocaleString(key));
}

// Compares the text of the identifier with each registered type, so the match is exact and depends
// on case.
bool EncoderTypeRegistered(const std::string &type)
{
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++)
		if (type == id)
			return true;
	return false;
}

struct VaapiProfileName {
	const char *name;
	int value;
};

// One codec's profile names with the numbers its VAAPI encoders take. The codec text is compared
// exactly, the profile names without regard to case.
struct VaapiCodecProfiles {
	const char *codec;
	const char *logName;
	std::vector<VaapiProfileName> profiles; // the first is the fallback
};

// Main has to stay first in each row, because the fallback uses the first entry and its log
// message names Main. For h264, "high" gives 100 and an unlisted name gives 77.
const VaapiCodecProfiles vaapi_profiles[] = {
	{"h264", "H264", {{"Main", 77}, {"High", 100}, {"Constrained Baseline", 578}}},
	{"hevc", "HEVC", {{"Main", 1}, {"Main 10", 2}}},
	{"av1", "AV1", {{"Main", 0}}},
};

// VAAPI encoders take their profile as a number of their codec's own.
void SetVaapiProfile(vuk_data *settings, const char *type)
{
	// Copied into a string of its own, because the entry it comes from is erased below while the
	// text is still needed. It also stays in the settings as profile_str.
	const std::string profile = vuk_data_get_string(settings, "profile");
	vuk_data_set_string(settings, "profile_str", profile.c_str());
	// The text entry is removed before a number is stored under the same name.
	vuk_data_erase(settings, "profile");

	const char *codec_name = vuk_get_encoder_codec(type);
	// A type without a codec becomes an empty text, which matches no row and ends at the last
	// warning.
	const std::string codec = codec_name ? codec_name : "";
	const QString text = QString::fromStdString(profile);
	for (const VaapiCodecProfiles &known : vaapi_profiles) {
		if (codec != known.codec)
			continue;
		for (const VaapiProfileName &name : known.profiles) {
			if (text.compare(name.name, Qt::CaseInsensitive) == 0) {
				vuk_data_set_int(settings, "profile", name.value);
				return;
			}
		}
		blog(LOG_WARNING, "Unsupported %s profile '%s', setting to Main profile", known.logName,
		     profile.c_str());
		vuk_data_set_int(settings, "profile", known.profiles.front().value);
		return;
	}
	blog(LOG_WARNING, "Unsupported codec '%s', setting profile to unknown", codec.c_str());
	vuk_data_set_int(settings, "profile", -99);
}

// A settings object from the configuration's value; an empty one when the value is no object.
VUKDataAutoRelease EncoderSettings(const nlohmann::json &settings)
{
	// Text that cannot be turned into settings also ends as an empty object, so the callers can
	// add their own values without a check.
	vuk_data *data = settings.is_object() ? vuk_data_create_from_json(settings.dump().c_str()) : nullptr;
	return data ? data : vuk_data_create();
}

// Lets an encoder run at a whole fraction of the canvas rate. The divisor is the canvas rate
// divided by the requested rate, rounded down: 60/1 against 30/1 gives 60 / 30 = 2, and against
// 24/1 also gives 2, so that encoder runs at 30 frames, not 24. A missing or unusable rate leaves
// the encoder at the canvas rate.
void SetFrameRateDivisor(vuk_encoder *encoder, size_t index, const GoLiveVideoEncoderConfig &entry,
			 const vuk_video_info &canvas)
{
	if (!entry.framerate) {
		blog(LOG_WARNING, "`framerate` not specified for encoder %zu", index);
		return;
	}
	const GoLiveFrameRate &rate = *entry.framerate;
	if (rate.numerator == canvas.fps_num && rate.denominator == canvas.fps_den)
		return;
	// The service's numbers may be 0; no divisor can follow from them.
	if (rate.numerator == 0 || canvas.fps_den == 0) {
		blog(LOG_WARNING, "Invalid frame rate %u/%u for encoder %zu", rate.numerator, rate.denominator, index);
		return;
	}
	// The factors are widened to 64 bits before multiplying, since products of two 32-bit numbers
	// may not fit in 32. A requested denominator of 0 makes the result 0, which sets nothing.
	const uint64_t divisor =
		(uint64_t(rate.denominator) * canvas.fps_num) / (uint64_t(rate.numerator) * canvas.fps_den);
	// A request near or above the canvas rate gives 1 or 0 and changes nothing: 60000/1001 on a
	// 60/1 canvas gives 60060 / 60000 = 1.
	if (divisor > 1) {
		blog(LOG_INFO, "Setting frame rate divisor to %u for encoder %zu", static_cast<uint32_t>(divisor),
		     index);
		vuk_encoder_set_frame_rate_divisor(encoder, static_cast<uint32_t>(divisor));
	}
}

// Creates one video encoder from its configuration entry and ties it to the canvas. The index goes
// into the encoder's name and the log lines. The encoder is returned ready for a group and an
// output; each failure is raised with the encoder type in its message.
OwnedEncoder MakeVideoEncoder(size_t index, const GoLiveVideoEncoderConfig &entry, vuk_canvas *canvas)
{
	// Checked before creation, so an encoder this computer lacks gets its own message instead of
	// the general creation failure.
	if (!EncoderTypeRegistered(entry.type)) {
		blog(LOG_ERROR, "Encoder type '%s' not available", entry.type.c_str());
		throw MultitrackVideoError::warning(LocaleString("FailedToStartStream.EncoderNotAvailable")
							    .arg(QString::fromStdString(entry.type)));
	}
	const std::string name = "multitrack video video encoder " + std::to_string(index);

	VUKDataAutoRelease settings = EncoderSettings(entry.settings);
	// Has to come before the encoder is created, since the settings are handed over there.
	if (entry.type.find("vaapi") != std::string::npos)
		SetVaapiProfile(settings, entry.type.c_str());
	// Written after the configuration's settings are loaded, so it replaces any value the service
	// sent for it.
	vuk_data_set_bool(settings, "disable_scenecut", true);

	OwnedEncoder encoder = vuk_video_encoder_create(entry.type.c_str(), name.c_str(), settings, nullptr);
	if (!encoder) {
		blog(LOG_ERROR, "Failed to create video encoder '%s'", name.c_str());
		throw MultitrackVideoError::warning(
			LocaleString("FailedToStartStream.FailedToCreateVideoEncoder")
				.arg(QString::fromStdString(name), QString::fromStdString(entry.type)));
	}
	vuk_encoder_set_video(encoder, vuk_canvas_get_video(canvas));

	vuk_video_info video = {};
	if (!vuk_canvas_get_video_info(canvas, &video)) {
		blog(LOG_WARNING, "Failed to get vuk_video_info while creating encoder %zu", index);
		throw MultitrackVideoError::warning(
			LocaleString("FailedToStartStream.FailedToGetVUKVideoInfo")
				.arg(QString::fromStdString(name), QString::fromStdString(entry.type)));
	}
	// Only a warning: the requested size is still set below, even when it is larger than the
	// canvas.
	if (entry.width > video.base_width || entry.height > video.base_height)
		blog(LOG_WARNING,
		     "Requested resolution exceeds canvas/available resolution for encoder %zu: %ux%u > %ux%u", index,
		     entry.width, entry.height, video.base_width, video.base_height);

	vuk_encoder_set_scaled_size(encoder, entry.width, entry.height);
	// Values the service leaves out fall back to bicubic scaling, NV12, Rec. 709 and partial
	// range.
	vuk_encoder_set_gpu_scale_type(encoder, entry.gpu_scale_type.value_or(VUK_SCALE_BICUBIC));
	vuk_encoder_set_preferred_video_format(encoder, entry.format.value_or(VIDEO_FORMAT_NV12));
	vuk_encoder_set_preferred_color_space(encoder, entry.colorspace.value_or(VIDEO_CS_709));
	vuk_encoder_set_preferred_range(encoder, entry.range.value_or(VIDEO_RANGE_PARTIAL));
	SetFrameRateDivisor(encoder, index, entry, video);
	return encoder;
}

// Creates the video encoders in the order of the configuration, where an entry's position is also
// its slot on both outputs. Bad configuration and failed encoders are raised as errors; false
// means that the group could not be created or would not take an encoder.
bool BuildVideoEncoderGroup(const GoLiveConfig &config, SharedEncoderGroup &group, vuk_output *output,
			    vuk_output *dumpOutput, const std::vector<OwnedCanvasRef> &canvases)
{
	if (config.encoder_configurations.empty()) {
		blog(LOG_WARNING, "MultitrackVideoOutput: Missing video encoder configurations");
		throw BuildFailure("FailedToStartStream.MissingEncoderConfigs");
	}
	// Held locally until every encoder has joined, so the caller's group is not replaced when a
	// step fails.
	SharedEncoderGroup created(vuk_encoder_group_create(), vuk_encoder_group_destroy);
	if (!created)
		return false;

	for (size_t index = 0; index < config.encoder_configurations.size(); index++) {
		const GoLiveVideoEncoderConfig &entry = config.encoder_configurations[index];
		// The index comes from the service and is checked before it is used on the vector. With
		// two canvases, 0 and 1 pass and 2 is refused.
		if (entry.canvas_index >= canvases.size()) {
			blog(LOG_ERROR, "MultitrackVideoOutput: Invalid canvas index: %u", entry.canvas_index);
			throw BuildFailure("FailedToStartStream.InvalidEncoderConfig");
		}
		OwnedEncoder encoder = MakeVideoEncoder(index, entry, canvases[entry.canvas_index]);
		if (!vuk_encoder_set_group(encoder, created.get()))
			return false;
		// Both outputs share the encoder and the slot, so the file needs no second encoding.
		vuk_output_set_video_encoder2(output, encoder, index);
		if (dumpOutput)
			vuk_output_set_video_encoder2(dumpOutput, encoder, index);
	}
	group = std::move(created);
	return true;
}

// State carried across the live and VOD lists. The track number runs on from one list to the next:
// with one live and one VOD entry, they get tracks 0 and 1. The unsuitable layouts are kept once
// each, in the order they are found.
struct AudioBuild {
	speaker_layout programLayout = SPEAKERS_UNKNOWN;
	std::vector<speaker_layout> incompatibleLayouts;
	size_t track = 0;
};

// Appends one list's encoders to the outputs and to audioEncoders, all fed from the same mixer. An
// empty list is an error, so a caller that wants no such audio must not call it. Encoders added
// before a failure stay in audioEncoders.
void AddAudioEncoderList(AudioBuild &build, const char *prefix, const std::vector<GoLiveAudioEncoderConfig> &list,
			 size_t mixer, const char *audioEncoderId, std::vector<OwnedEncoder> &audioEncoders,
			 vuk_output *output, vuk_output *dumpOutput)
{
	if (list.empty()) {
		blog(LOG_WARNING, "MultitrackVideoOutput: Missing audio encoder configurations (for '%s')", prefix);
		throw BuildFailure("FailedToStartStream.MissingEncoderConfigs");
	}
	for (size_t index = 0; index < list.size(); index++) {
		const GoLiveAudioEncoderConfig &entry = list[index];
		const std::string name = std::string(prefix) + " " + std::to_string(index);
		VUKDataAutoRelease settings = EncoderSettings(entry.settings);

		OwnedEncoder encoder = vuk_audio_encoder_create(audioEncoderId, name.c_str(), settings, mixer, nullptr);
		if (!encoder) {
			blog(LOG_ERROR, "Failed to create audio encoder");
			throw BuildFailure("FailedToStartStream.FailedToCreateAudioEncoder");
		}
		vuk_encoder_set_audio(encoder, vuk_get_audio());

		// The channel count is used directly as a layout value. If no layout matches, its channel
		// count is 0; that is logged and the comparison is skipped, but the encoder is still
		// added.
		const auto layout = static_cast<speaker_layout>(entry.channels);
		if (get_audio_channels(layout) == 0) {
			blog(LOG_WARNING,
			     "MultitrackVideoOutput: Could not find speaker layout for %uchannels while configuring "
			     "encoder '%s'",
			     entry.channels, name.c_str());
		} else {
			// A layout is unsuitable when it differs from the program's without having more
			// channels. For a 5.1 program with 6 channels, an entry of 2 is recorded, while 6
			// matches and 8 passes as larger. With an unknown program layout, every recognised
			// entry is recorded.
			const bool incompatible = build.programLayout == SPEAKERS_UNKNOWN ||
						  (entry.channels <= get_audio_channels(build.programLayout) &&
						   layout != build.programLayout);
			auto &known = build.incompatibleLayouts;
			if (incompatible && std::find(known.begin(), known.end(), layout) == known.end())
				known.push_back(layout);
		}

		vuk_output_set_audio_encoder(output, encoder, build.track);
		if (dumpOutput)
			vuk_output_set_audio_encoder(dumpOutput, encoder, build.track);
		build.track++;
		// Moved last, because encoder no longer holds the object afterwards and the outputs above
		// need it.
		audioEncoders.push_back(std::move(encoder));
	}
}

AudioBuild BuildAudioEncoders(const GoLiveConfig &config, std::vector<OwnedEncoder> &audioEncoders, vuk_output *output,
			      vuk_output *dumpOutput, const char *audioEncoderId, size_t mainAudioMixer,
			      std::optional<size_t> vodTrackMixer)
{
	AudioBuild build;
	vuk_audio_info audio = {};
	// On failure the layout stays SPEAKERS_UNKNOWN, which makes the comparison record each
	// recognised layout and so cancels the start.
	if (vuk_get_audio_info(&audio))
		build.programLayout = audio.speakers;

	AddAudioEncoderList(build, "multitrack video live audio", config.audio_configurations.live, mainAudioMixer,
			    audioEncoderId, audioEncoders, output, dumpOutput);
	// The VOD list counts only when a mixer was chosen for it. A configuration without one then
	// gives an empty list and so the missing-encoder error, instead of a stream that silently
	// lacks the track.
	if (vodTrackMixer)
		AddAudioEncoderList(build, "multitrack video vod audio",
				    config.audio_configurations.vod.value_or(std::vector<GoLiveAudioEncoderConfig>()),
				    *vodTrackMixer, audioEncoderId, audioEncoders, output, dumpOutput);
	return build;
}

// Has to run on the parent's thread, as it opens a message box. Cancel is the only button, so the
// answer is not looked at and the caller cancels in any case.
void ShowAudioChannelsWarning(QWidget *parent, const QString &multitrackVideoName, speaker_layout programLayout,
			      const QString &detail)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Critical;
	request.title = LocaleString("MultitrackVideo.IncompatibleSettings.Title");
	request.text = LocaleString("MultitrackVideo.IncompatibleSettings.AudioChannels")
			       .arg(multitrackVideoName, LocaleString(LayoutDisplayKey(programLayout)), detail);
	request.buttons = {{QMessageBox::Cancel, QString()}};
	GetDialogProvider().ShowMessageBox(request);
}

// The address without its first "/{stream_key}" and what follows it.
std::string ServerText(const std::string &address)
{
	// Without the placeholder, find gives npos and substr returns the whole address.
	// "live/{stream_key}?a=1" gives "live".
	return address.substr(0, address.find("/{stream_key}"));
}

// Adds the address's query items behind those already in the query. Nothing is replaced, so a name
// found in two addresses appears twice.
void AppendQueryItems(QUrlQuery &query, const QString &url)
{
	for (const auto &[key, value] : QUrlQuery(QUrl(url)).queryItems(QUrl::FullyDecoded))
		query.addQueryItem(key, value);
}

} // namespace

// Gives the locale key for a layout's name. SPEAKERS_UNKNOWN and any layout without a case are
// shown as stereo.
const char *LayoutDisplayKey(speaker_layout layout)
{
	switch (layout) {
	case SPEAKERS_MONO:
		return "Mono";
	case SPEAKERS_2POINT1:
		return "2.1";
	case SPEAKERS_4POINT0:
		return "4.0";
	case SPEAKERS_4POINT1:
		return "4.1";
	case SPEAKERS_5POINT1:
		return "5.1";
	case SPEAKERS_7POINT1:
		return "7.1";
	default:
		return "Stereo";
	}
}

// Builds the outputs first, since the encoders are attached to them as they are created, then
// video, then audio. The second output is empty when no file was asked for or its creation failed.
// The audio encoders and the video group are handed back through the reference parameters.
std::pair<OwnedOutput, OwnedOutput> BuildOutputPair(QWidget *parent, const QString &multitrackVideoName,
						    vuk_data *dumpStreamToFileConfig, const GoLiveConfig &goLiveConfig,
						    std::vector<OwnedEncoder> &audioEncoders,
						    SharedEncoderGroup &videoEncoderGroup, const char *audioEncoderId,
						    size_t mainAudioMixer, std::optional<size_t> vodTrackMixer,
						    const std::vector<OwnedCanvasRef> &canvases)
{
	OwnedOutput output = vuk_output_create("rtmp_output", "rtmp multitrack video", nullptr, nullptr);
	if (!output) {
		blog(LOG_ERROR, "Failed to create multitrack video rtmp output");
		throw BuildFailure("FailedToStartStream.FailedToCreateMultitrackVideoOutput");
	}

	OwnedOutput dumpOutput;
	if (dumpStreamToFileConfig) {
		const bool useMp4 = vuk_data_get_bool(dumpStreamToFileConfig, "use_mp4");
		dumpOutput = vuk_output_create(useMp4 ? "mp4_output" : "flv_output",
					       useMp4 ? "mp4 multitrack video" : "flv multitrack video",
					       dumpStreamToFileConfig, nullptr);
		// A missing file output does not stop the stream; the later steps test dumpOutput before
		// using it.
		if (!dumpOutput)
			blog(LOG_ERROR, "Failed to create multitrack video %s output", useMp4 ? "mp4" : "flv");
	}

	// This failure raises nothing: both outputs come back empty.
	if (!BuildVideoEncoderGroup(goLiveConfig, videoEncoderGroup, output, dumpOutput, canvases))
		return {};

	const AudioBuild audio = BuildAudioEncoders(goLiveConfig, audioEncoders, output, dumpOutput, audioEncoderId,
						    mainAudioMixer, vodTrackMixer);
	// Looked at only after both audio lists are done, so one box covers all the unsuitable
	// layouts. A single one is named in the text, several are not.
	if (!audio.incompatibleLayouts.empty()) {
		const QString detail =
			audio.incompatibleLayouts.size() == 1
				? LocaleString("MultitrackVideo.IncompatibleSettings.AudioChannelsSingle")
					  .arg(LocaleString(LayoutDisplayKey(audio.incompatibleLayouts.front())))
				: LocaleString("MultitrackVideo.IncompatibleSettings.AudioChannelsMultiple")
					  .arg(multitrackVideoName);
		// The lambda refers to locals of this function, so it must have finished before the
		// function is left.
		RunOnParentThread(parent, [&] {
			ShowAudioChannelsWarning(parent, multitrackVideoName, audio.programLayout, detail);
		});
		blog(LOG_INFO, "MultitrackVideoOutput: Attempted to start stream with incompatible audio channel "
			       "setting. Action taken: cancel");
		throw MultitrackVideoError::cancel();
	}
	return {std::move(output), std::move(dumpOutput)};
}

// Takes the first RTMP endpoint that fits and builds a custom RTMP service from its address or
// from the caller's. Query items of the address move to the key, since the server text ends before
// the placeholder.
OwnedService MakeMultitrackService(const GoLiveConfig &goLiveConfig, const std::optional<std::string> &rtmpUrl,
				   const QString &streamKey, std::optional<bool> useRtmps)
{
	QString key = streamKey;
	const GoLiveIngestEndpoint *chosen = nullptr;
	for (const GoLiveIngestEndpoint &endpoint : goLiveConfig.ingest_endpoints) {
		const QString protocol = QString::fromStdString(endpoint.protocol);
		if (!protocol.startsWith("RTMP", Qt::CaseInsensitive))
			continue;
		// Unset accepts either protocol, true needs RTMPS and false refuses it.
		if (useRtmps && (protocol.compare("RTMPS", Qt::CaseInsensitive) == 0) != *useRtmps)
			continue;
		chosen = &endpoint;
		// A key from the service replaces the user's, even when a custom address is used below.
		if (endpoint.authentication && !endpoint.authentication->empty()) {
			blog(LOG_INFO, "Using stream key supplied by autoconfig");
			key = QString::fromStdString(*endpoint.authentication);
		}
		break;
	}

	std::string address;
	if (rtmpUrl) {
		// A custom address that is set but empty is an error and does not fall back to the
		// configuration's endpoint.
		if (rtmpUrl->empty())
			throw BuildFailure("FailedToStartStream.NoCustomRTMPURLInSettings");
		address = *rtmpUrl;
		blog(LOG_INFO, "Using custom RTMP URL: '%s'", address.c_str());
	} else {
		if (!chosen) {
			blog(LOG_ERROR, "No RTMP URL in go live config");
			throw BuildFailure("FailedToStartStream.NoRTMPURLInConfig");
		}
		address = chosen->url_template;
		blog(LOG_INFO, "Using URL template: '%s'", address.c_str());
	}

	QUrl keyUrl(key);
	QUrlQuery query;
	AppendQueryItems(query, QString::fromStdString(address));
	// The items come from the user's own key, even when the service's key has replaced it. An
	// address ending in "?a=1", the key "k?b=2" and the identifier "c" give
	// "k?a=1&b=2&clientConfigId=c".
	AppendQueryItems(query, streamKey);
	if (!goLiveConfig.meta.config_id.empty())
		query.addQueryItem("clientConfigId", QString::fromStdString(goLiveConfig.meta.config_id));
	// Setting the query replaces the one keyUrl already had, so the user's items are not doubled.
	// The null string removes the query together with its question mark.
	if (query.isEmpty())
		keyUrl.setQuery(QString());
	else
		keyUrl.setQuery(query);

	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "server", ServerText(address).c_str());
	vuk_data_set_string(settings, "key", keyUrl.toString().toUtf8().constData());
	OwnedService service = vuk_service_create("rtmp_custom", "multitrack video service", settings, nullptr);
	if (!service) {
		blog(LOG_WARNING, "Failed to create multitrack video service");
		throw BuildFailure("FailedToStartStream.FailedToCreateMultitrackVideoService");
	}
	return service;
}
