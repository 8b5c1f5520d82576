// Main-window tests: a started application object whose translator turns form keys into texts.
#pragma once

#include "main-window/outputs/basic-output-handler.hpp"
#include "main-window/vuk-basic.hpp"
#include "app/vuk-translator.hpp"
#include "support/frontend/frontend-test.hpp"

#include <memory>
#include <vector>

class MainWindowTest : public FrontendTest {
      protected:
	void SetUp() override;
	void TearDown() override;
	// Writes a profile named "Test", makes it the user's profile and has the window read it.
	void GiveTestProfile(VUKBasic &window);

	std::unique_ptr<VUKTranslator> translator;
};

// The same with a main window made for each test and deleted after it.
class MainWindowMadeTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	std::unique_ptr<VUKBasic> window;
};

// An output handler that starts nothing; the fakes below give it the activity a test needs.
class StubOutputHandler : public BasicOutputHandler {
      public:
	using BasicOutputHandler::BasicOutputHandler;

	std::shared_future<void> SetupStreaming(vuk_service *, std::function<void(bool)> continuation) override
	{
		continuation(false);
		return StartMultitrackVideoStreamingGuard::MakeReadyFuture();
	}
	bool StartStreaming(vuk_service *) override { return false; }
	bool StartRecording() override { return false; }
	void StopStreaming(bool) override {}
	void StopRecording(bool) override {}
	bool StreamingActive() const override { return streamingActive; }
	bool RecordingActive() const override { return recordingActive; }
	void Update() override {}
	void SetupOutputs() override {}
};

// An output handler with its replay buffer and virtual camera active; it records what the window
// asks of it.
class RecordingOutputHandler final : public StubOutputHandler {
      public:
	explicit RecordingOutputHandler(VUKBasic *main) : StubOutputHandler(main)
	{
		replayBufferActive = true;
		virtualCamActive = true;
	}
	bool ReplayBufferActive() const override { return replayBufferActive; }
	bool VirtualCamActive() const override { return virtualCamActive; }
	bool HasReplayBuffer() const override { return true; }
	bool HasVirtualCam() const override { return true; }
	void StopReplayBuffer(bool force) override { replayStops.push_back(force); }
	void UpdateVirtualCamOutputSource() override { cameraSourceUpdates++; }

	std::vector<bool> replayStops;
	int cameraSourceUpdates = 0;
};

// The same with a core started for each test and shut down after it.
class MainWindowCoreTest : public MainWindowTest {
      protected:
	void SetUp() override;
	void TearDown() override;
};

// Puts a row holding a new scene into the window's scene list, at the end unless a row is given; the
// caller releases the scene returned.
vuk_scene *AddSceneRow(VUKBasic &window, const char *name, int row = -1);

// The main window's private steps that the tests run one at a time.
class VUKBasicTestAccess {
      public:
	static bool ResetAudio(VUKBasic &window) { return window.ResetAudio(); }
	static void ShowMissingFilesDialog(VUKBasic &window, vuk_missing_files_t *files)
	{
		window.ShowMissingFilesDialog(files);
	}
	static void InitVUKCallbacks(VUKBasic &window) { window.InitVUKCallbacks(); }
	static void RefreshSceneCollections(VUKBasic &window, bool rescan) { window.RefreshSceneCollections(rescan); }
};

// An output handler whose activity flags are as the test sets them.
class FakeOutputHandler final : public StubOutputHandler {
      public:
	using StubOutputHandler::StubOutputHandler;

	bool VirtualCamActive() const override { return virtualCamActive; }
	bool HasVirtualCam() const override { return true; }
};
