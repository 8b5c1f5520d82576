// Preparing, starting and stopping a multitrack stream, and the callbacks of its outputs.
#include "main-window/multitrack/multitrack-video-output.hpp"

#include "common/locale-string.hpp"
#include "libvuk/util/base.h"
#include "libvuk/vuk.h"
#include "main-window/multitrack/go-live-download.hpp"
#include "main-window/multitrack/multitrack-encoders.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/stream-metrics-hook.hpp"

#include <cstring>

namespace {

// Builds the objects of a multitrack stream, keeps them in one slot for the stream and one for its
// dump, and empties the slots when the outputs stop. PrepareStreaming obtains a configuration,
// makes outputs, encoders and service from it, connects the signals and fills the slots;
// StartedStreaming and StopStreaming then work on what is stored. Each slot has its own mutex,
// held only to check it, take a reference or move contents in or out, so outputs are started and
// stopped without it. The stop callbacks clear the slots.
constexpr int invalid_stream_code = -3;
constexpr uint8_t maximum_invalid_stream_reconnects = 5;

// An unset limit prints as "Auto (0)", a limit of 6000 as "Set (6000)".
std::string SetOrAuto(const std::optional<int> &value)
{
	char text[64];
	snprintf(text, sizeof(text), "%s (%u)", value ? "Set" : "Auto", value ? static_cast<unsigned>(*value) : 0u);
	return text;
}

void LogPreparation(bool custom, const std::string &url, const char *serviceName,
		    const std::optional<int> &maximumAggregateBitrate, const std::optional<int> &maximumVideoTracks,
		    const std::optional<std::string> &rtmpUrl, const std::optional<size_t> &vodTrackMixer,
		    const std::vector<OwnedCanvasRef> &canvases)
{
	std::string names;
	for (const OwnedCanvasRef &canvas : canvases) {
		if (!names.empty())
			names += ", ";
		names += vuk_canvas_get_name(canvas);
	}
	const std::string vod = vodTrackMixer ? "Yes (mixer: " + std::to_string(*vodTrackMixer) + ")" : "No";
	// The strings returned by SetOrAuto are temporaries that live until the whole call ends, so
	// their c_str() pointers stay valid while the line is formatted.
	blog(LOG_INFO,
	     "Preparing enhanced broadcasting stream for:\n"
	     "    custom config:  %s\n"
	     "    config url:     %s\n"
	     "  settings:\n"
	     "    service:               %s\n"
	     "    max aggregate bitrate: %s\n"
	     "    max video tracks:      %s\n"
	     "    custom rtmp url:       %s ('%s')\n"
	     "    vod track:             %s\n"
	     "    canvases:              %s",
	     custom ? "Yes" : "No", url.empty() ? "(null)" : url.c_str(), serviceName,
	     SetOrAuto(maximumAggregateBitrate).c_str(), SetOrAuto(maximumVideoTracks).c_str(), rtmpUrl ? "Yes" : "No",
	     rtmpUrl ? rtmpUrl->c_str() : "", vod.c_str(), names.c_str());
}

// A JSON exception, from parsing or from the conversion, becomes a critical error, so a broken
// override stops the start instead of offering a normal stream.
GoLiveConfig ReadCustomConfig(const std::string &text)
{
	try {
		return ParseGoLiveJson(text).get<GoLiveConfig>();
	} catch (const nlohmann::json::exception &exception) {
		blog(LOG_WARNING, "Failed to parse custom config: %s", exception.what());
		throw MultitrackVideoError::critical(LocaleString("FailedToStartStream.InvalidCustomConfig"));
	}
}

// Each wrapper releases the reference it holds, so the dump needs references of its own: the
// stream's objects and the dump's can then be released in either order.
std::vector<OwnedEncoder> NewReferences(const std::vector<OwnedEncoder> &encoders)
{
	std::vector<OwnedEncoder> copies;
	for (const OwnedEncoder &encoder : encoders)
		copies.emplace_back(vuk_encoder_get_ref(encoder));
	return copies;
}

std::vector<OwnedCanvasRef> NewReferences(const std::vector<OwnedCanvasRef> &canvases)
{
	std::vector<OwnedCanvasRef> copies;
	for (const OwnedCanvasRef &canvas : canvases)
		copies.emplace_back(vuk_canvas_get_ref(canvas));
	return copies;
}

// A new reference to the output of the objects, taken under their mutex.
OwnedOutput OutputOf(std::mutex &mutex, const std::optional<MultitrackOutputObjects> &objects)
{
	// The new reference keeps the output alive after the lock is given up, even if another thread
	// empties the slot in the meantime.
	std::lock_guard lock(mutex);
	return objects ? OwnedOutput(vuk_output_get_ref(objects->output)) : OwnedOutput();
}

std::optional<MultitrackOutputObjects> TakeOut(std::mutex &mutex, std::optional<MultitrackOutputObjects> &objects)
{
	std::lock_guard lock(mutex);
	std::optional<MultitrackOutputObjects> taken = std::move(objects);
	// Moving from an optional leaves it engaged with a moved-from value; without the reset the
	// slot would still test as filled.
	objects.reset();
	return taken;
}

void Replace(std::mutex &mutex, std::optional<MultitrackOutputObjects> &objects, MultitrackOutputObjects &&value)
{
	// The objects replaced go after the lock is given up.
	std::optional<MultitrackOutputObjects> previous = TakeOut(mutex, objects);
	std::lock_guard lock(mutex);
	objects.emplace(std::move(value));
}

} // namespace

