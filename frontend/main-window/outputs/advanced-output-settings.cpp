// The advanced mode's encoder settings: the stream video encoder's from its defaults, the user's
// file and the service's limits, and every audio encoder's track name and bitrate.
#include "main-window/outputs/advanced-output.hpp"

#include "app/vuk-app.hpp"
#include "main-window/outputs/audio-encoders.hpp"
#include "main-window/outputs/stream-output-type.hpp"
#include "main-window/vuk-basic.hpp"

#include "libvuk/vuk.h"

#include <cstring>
#include <string>

namespace {

// Builds encoder settings in layers and pushes them to encoders that already exist. For video,
// UpdateStreamSettings starts from the encoder's defaults, lays the user's file over them, then
// lets the service change the result before a few user choices are put back. UpdateAudioSettings
// does the same on a smaller scale for each track, with bitrates that GetAudioBitrate has fitted
// to the encoder. ArchiveTrackMixer stands apart: it decides whether a stream carries a second
// audio track, and the start code asks it. Both updates read the profile afresh on each call.
std::string LimitText(int bitrate)
{
	// Zero and negative limits read as "None" in the log, while 6000 reads as "6000".
	return bitrate < 1 ? std::string("None") : std::to_string(bitrate);
}

// These are the 4:2:0 formats in 8 and 10 bits. With any other core format, UpdateStreamSettings
// asks the encoder for NV12.
bool IsEncoderInputFormat(video_format format)
{
	return format == VIDEO_FORMAT_I420 || format == VIDEO_FORMAT_NV12 || format == VIDEO_FORMAT_I010 ||
	       format == VIDEO_FORMAT_P010;
}

} // namespace

void AdvancedOutput::UpdateStreamSettings()
{
	config_t *config = mainWindow->Config();
	const bool applyServiceSettings = config_get_bool(config, "AdvOut", "ApplyServiceSettings");
	const bool ignoreRecommended = config_get_bool(config, "Stream1", "IgnoreRecommended");
	const bool dynamicBitrate = config_get_bool(config, "Output", "DynamicBitrate");
	const char *encoderId = config_get_string(config, "AdvOut", "Encoder");

	// Defaults come first and the user's file is applied over them, so keys missing from the file
	// keep the encoder's own values. An encoder without defaults starts from an empty object.
	VUKDataAutoRelease settings = vuk_encoder_defaults(encoderId);
	if (!settings)
		settings = vuk_data_create();
	{
		VUKDataAutoRelease userSettings = LoadProfileJson("streamEncoder.json");
		vuk_data_apply(settings, userSettings);
	}

	if (applyServiceSettings) {
		// Both values must be read before the service call, which may overwrite them in the same
		// object.
		const long long bitrate = vuk_data_get_int(settings, "bitrate");
		const long long keyintSec = vuk_data_get_int(settings, "keyint_sec");
		vuk_service *service = mainWindow->GetService();
		vuk_service_apply_encoder_settings(service, settings, nullptr);
		if (ignoreRecommended) {
			int maxVideo = 0;
			int maxAudio = 0;
			vuk_service_get_max_bitrate(service, &maxVideo, &maxAudio);
			blog(LOG_INFO,
			     "User is ignoring service bitrate limits.\nService Recommendations:\n\tvideo bitrate: "
			     "%s\n\taudio bitrate: %s",
			     LimitText(maxVideo).c_str(), LimitText(maxAudio).c_str());
			// Just the bitrate goes back to the user's value; other changes the service made stay.
			// With 8000 set and a service cap of 6000, the encoder gets 8000.
			vuk_data_set_int(settings, "bitrate", bitrate);
		}
		// The service may only lower an interval that the user set higher or left at 0.
		if (keyintSec != 0 && keyintSec < vuk_data_get_int(settings, "keyint_sec"))
			vuk_data_set_int(settings, "keyint_sec", keyintSec);
	} else {
		blog(LOG_WARNING, "User is ignoring service settings.");
	}

	// This comes after the service step so that nothing there can turn lookahead on again while
	// the bitrate is meant to change during the stream.
	if (dynamicBitrate && encoderId && std::strstr(encoderId, "nvenc"))
		vuk_data_set_bool(settings, "lookahead", false);

	if (!IsEncoderInputFormat(video_output_get_format(vuk_get_video())))
		vuk_encoder_set_preferred_video_format(streamVideoEncoder, VIDEO_FORMAT_NV12);

	vuk_encoder_update(streamVideoEncoder, settings);
	// The simulcast layers get the bitrate as it stands after the service and the user's override,
	// so they follow the main encoder.
	if (simulcastEncoders)
		simulcastEncoders->Update(settings, int(vuk_data_get_int(settings, "bitrate")));
}

