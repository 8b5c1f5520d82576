// The status tests' window and outputs: a main window over a started core, test-made outputs whose
// byte, dropped-frame and congestion figures the test sets, and a front-end callback table that
// answers those outputs as the stream and the recording.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/frontend-api/vuk-studio-api.hpp"

#include "output-internals.hpp"

#include <QLabel>
#include <QPixmap>

#include <vector>

// Serves the test's stream and recording outputs in place of an output handler.
class StatusOutputsAPI final : public VUKStudioAPI {
      public:
	using VUKStudioAPI::VUKStudioAPI;

	vuk_output *vuk_frontend_get_streaming_output() override { return vuk_output_get_ref(stream); }
	vuk_output *vuk_frontend_get_recording_output() override { return vuk_output_get_ref(recording); }
	bool vuk_frontend_streaming_active() override { return streamingActive; }
	bool vuk_frontend_recording_active() override { return recordingActive; }
	bool vuk_frontend_is_theme_dark() override { return darkTheme; }

	vuk_output *stream = nullptr;
	vuk_output *recording = nullptr;
	bool streamingActive = false;
	bool recordingActive = false;
	bool darkTheme = false;
};

class StatusWindowTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// Released after the test.
	vuk_output *MakeOutput(const char *name);
	// Sends a front-end event to the callbacks registered with the test's table.
	void SendEvent(vuk_frontend_event event);

	std::unique_ptr<VUKBasic> window;
	std::unique_ptr<StatusOutputsAPI> outputs;
	std::vector<vuk_output *> made;
};

// Whether the label shows the picture of that icon file at the status bar's size.
bool ShowsIcon(const QLabel *label, const QString &path);
