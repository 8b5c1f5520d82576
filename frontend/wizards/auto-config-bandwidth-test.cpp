// The bandwidth test: a small test picture streamed to each candidate server of the service, the
// rate that really leaves the machine measured, and the server and bitrate to recommend chosen.
#include "wizards/auto-config-test-page.hpp"

#include "app/flow-timings.hpp"
#include "common/locale-string.hpp"
#include "common/wizard-host.hpp"
#include "wizards/auto-config.hpp"
#include "wizards/bandwidth-servers.hpp"
#include "wizards/service-type-query.hpp"
#include "wizards/test-video-scope.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"
#include "libvuk/util/signal.h"
#include "libvuk/vuk.h"

#include <chrono>
#include <string>

namespace {

// A null type counts as no match, so TestOutputType can pass on a lookup that found nothing.
bool OutputHasServiceBit(const char *type)
{
	return type && (vuk_get_output_flags(type) & VUK_OUTPUT_SERVICE) != 0;
}

// The first output type that fits the service, or null.
const char *TestOutputType(vuk_service *service)
{
	// The service's preferred type wins at once only with the service flag. Without it, the type
	// comes third, behind the fixed type for the protocol and ahead of the enumeration.
	const char *preferred = vuk_service_get_preferred_output_type(service);
	if (OutputHasServiceBit(preferred))
		return preferred;

	const std::string protocol = service ? vuk_service_get_protocol(service) : "";
	const char *byProtocol = nullptr;
	if (protocol == "RTMP" || protocol == "RTMPS")
		byProtocol = "rtmp_output";
	else if (protocol == "HLS")
		byProtocol = "ffmpeg_hls_muxer";
	else if (protocol == "SRT" || protocol == "RIST")
		byProtocol = "ffmpeg_mpegts_muxer";
	if (OutputHasServiceBit(byProtocol))
		return byProtocol;
	if (preferred)
		return preferred;

	const char *first = nullptr;
	vuk_enum_output_types_with_protocol(protocol.c_str(), &first, [](void *data, const char *id) {
		*static_cast<const char **>(data) = id;
		// Returning false ends the enumeration at the first hit; going on would overwrite the id
		// with later types.
		return false;
	});
	return first;
}

// An encoder of the output's audio codec when that is not AAC; null when no type has it.
vuk_encoder *MatchingAudioEncoder(const char *codec)
{
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_encoder_types(index, &id); index++) {
		const char *typeCodec = vuk_get_encoder_codec(id);
		if (typeCodec && std::string(typeCodec) == codec)
			return vuk_audio_encoder_create(id, "test_audio", nullptr, 0, nullptr);
	}
	return nullptr;
}

// Readings of the steady clock have meaning only as differences, and a change of the system time
// cannot distort them.
uint64_t NowNs()
{
	return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
				std::chrono::steady_clock::now().time_since_epoch())
				.count());
}

} // namespace

std::vector<TestServer> AutoConfigTestPage::CollectTestServers()
{
	AutoConfig *wiz = Wizard();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(wiz->serviceName);
	return FilterTestServers(query.Servers(), *wiz);
}