void AdvancedOutput::UpdateAudioSettings()
{
	config_t *config = mainWindow->Config();
	const bool applyServiceSettings = config_get_bool(config, "AdvOut", "ApplyServiceSettings");
	const bool ignoreRecommended = config_get_bool(config, "Stream1", "IgnoreRecommended");
	const uint64_t trackIndex = config_get_uint(config, "AdvOut", "TrackIndex");
	const uint64_t vodTrackIndex = config_get_uint(config, "AdvOut", "VodTrackIndex");
	const char *audioEncoder = config_get_string(config, "AdvOut", "AudioEncoder");
	const char *recordAudioEncoder = config_get_string(config, "AdvOut", "RecAudioEncoder");
	const bool multiTrackAudio = ProtocolSupportsMultiTrackAudio();

	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		const std::string key = "Track" + std::to_string(i + 1) + "Name";
		const char *configured = config_get_string(config, "AdvOut", key.c_str());
		// An unset or empty name falls back to the track's number, so mixer 0 becomes "Track1".
		// The recording and stream encoders of a mixer share the name.
		const std::string name = configured && *configured ? configured : "Track" + std::to_string(i + 1);
		vuk_encoder_set_name(recordTrackEncoders[i], name.c_str());
		vuk_encoder_set_name(streamTrackEncoders[i], name.c_str());
	}

	for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
		VUKDataAutoRelease settings = vuk_data_create();
		vuk_data_set_int(settings, "bitrate", GetAudioBitrate(i, recordAudioEncoder));
		vuk_encoder_update(recordTrackEncoders[i], settings);

		const int bitrate = GetAudioBitrate(i, audioEncoder);
		vuk_data_set_int(settings, "bitrate", bitrate);
		// With multitrack audio each track has its own stream encoder, and the service's limits
		// are not applied to it. Otherwise just the main and archive tracks matter, and the loop
		// goes on to them.
		if (multiTrackAudio) {
			vuk_encoder_update(streamTrackEncoders[i], settings);
			continue;
		}
		const uint64_t track = i + 1;
		if (track != trackIndex && track != vodTrackIndex)
			continue;
		if (applyServiceSettings) {
			vuk_service_apply_encoder_settings(mainWindow->GetService(), nullptr, settings);
			// The service may have lowered the bitrate in the settings, so the fitted value is
			// written back when the user ignores its limits.
			if (ignoreRecommended)
				vuk_data_set_int(settings, "bitrate", bitrate);
		}
		// These are two separate tests, not an either-or, so when both indexes name the same track
		// both encoders are updated.
		if (track == trackIndex)
			vuk_encoder_update(streamAudioEncoder, settings);
		if (track == vodTrackIndex)
			vuk_encoder_update(archiveAudioEncoder, settings);
	}
}

// The track counts from 0 but the profile's keys from 1, so track 0 reads "Track1Bitrate". The
// number is then moved to the closest bitrate in the encoder's list.
int AdvancedOutput::GetAudioBitrate(size_t track, const char *encoderId) const
{
	const std::string key = "Track" + std::to_string(track + 1) + "Bitrate";
	const auto requested = int(config_get_uint(mainWindow->Config(), "AdvOut", key.c_str()));
	return FindClosestBitrate(requested, GetAudioEncoderBitrates(encoderId));
}

bool AdvancedOutput::ProtocolSupportsMultiTrackAudio() const
{
	return ::ProtocolSupportsMultiTrackAudio(vuk_service_get_protocol(mainWindow->GetService()));
}

std::optional<size_t> AdvancedOutput::ArchiveTrackMixer(vuk_service *service) const
{
	config_t *config = mainWindow->Config();
	const uint64_t trackIndex = config_get_uint(config, "AdvOut", "TrackIndex");
	const bool vodTrackEnabled = config_get_bool(config, "AdvOut", "VodTrackEnabled");
	const uint64_t vodTrackIndex = config_get_uint(config, "AdvOut", "VodTrackIndex");
	// The user's switch decides for custom servers alone; for any other service this value is
	// replaced below by what the service's name allows.
	bool allowed = config_get_bool(App()->GetUserConfig(), "General", "EnableCustomServerVodTrack");
	const char *serviceId = vuk_service_get_id(service);
	if (!serviceId || std::strcmp(serviceId, "rtmp_custom") != 0) {
		VUKDataAutoRelease settings = vuk_service_get_settings(service);
		allowed = ServiceSupportsArchiveTrack(vuk_data_get_string(settings, "service"));
	}
	// An archive track equal to the main one would repeat the same audio, so it gives no mixer.
	// With main track 1 and archive track 2 the result is mixer 1.
	if (vodTrackEnabled && allowed && trackIndex != vodTrackIndex)
		return size_t(vodTrackIndex - 1);
	return std::nullopt;
}
