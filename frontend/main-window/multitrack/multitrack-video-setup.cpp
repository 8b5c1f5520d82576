// The stream preparation's multitrack step: the service's and the profile's items are copied on
// the UI thread, the configuration is fetched and built on a pool worker, and the outcome comes
// back to the UI thread, where it picks the multitrack stream, a normal one or none.
#include "main-window/outputs/basic-output-handler.hpp"

#include "app/output-file-names.hpp"
#include "libvuk/util/base.h"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/multitrack-video-output.hpp"
#include "main-window/vuk-basic.hpp"

#include <QMetaObject>
#include <QString>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <cstring>

namespace {

// Collects the inputs of a multitrack start, runs the preparation with them and reports the result
// through a continuation. SetupMultitrackVideo drops the old signal connections, fills a
// MultitrackPreparation so that the worker need not read the profile, and queues the work. An
// error raised there travels back as a value to the completion, which passes on true for a
// multitrack stream, nullopt for a normal one and false for none. The completion also shares the
// guard whose future is returned, so the guard lasts as long as the completion does.
struct MultitrackPreparation {
	QString serviceName;
	std::optional<std::string> serverUrl;
	QString streamKey;
	std::optional<int> maximumAggregateBitrate;
	std::optional<int> maximumVideoTracks;
	std::optional<std::string> customConfig;
	std::optional<bool> useRtmps;
	std::optional<QString> extraCanvas;
};

bool StartsWith(const char *text, const char *prefix)
{
	return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The "text" of the stored override object; empty when the stored text is no such object.
std::string OverrideText(const char *stored)
{
	// Exceptions are switched off, so malformed text yields a discarded value, which is not an
	// object. {"text":"abc"} gives abc, while [1] or a null pointer gives an empty string.
	const nlohmann::json parsed = nlohmann::json::parse(stored ? stored : "", nullptr, false);
	if (!parsed.is_object())
		return std::string();
	const auto text = parsed.find("text");
	return text != parsed.end() && text->is_string() ? text->get<std::string>() : std::string();
}

MultitrackPreparation GatherPreparation(vuk_service *service, config_t *profile)
{
	MultitrackPreparation items;
	VUKDataAutoRelease settings = vuk_service_get_settings(service);
	const char *id = vuk_service_get_id(service);
	// The id is matched by prefix, so a longer id beginning with "rtmp_custom" counts as custom
	// too. A null id is treated as a listed service and named from "service".
	if (!id || !StartsWith(id, "rtmp_custom"))
		items.serviceName = vuk_data_get_string(settings, "service");
	else if (vuk_data_has_user_value(settings, "service_name"))
		items.serviceName = vuk_data_get_string(settings, "service_name");
	else
		items.serviceName = "<unknown>";

	const char *server = vuk_data_get_string(settings, "server");
	// Exactly one of useRtmps and serverUrl is set. "auto_rtmps" gives true and plain "auto" gives
	// false, both without a URL; other values are kept as the URL and leave useRtmps unset.
	if (StartsWith(server, "auto"))
		items.useRtmps = QString::fromUtf8(server).contains("rtmps", Qt::CaseInsensitive);
	else
		items.serverUrl = server;
	items.streamKey = QString::fromUtf8(vuk_data_get_string(settings, "key"));

	// The stored limit is read only when its automatic switch is off; otherwise the optional stays
	// empty, which means no limit was chosen.
	if (!config_get_bool(profile, "Stream1", "MultitrackVideoMaximumAggregateBitrateAuto"))
		items.maximumAggregateBitrate =
			static_cast<int>(config_get_int(profile, "Stream1", "MultitrackVideoMaximumAggregateBitrate"));
	if (!config_get_bool(profile, "Stream1", "MultitrackVideoMaximumVideoTracksAuto"))
		items.maximumVideoTracks =
			static_cast<int>(config_get_int(profile, "Stream1", "MultitrackVideoMaximumVideoTracks"));
	// An enabled override sets customConfig even when its text is empty, so it is still handed on
	// to be parsed rather than ignored.
	if (config_get_bool(profile, "Stream1", "MultitrackVideoConfigOverrideEnabled"))
		items.customConfig =
			OverrideText(config_get_string(profile, "Stream1", "MultitrackVideoConfigOverride"));
	const char *extraCanvas = config_get_string(profile, "Stream1", "MultitrackExtraCanvas");
	if (extraCanvas && *extraCanvas)
		items.extraCanvas = QString::fromUtf8(extraCanvas);

	if (items.serverUrl)
		blog(LOG_INFO, "Using %sserver '%s'",
		     vuk_data_get_bool(settings, "using_custom_server") ? "custom " : "", items.serverUrl->c_str());
	return items;
}

} // namespace

// Returns an empty holder when the dump is turned off, and PrepareStreaming then stores no dump
// output.
VUKDataAutoRelease BasicOutputHandler::StreamDumpSettings()
{
	config_t *profile = mainWindow->Config();
	if (!config_get_bool(profile, "Stream1", "MultitrackVideoStreamDumpEnabled"))
		return VUKDataAutoRelease();
	const char *folder = config_get_string(profile, "SimpleOutput", "FilePath");
	const bool noSpace = config_get_bool(profile, "SimpleOutput", "FileNameWithoutSpace");
	const char *storedFormat = config_get_string(profile, "Output", "FilenameFormatting");
	std::string format = storedFormat ? storedFormat : "";
	ReplaceInvalidFilenameChars(format);
	const bool overwrite = config_get_bool(profile, "Output", "OverwriteIfExists");
	const bool asMp4 = config_get_bool(profile, "Stream1", "MultitrackVideoStreamDumpAsMP4");

	VUKDataAutoRelease settings = vuk_data_create();
	const std::string path = MakeRecordingFilename(folder ? folder : "", asMp4 ? "mp4" : "flv", noSpace, overwrite,
						       format.c_str(), false);
	vuk_data_set_string(settings, "path", path.c_str());
	if (asMp4) {
		vuk_data_set_bool(settings, "use_mp4", true);
		vuk_data_set_string(settings, "muxer_settings", "write_encoder_info=1");
	}
	return settings;
}

std::shared_future<void> BasicOutputHandler::SetupMultitrackVideo(vuk_service *service, std::string audioEncoderId,
								  size_t mainAudioMixer,
								  std::optional<size_t> vodTrackMixer,
								  std::function<void(std::optional<bool>)> continuation)
{
	auto guard = std::make_shared<StartMultitrackVideoStreamingGuard>();
	// Taken now because this function gives up its share of the guard before it returns.
	std::shared_future<void> future = guard->GetFuture();
	// Without a multitrack output the continuation runs at once, inside this call, and is told to
	// use a normal stream.
	if (!multitrackVideo) {
		continuation(std::nullopt);
		guard.reset();
		return future;
	}

	// Handlers tied to the previous output must not fire during the preparation;
	// ConnectStreamSignals attaches them again when it succeeds.
	multitrackVideoActive = false;
	streamDelayStarting.Disconnect();
	streamStopping.Disconnect();
	startStreaming.Disconnect();
	stopStreaming.Disconnect();

	const MultitrackPreparation items = GatherPreparation(service, mainWindow->Config());
	VUKDataAutoRelease dumpOwned = StreamDumpSettings();
	// Captured by value below, since the worker can still be running after this call and its
	// locals are gone.
	const VUKData dump = dumpOwned.Get();

	MultitrackVideoOutput *output = multitrackVideo.get();
	VUKBasic *main = mainWindow;
	const VUKService serviceRef = service;
	auto completion = [this, guard, serviceRef, continuation](std::optional<MultitrackVideoError> error) {
		if (error) {
			multitrackVideoActive = false;
			// Only a warning answered with Yes gives nullopt and so a normal stream; a critical
			// error, a cancel or a No gives false.
			const bool fallBack = error->ShowDialog(mainWindow, MultitrackVideoName(serviceRef));
			continuation(fallBack ? std::nullopt : std::optional<bool>(false));
			return;
		}
		multitrackVideoActive = true;
		// The signals are connected before the continuation runs, so they are in place by the time
		// it can start the stream.
		if (VUKOutput streamOutput = StreamingOutput())
			ConnectStreamSignals(streamOutput);
		continuation(true);
	};
	// The completion has its own share by now; keeping this one would tie the guard to this
	// function as well.
	guard.reset();

	// The output and the main window are captured as plain pointers, so both have to outlive the
	// queued task.
	QThreadPool::globalInstance()->start(
		[output, main, items, serviceRef, dump, audioEncoderId, mainAudioMixer, vodTrackMixer,
		 completion = std::move(completion)]() mutable {
			std::optional<MultitrackVideoError> error;
			try {
				output->PrepareStreaming(main, items.serviceName.toUtf8().constData(), serviceRef,
							 items.serverUrl, items.streamKey, audioEncoderId.c_str(),
							 items.maximumAggregateBitrate, items.maximumVideoTracks,
							 items.customConfig, dump, mainAudioMixer, vodTrackMixer,
							 items.useRtmps, items.extraCanvas);
			} catch (const MultitrackVideoError &raised) {
				// An exception cannot cross to another thread by itself, so it is copied and
				// handed to the completion.
				error = raised;
			}
			// The worker is not on the main window's thread, so the automatic connection queues
			// the call there, where the completion may show its dialog.
			QMetaObject::invokeMethod(
				main, [completion = std::move(completion), error] { completion(error); },
				Qt::AutoConnection);
		},
		0);
	return future;
}
