// The simple mode's stream: a multitrack stream when the service and profile ask for one, else the
// output of the service's type with the stream encoders, and its start with the profile's network,
// delay and reconnect settings.
#include "main-window/outputs/simple-output.hpp"

#include "main-window/outputs/audio-encoders.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/outputs/stream-output-type.hpp"
#include "main-window/vuk-basic.hpp"

#include <optional>
#include <string>

// Decides between multitrack and single-track streaming and leaves the start to StartStreaming.
// Encoders are set up only while nothing runs, so a recording in progress keeps its bindings. A
// service without an output type ends at once with false and a future that is already ready, so a
// caller can wait on it in either case.
std::shared_future<void> SimpleOutput::SetupStreaming(vuk_service *service, std::function<void(bool)> continuation)
{
	if (!Active())
		SetupOutputs();
	RunAccountStreamSetup();

	const char *type = GetStreamOutputType(service);
	if (!type) {
		continuation(false);
		return StartMultitrackVideoStreamingGuard::MakeReadyFuture();
	}
	const char *audioEncoderId = GetSimpleAACEncoderForBitrate(StreamAudioBitrate());
	// Mixer 1 is the one the constructor gives archiveAudio, so both kinds of stream take the
	// archive track from the same mix.
	const std::optional<size_t> vodTrackMixer = UseVodTrack(service) ? std::optional<size_t>(1) : std::nullopt;
	// The multitrack step decides first; without a decision the single-track output streams.
	const std::string outputTypeId = type;
	// The callback can run after this method has returned, so it captures its own copy of the type
	// and a VUKService instead of the raw pointers. The handler itself is captured as a plain
	// pointer and has to outlive the pending setup.
	const VUKService serviceRef = service;
	auto finish = [this, serviceRef, outputTypeId, continuation](std::optional<bool> multitrack) {
		continuation(multitrack ? *multitrack : PrepareStreamOutput(serviceRef, outputTypeId.c_str()));
	};
	return SetupMultitrackVideo(service, audioEncoderId ? audioEncoderId : "", 0, vodTrackMixer, finish);
}

// Attaches encoders and service on each setup, because EnsureStreamOutput may have kept the
// previous output or made a new one. Audio index 0 is the main track; index 1 is left to
// StartStreaming.
bool SimpleOutput::PrepareStreamOutput(vuk_service *service, const char *type)
{
	if (!EnsureStreamOutput(type, "simple_stream"))
		return false;
	vuk_output_set_video_encoder(streamOutput, streamVideo);
	if (simulcastEncoders)
		simulcastEncoders->SetStreamOutput(streamOutput);
	vuk_output_set_audio_encoder(streamOutput, streamAudio, 0);
	vuk_output_set_service(streamOutput, service);
	return true;
}

bool SimpleOutput::StartStreaming(vuk_service *service)
{
	config_t *profile = mainWindow->Config();
	const bool reconnect = config_get_bool(profile, "Output", "Reconnect");
	const int retryDelay = int(config_get_uint(profile, "Output", "RetryDelay"));
	const int maxRetries = int(config_get_uint(profile, "Output", "MaxRetries"));
	const bool delay = config_get_bool(profile, "Output", "DelayEnable");
	const int delaySec = int(config_get_int(profile, "Output", "DelaySec"));
	const bool preserve = config_get_bool(profile, "Output", "DelayPreserve");
	bool dynamicBitrate = config_get_bool(profile, "Output", "DynamicBitrate");

	// The check runs before the settings are filled, so a change it makes to dynamicBitrate would
	// still reach "dyn_bitrate". If it refuses, the flag is cleared so that Active() no longer
	// counts a multitrack stream.
	const bool multitrack = multitrackVideo && multitrackVideoActive;
	if (multitrack && !multitrackVideo->HandleIncompatibleSettings(mainWindow, profile, service, dynamicBitrate)) {
		multitrackVideoActive = false;
		return false;
	}

	VUKDataAutoRelease settings(vuk_data_create());
	vuk_data_set_string(settings, "bind_ip", config_get_string(profile, "Output", "BindIP"));
	vuk_data_set_string(settings, "ip_family", config_get_string(profile, "Output", "IPFamily"));
	vuk_data_set_bool(settings, "new_socket_loop_enabled",
			  config_get_bool(profile, "Output", "NewSocketLoopEnable"));
	vuk_data_set_bool(settings, "low_latency_mode_enabled", config_get_bool(profile, "Output", "LowLatencyEnable"));
	vuk_data_set_bool(settings, "dyn_bitrate", dynamicBitrate);

	// Holds a reference through the start, and lets the same network, delay and reconnect settings
	// serve either kind of output.
	VUKOutput output = StreamingOutput();
	if (!output)
		return false;
	vuk_output_update(output, settings);
	// Switched-off features are passed as zeros: a DelaySec of 20 with DelayEnable off gives a
	// delay of 0, and without Reconnect the retry count is 0 whatever MaxRetries says.
	vuk_output_set_delay(output, delay ? uint32_t(delaySec) : 0, preserve ? VUK_OUTPUT_DELAY_PRESERVE : 0);
	vuk_output_set_reconnect_settings(output, reconnect ? maxRetries : 0, retryDelay);

	// An output kept from an earlier stream may still carry the archive encoder, so it is taken
	// off when the track is not wanted. Multitrack streams received their archive mixer in
	// SetupStreaming.
	if (!multitrack) {
		if (UseVodTrack(service))
			vuk_output_set_audio_encoder(streamOutput, archiveAudio, 1);
		else
			ClearArchiveTrack(streamOutput, "simple_archive_audio");
	}

	return StartStreamOutput(output, multitrack);
}