QString MultitrackVideoName(vuk_service *service)
{
	VUKDataAutoRelease settings = vuk_service_get_settings(service);
	if (vuk_data_has_user_value(settings, "multitrack_video_name"))
		return QString::fromUtf8(vuk_data_get_string(settings, "multitrack_video_name"));
	return LocaleString("Basic.Settings.Stream.MultitrackVideoLabel");
}

// Each MultitrackVideoError is raised before either slot is filled, so a failed preparation stores
// nothing and the locals release what was built so far.
void MultitrackVideoOutput::PrepareStreaming(QWidget *parent, const char *serviceName, vuk_service *service,
					     const std::optional<std::string> &rtmpUrl, const QString &streamKey,
					     const char *audioEncoderId, std::optional<int> maximumAggregateBitrate,
					     std::optional<int> maximumVideoTracks,
					     std::optional<std::string> customConfig, vuk_data *dumpStreamToFileConfig,
					     size_t mainAudioMixer, std::optional<size_t> vodTrackMixer,
					     std::optional<bool> useRtmps, std::optional<QString> extraCanvas)
{
	{
		// A dump that is still held blocks a new preparation just as a stream does. The inner
		// scope gives both locks up before the download, which would otherwise keep the stop
		// callbacks waiting.
		std::lock_guard current_lock(currentMutex);
		std::lock_guard dump_lock(streamDumpMutex);
		if (current || currentStreamDump) {
			blog(LOG_WARNING, "Tried to prepare multitrack video output while it's already active");
			return;
		}
	}
	// The flag of an earlier stream must not carry over; StreamStarted sets it again once this one
	// runs.
	restartOnError = false;

	const std::string url = MultitrackVideoAutoConfigURL(service);
	const QString multitrackVideoName = MultitrackVideoName(service);

	std::vector<OwnedCanvasRef> canvases;
	// The main canvas comes first and the extra one second, and both the request and the encoder
	// builder receive them in this order.
	canvases.emplace_back(vuk_get_main_canvas());
	if (extraCanvas) {
		vuk_canvas *canvas = vuk_get_canvas_by_uuid(extraCanvas->toUtf8().constData());
		if (!canvas)
			throw MultitrackVideoError::critical(LocaleString("FailedToStartStream.MissingCanvas"));
		canvases.emplace_back(canvas);
	}

	LogPreparation(customConfig.has_value(), url, serviceName, maximumAggregateBitrate, maximumVideoTracks, rtmpUrl,
		       vodTrackMixer, canvases);

	std::optional<GoLiveConfig> downloaded;
	const char *service_id = vuk_service_get_id(service);
	// The download is skipped only when all three hold: no URL, an override, and a service id of
	// exactly "rtmp_custom". A custom service with an override and a URL still downloads.
	const bool customOnly = url.empty() && customConfig && service_id && strcmp(service_id, "rtmp_custom") == 0;
	if (!customOnly) {
		// These are borrowed pointers; the canvases vector holds the references while the request
		// is built.
		std::vector<vuk_canvas *> handles;
		for (const OwnedCanvasRef &canvas : canvases)
			handles.push_back(canvas);
		std::optional<uint64_t> bitrate;
		if (maximumAggregateBitrate)
			bitrate = static_cast<uint64_t>(*maximumAggregateBitrate);
		std::optional<uint32_t> tracks;
		if (maximumVideoTracks)
			tracks = static_cast<uint32_t>(*maximumVideoTracks);
		const GoLivePostData post = ConstructGoLivePost(streamKey.toStdString(), bitrate, tracks,
								vodTrackMixer.has_value(), handles);
		downloaded = DownloadGoLiveConfig(parent, url, post, multitrackVideoName);
	}

	std::optional<GoLiveConfig> custom;
	if (customConfig) {
		custom = ReadCustomConfig(*customConfig);
		if (downloaded) {
			// The override keeps its own encoder settings but takes over the downloaded id, so
			// both configurations carry the same one.
			custom->meta.config_id = downloaded->meta.config_id;
			blog(LOG_INFO, "Using config_id from go live config with custom config: %s",
			     custom->meta.config_id.c_str());
		}
		blog(LOG_INFO, "Using custom go live config: %s", CensoredJson(nlohmann::json(*custom), true).c_str());
	}

	if (downloaded)
		blog(LOG_INFO, "Enhanced broadcasting config_id: '%s'", downloaded->meta.config_id.c_str());
	if (!downloaded && !custom) {
		blog(LOG_ERROR, "MultitrackVideoOutput: no config set, this should never happen");
		throw MultitrackVideoError::warning(LocaleString("FailedToStartStream.NoConfig"));
	}
	// With both configurations present, the encoders follow the override and the ingest service
	// follows the download. With only one, both references name that one.
	const GoLiveConfig &encoderConfig = custom ? *custom : *downloaded;
	const GoLiveConfig &ingestConfig = downloaded ? *downloaded : *custom;

	std::vector<OwnedEncoder> audioEncoders;
	SharedEncoderGroup videoEncoderGroup;
	auto [output, dumpOutput] =
		BuildOutputPair(parent, multitrackVideoName, dumpStreamToFileConfig, encoderConfig, audioEncoders,
				videoEncoderGroup, audioEncoderId, mainAudioMixer, vodTrackMixer, canvases);
	// Raised as a warning, so the user is offered a stream without multitrack video.
	if (!output)
		throw MultitrackVideoError::warning(
			LocaleString("FailedToStartStream.FallbackToDefault").arg(multitrackVideoName));

	OwnedService multitrackService = MakeMultitrackService(ingestConfig, rtmpUrl, streamKey, useRtmps);

	vuk_output_set_service(output, multitrackService);
	AddStreamMetrics(output);
	// The reconnect callback and the signals get a plain pointer to this object, which therefore
	// has to outlive the output and its connections.
	vuk_output_set_reconnect_callback(output, AllowReconnect, this);
	signal_handler *handler = vuk_output_get_signal_handler(output);
	// Connected while the output is not yet started, so its first start or stop cannot be missed.
	VUKSignal startSignal(handler, "start", StreamStarted, this);
	VUKSignal stopSignal(handler, "stop", StreamStopped, this);

	if (dumpStreamToFileConfig && dumpOutput) {
		signal_handler *dumpHandler = vuk_output_get_signal_handler(dumpOutput);
		// The dump shares the video encoder group and takes its own references to the audio
		// encoders and canvases; it has no service. This has to come before the stream's slot is
		// filled, because that step moves the same objects away.
		Replace(streamDumpMutex, currentStreamDump,
			MultitrackOutputObjects{std::move(dumpOutput), videoEncoderGroup, NewReferences(audioEncoders),
						OwnedService(), VUKSignal(dumpHandler, "start", DumpStarted, this),
						VUKSignal(dumpHandler, "stop", DumpStopped, this),
						NewReferences(canvases)});
	}

	Replace(currentMutex, current,
		MultitrackOutputObjects{std::move(output), std::move(videoEncoderGroup), std::move(audioEncoders),
					std::move(multitrackService), std::move(startSignal), std::move(stopSignal),
					std::move(canvases)});
}

