// A multitrack stream: prepared from the configuration service's answer (or the user's own
// configuration) into core objects that live until the stream output reports its stop.
#pragma once

#include "libvuk/util/config-file.h"
#include "main-window/multitrack/multitrack-output-objects.hpp"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class QWidget;

class MultitrackVideoOutput {
      public:
	MultitrackVideoOutput() = default;
	MultitrackVideoOutput(const MultitrackVideoOutput &) = delete;
	MultitrackVideoOutput &operator=(const MultitrackVideoOutput &) = delete;

	// On a worker; raises MultitrackVideoError. On return `current` holds the objects to start.
	void PrepareStreaming(QWidget *parent, const char *serviceName, vuk_service *service,
			      const std::optional<std::string> &rtmpUrl, const QString &streamKey,
			      const char *audioEncoderId, std::optional<int> maximumAggregateBitrate,
			      std::optional<int> maximumVideoTracks, std::optional<std::string> customConfig,
			      vuk_data *dumpStreamToFileConfig, size_t mainAudioMixer,
			      std::optional<size_t> vodTrackMixer, std::optional<bool> useRtmps,
			      std::optional<QString> extraCanvas);
	// Starts the stream dump, if any, once the stream output runs.
	void StartedStreaming();
	void StopStreaming();
	// False when the user cancelled; the flag may have been cleared for this stream.
	bool HandleIncompatibleSettings(QWidget *parent, config_t *config, vuk_service *service,
					bool &useDynamicBitrate);

	// The stream output's question before each reconnect: at most five after INVALID_STREAM
	// between two starts, any other stop always.
	bool ReconnectAllowed(int code);

	std::mutex currentMutex;
	std::optional<MultitrackOutputObjects> current;
	std::mutex streamDumpMutex;
	std::optional<MultitrackOutputObjects> currentStreamDump;
	// Set once the stream output started; the main window then restarts a stream that ends as
	// invalid by itself.
	std::atomic<bool> restartOnError{false};
	std::atomic<uint8_t> invalidStreamReconnects{0};

      private:
	// Moved out under their mutexes.
	std::optional<MultitrackOutputObjects> TakeCurrent();
	std::optional<MultitrackOutputObjects> TakeCurrentStreamDump();

	static void StreamStarted(void *data, calldata_t *params);
	static void StreamStopped(void *data, calldata_t *params);
	static void DumpStarted(void *data, calldata_t *params);
	static void DumpStopped(void *data, calldata_t *params);
	static bool AllowReconnect(void *data, vuk_output *output, int code);
};

// The service's "multitrack_video_name" when it has one, else the feature's own label.
QString MultitrackVideoName(vuk_service *service);