// Streams to the candidates in turn through one output, one service and one pair of encoders,
// changing just the server between runs. OutputStarted and OutputStopped set flags in a local
// OutputWatch under testMutex, and this method waits on testCondition for them or for cancel.
// Results collect in the servers list; the wizard's server and bitrate are written after the loop,
// so a cancelled test leaves them as they were.
void AutoConfigTestPage::RunBandwidthTest()
{
	AutoConfig *wiz = Wizard();
	TestVideoScope scope;
	scope.ResetVideo(128, 128, 60, 1);
	InvokeProgress(0);
	InvokeWithText("UpdateMessage", QString());

	vuk_data *videoSettings = vuk_data_create();
	vuk_data_set_int(videoSettings, "bitrate", wiz->startBitrate);
	// A constant rate keeps the stream near its target even for a simple picture; otherwise the
	// bytes counted would tell more about the picture than about the link.
	vuk_data_set_string(videoSettings, "rate_control", "CBR");
	vuk_data_set_string(videoSettings, "preset", "veryfast");
	vuk_data_set_int(videoSettings, "keyint_sec", 2);
	vuk_data *audioSettings = vuk_data_create();
	vuk_data_set_int(audioSettings, "bitrate", 32);
	vuk_data *serviceSettings = vuk_data_create();
	vuk_data_set_string(serviceSettings, "service", wiz->serviceName.c_str());
	vuk_data_set_string(serviceSettings, "key", BandwidthTestKey(*wiz).c_str());
	vuk_data *outputSettings = vuk_data_create();
	config_t *profile = wiz->main->Config();
	vuk_data_set_string(outputSettings, "bind_ip", config_get_string(profile, "Output", "BindIP"));
	vuk_data_set_string(outputSettings, "ip_family", config_get_string(profile, "Output", "IPFamily"));

	vuk_encoder *video = vuk_video_encoder_create("vuk_x264", "test_x264", nullptr, nullptr);
	vuk_encoder *audio = vuk_audio_encoder_create("ffmpeg_aac", "test_aac", nullptr, 0, nullptr);
	vuk_service *service = vuk_service_create(wiz->customService ? "rtmp_custom" : "rtmp_common", "test_service",
						  serviceSettings, nullptr);

	std::vector<TestServer> servers;
	if (wiz->customService)
		servers.push_back({wiz->serverUrl, wiz->serverUrl});
	else
		servers = CollectTestServers();
	TrimTestServers(servers, *wiz);

	vuk_service_update(service, serviceSettings);
	// The service may adjust both settings objects, so this has to come before the encoders
	// receive them.
	vuk_service_apply_encoder_settings(service, videoSettings, audioSettings);
	// Multitrack puts the starting bitrate back: if the service had lowered 8000 to 6000, the test
	// would still run at 8000.
	if (wiz->multitrackEnabled)
		vuk_data_set_int(videoSettings, "bitrate", wiz->startBitrate);

	vuk_output *output = nullptr;
	// The signal handlers get a pointer to this local, so they must be disconnected before the
	// method returns.
	OutputWatch watch{this};
	bool measured = false;
	bool cancelled = false;
	const char *outputType = TestOutputType(service);
	if (!outputType) {
		InvokeWithText("Failure", LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.NoOutput"));
	} else {
		output = vuk_output_create(outputType, "test_stream", outputSettings, nullptr);
		const char *codecs = vuk_output_get_supported_audio_codecs(output);
		if (codecs && std::string(codecs) != "aac") {
			vuk_encoder_release(audio);
			audio = MatchingAudioEncoder(codecs);
		}

		vuk_encoder_update(video, videoSettings);
		vuk_encoder_update(audio, audioSettings);
		vuk_encoder_set_video(video, vuk_get_video());
		vuk_encoder_set_audio(audio, vuk_get_audio());
		vuk_output_set_video_encoder(output, video);
		vuk_output_set_audio_encoder(output, audio, 0);
		// No retries: a lost or refused connection should end in a stop signal at once, not in a
		// reconnect that keeps the wait below going.
		vuk_output_set_reconnect_settings(output, 0, 0);
		vuk_output_set_service(output, service);
		signal_handler *outputSignals = vuk_output_get_signal_handler(output);
		signal_handler_connect(outputSignals, "start", OutputStarted, &watch);
		signal_handler_connect(outputSignals, "stop", OutputStopped, &watch);

		const size_t count = servers.size();
		for (size_t i = 0; i < count && !cancelled; i++) {
			TestServer &server = servers[i];
			{
				// Flags left from the previous candidate would end the wait below at once. The
				// handlers write them under the same mutex.
				std::lock_guard lock(testMutex);
				watch.connected = false;
				watch.stopped = false;
			}
			// Multiplying before the integer division keeps the steps: the first of four servers
			// shows 25, the last 100.
			InvokeProgress(int((i + 1) * 100 / count));
			InvokeWithText("UpdateMessage",
				       LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.Connecting")
					       .arg(QString::fromStdString(server.name)));
			vuk_data_set_string(serviceSettings, "server", server.url.c_str());
			vuk_service_update(service, serviceSettings);
			// Started without the lock, because a handler called from inside the start would need
			// testMutex itself.
			if (!vuk_output_start(output))
				continue;

			std::unique_lock lock(testMutex);
			// A signal that came before the lock was taken is not lost, since the condition is
			// checked before sleeping. There is no time limit: a start, a stop or a cancel ends
			// the wait.
			testCondition.wait(lock, [&]() { return cancel || watch.connected || watch.stopped; });
			if (cancel) {
				cancelled = true;
				break;
			}
			if (!watch.connected)
				continue;

			InvokeWithText("UpdateMessage",
				       LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.Server")
					       .arg(QString::fromStdString(server.name)));
			// Needs the lock held. False means either a timeout or a cancel, so callers check
			// cancel to tell them apart.
			const auto waitForStop = [&]() {
				testCondition.wait_for(lock, Timings().wizardBandwidthStop,
						       [&]() { return cancel || watch.stopped; });
				return watch.stopped;
			};
			// True when the candidate stopped or the test was cancelled during the window; the loop's
			// condition then ends a cancelled test.
			const auto windowCut = [&](std::chrono::milliseconds window) {
				testCondition.wait_for(lock, window, [&]() { return cancel || watch.stopped; });
				cancelled = !watch.stopped && cancel;
				return watch.stopped || cancelled;
			};
			if (windowCut(Timings().wizardBandwidthSettle))
				continue;
			// Taken after the settling window, so the bytes and time of the connection's first
			// moments stay out of the rate.
			const uint64_t startBytes = vuk_output_get_total_bytes(output);
			const uint64_t startTime = NowNs();
			if (windowCut(Timings().wizardBandwidthMeasure))
				continue;

			// An output may report its stop before its stop call returns, on this thread.
			lock.unlock();
			vuk_output_stop(output);
			lock.lock();
			// An output that never reports its stop must hold neither the wizard nor its close: it
			// is forced to stop and the candidate gives no result.
			if (!waitForStop()) {
				if (cancel) {
					cancelled = true;
					break;
				}
				blog(LOG_WARNING, "Bandwidth test: the output for '%s' did not stop in time",
				     server.name.c_str());
				lock.unlock();
				vuk_output_force_stop(output);
				lock.lock();
				// The second wait gives the late stop signal a chance to arrive here, before the
				// next candidate clears the flags. Even if it arrives, this candidate is skipped.
				if (!waitForStop() && cancel) {
					cancelled = true;
					break;
				}
				continue;
			}

			// Clock and byte total are both read after the stop, so data sent while stopping is
			// counted together with the time it took.
			const uint64_t elapsed = NowNs() - startTime;
			const auto sent = int32_t(vuk_output_get_total_bytes(output) - startBytes);
			const int32_t kbps = MeasuredKbps(sent, elapsed);
			server.bitrate =
				UsableBitrate(kbps, vuk_output_get_frames_dropped(output) > 0, wiz->startBitrate);
			server.connectTimeMs = vuk_output_get_connect_time_ms(output);
			measured = true;
		}

		// The loop's lock is already gone here, so OutputStopped can take testMutex during the
		// forced stop.
		if (cancelled)
			vuk_output_force_stop(output);
		signal_handler_disconnect(outputSignals, "start", OutputStarted, &watch);
		signal_handler_disconnect(outputSignals, "stop", OutputStopped, &watch);
	}

	if (outputType && !cancelled) {
		// Points into the servers list, so the wizard copies the values while that list still
		// exists.
		const TestServer *best = measured ? ChooseTestServer(servers) : nullptr;
		if (!best) {
			InvokeWithText("Failure",
				       LocaleString("Basic.AutoConfig.TestPage.TestingBandwidth.ConnectFailed"));
		} else {
			wiz->serverUrl = best->url;
			wiz->serverName = best->name;
			wiz->videoBitrate = best->bitrate;
		}
	}

	vuk_output_release(output);
	vuk_data_release(videoSettings);
	vuk_data_release(audioSettings);
	vuk_data_release(serviceSettings);
	vuk_data_release(outputSettings);
	vuk_service_release(service);
	vuk_encoder_release(video);
	vuk_encoder_release(audio);

	// Comes after the releases, so the next stage does not begin while this test still holds its
	// output and encoders.
	if (measured && !cancelled)
		Invoke("NextStage");
}