std::optional<MultitrackOutputObjects> MultitrackVideoOutput::TakeCurrent()
{
	return TakeOut(currentMutex, current);
}

std::optional<MultitrackOutputObjects> MultitrackVideoOutput::TakeCurrentStreamDump()
{
	return TakeOut(streamDumpMutex, currentStreamDump);
}

// A dump that fails to start is only logged; the stream goes on without it.
void MultitrackVideoOutput::StartedStreaming()
{
	OwnedOutput dump = OutputOf(streamDumpMutex, currentStreamDump);
	if (!dump)
		return;
	const bool started = vuk_output_start(dump);
	blog(LOG_INFO, "MultitrackVideoOutput: starting recording%s", started ? "" : " failed");
}

// Only asks the outputs to stop: the slots stay filled until StreamStopped and DumpStopped empty
// them. The flag is cleared first, so that a stop asked for here is not taken for a stream to
// restart.
void MultitrackVideoOutput::StopStreaming()
{
	restartOnError = false;
	if (OwnedOutput output = OutputOf(currentMutex, current))
		vuk_output_stop(output);
	if (OwnedOutput dump = OutputOf(streamDumpMutex, currentStreamDump))
		vuk_output_stop(dump);
}

void MultitrackVideoOutput::StreamStarted(void *data, calldata_t *)
{
	auto *self = static_cast<MultitrackVideoOutput *>(data);
	self->restartOnError = true;
	// A successful start gives the stream its full number of invalid-stream reconnects again.
	self->invalidStreamReconnects = 0;
}

