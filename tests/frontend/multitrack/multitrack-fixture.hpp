// Multitrack tests: the main-window tests' core and window, video and audio reset from a small
// profile, the stand-in encoder, service and file-output modules, and a stream output type of the
// tests' own that keeps what it receives.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk-encoder.h"
#include "support/frontend/idle-encoder-type.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the test "rtmp_output" received: packets per video track and audio track, and its service's
// server and key at start.
struct StreamSink {
	std::mutex mutex;
	std::map<size_t, int> videoPackets;
	std::map<size_t, int> audioPackets;
	// The bytes of the newest keyframe and of the newest other frame of each video track.
	std::map<size_t, std::vector<uint8_t>> keyframes;
	std::map<size_t, std::vector<uint8_t>> otherFrames;
	std::string server;
	std::string key;
	std::atomic<int> starts{0};
	// When set, the output fails its start.
	std::atomic<bool> refuseStart{false};

	int VideoPackets(size_t track);
	int AudioPackets(size_t track);
};

StreamSink &TestStreamSink();
// A configuration of the profile's own: one RTMP ingest, one "test_h264" track and AAC audio.
extern const char *const own_multitrack_config;
// "rtmp_output": multi-track video, encoded, with a service; fed packets go to TestStreamSink.
void RegisterTestStreamOutput();

class MultitrackTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// A profile "Test" of 128x72 at 30/1 (more lines of basic.ini may follow), its video and audio
	// reset.
	void OpenWindow(const std::string &extraProfileLines = std::string());
	void LoadModule(const char *name);
	// Runs the UI thread's events until the condition holds (long deadline).
	bool WaitWithEvents(const std::function<bool()> &condition);

	std::unique_ptr<VUKBasic> window;
};
