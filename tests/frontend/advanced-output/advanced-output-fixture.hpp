// The advanced output tests: a main window over a started core with the stand-in modules loaded
// from the run directory, a small NV12 video and stereo audio, and a profile "Test" whose
// basic.ini and encoder files the test writes.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/log-capture.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// An output type whose start fails with idleOutputStartError as its last error (none when empty).
void RegisterIdleOutputType(const char *id, uint32_t flags, const char *protocols = nullptr);
extern std::string idleOutputStartError;

class AdvancedOutputTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// Writes basic.ini and loads it with the main window's defaults under it.
	void LoadProfile(const std::string &basicIni);
	void WriteProfileFile(const std::string &name, const std::string &contents);
	// Runs the UI thread's queued calls until the condition holds; false at the deadline.
	bool WaitWithEvents(const std::function<bool()> &condition);
	// Makes the window's service one of "adjusting_service": the protocol given, a video bitrate
	// limit of 2500 and an audio one of 64, keyframes every 4 seconds, "service" named as given.
	void UseAdjustingService(const char *protocol, const char *serviceName = "Example");
	// Drawn and output at this size, 30 frames a second.
	void ResetVideo(uint32_t width, uint32_t height, video_format format = VIDEO_FORMAT_NV12);

	std::unique_ptr<log_capture> log;
	std::unique_ptr<VUKBasic> window;
	std::filesystem::path profileFolder;
	std::filesystem::path recordings;
};