// The end of the stream also ends the dump, but the dump's slot is left to DumpStopped, since that
// output reports its own stop.
void MultitrackVideoOutput::StreamStopped(void *data, calldata_t *params)
{
	auto *self = static_cast<MultitrackVideoOutput *>(data);
	if (OwnedOutput dump = OutputOf(self->streamDumpMutex, self->currentStreamDump))
		vuk_output_stop(dump);

	// Done before the objects are taken, while the slot still holds the output.
	if (auto *output = static_cast<vuk_output *>(calldata_ptr(params, "output")))
		RemoveStreamMetrics(output);

	ReleaseOnUIThread(self->TakeCurrent());
}

void MultitrackVideoOutput::DumpStarted(void *, calldata_t *)
{
	blog(LOG_INFO, "MultitrackVideoOutput: recording started");
}

void MultitrackVideoOutput::DumpStopped(void *data, calldata_t *)
{
	auto *self = static_cast<MultitrackVideoOutput *>(data);
	blog(LOG_INFO, "MultitrackVideoOutput: recording stopped");
	ReleaseOnUIThread(self->TakeCurrentStreamDump());
}

bool MultitrackVideoOutput::AllowReconnect(void *data, vuk_output *, int code)
{
	return static_cast<MultitrackVideoOutput *>(data)->ReconnectAllowed(code);
}

bool MultitrackVideoOutput::ReconnectAllowed(int code)
{
	if (code != invalid_stream_code)
		return true;
	// The count stops at the limit, so that it cannot wrap round to allow more.
	std::atomic<uint8_t> &attempts = invalidStreamReconnects;
	uint8_t seen = attempts.load();
	// A failed exchange reloads seen, so the limit is checked again against the latest count. Five
	// calls see 0 to 4, raise the count to 5 and return true; the sixth sees 5, skips the exchange
	// and returns false.
	while (seen < maximum_invalid_stream_reconnects && !attempts.compare_exchange_weak(seen, seen + 1)) {
	}
	return seen < maximum_invalid_stream_reconnects;
}
