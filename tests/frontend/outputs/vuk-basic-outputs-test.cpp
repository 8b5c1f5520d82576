// The main window around its output handler: when a reset rebuilds it, what may pause, the
// recording folder of each mode and the window's active state.
#include "outputs-fixture.hpp"

#include "main-window/outputs/basic-output-handler.hpp"

#include "ui_VUKBasic.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <future>

namespace {

// Adds nothing to the fixture and only gives these tests a suite name of their own. They set the
// handler's activity flags by hand instead of running real outputs, then check what the window
// makes of them.
class OutputHandlerReset : public OutputsTest {};

} // namespace

TEST_F(OutputHandlerReset, ARunningHandlerIsOnlyUpdated)
{
	Open("RecRB=false\n");
	// The handler was built with the replay buffer off, so HasReplayBuffer turns true only once a
	// reset has built a new handler from this setting.
	config_set_bool(window->Config(), "SimpleOutput", "RecRB", true);
	QSignalSpy enabled(window.get(), &VUKBasic::ReplayBufEnabled);
	// A plain pointer to compare identities. It may dangle after the second reset, which replaces
	// the handler, so it is not used beyond that point.
	BasicOutputHandler *running = window->outputHandler.get();
	running->recordingActive = true;
	window->ResetOutputs();
	EXPECT_EQ(window->outputHandler.get(), running);
	EXPECT_FALSE(window->outputHandler->HasReplayBuffer());
	EXPECT_EQ(enabled.count(), 0);

	running->recordingActive = false;
	window->ResetOutputs();
	EXPECT_TRUE(window->outputHandler->HasReplayBuffer());
	ASSERT_EQ(enabled.count(), 1);
	EXPECT_TRUE(enabled.at(0).at(0).toBool());
}

TEST_F(OutputHandlerReset, APendingStreamSetupKeepsTheHandler)
{
	Open("RecRB=false\n");
	config_set_bool(window->Config(), "SimpleOutput", "RecRB", true);
	std::promise<void> setup;
	// The future is not ready until the promise is fulfilled, so to the window a stream set-up is
	// still under way although no output is active.
	window->pendingStreamSetup = setup.get_future().share();
	window->ResetOutputs();
	EXPECT_FALSE(window->outputHandler->HasReplayBuffer());
	// The future is ready now, and the same reset that was held back before goes through.
	setup.set_value();
	window->ResetOutputs();
	EXPECT_TRUE(window->outputHandler->HasReplayBuffer());
}

TEST_F(OutputHandlerReset, OnlyOwnRecordingEncodersMayPause)
{
	Open("");
	// With "Stream" the recording shares the stream's encoder, and pausing it would affect the
	// stream; the other qualities have an encoder of their own.
	const std::pair<const char *, bool> cases[] = {{"Stream", false}, {"Small", true}, {"HQ", true}};
	for (const auto &[quality, pausable] : cases) {
		config_set_string(window->Config(), "SimpleOutput", "RecQuality", quality);
		window->ResetOutputs();
		EXPECT_EQ(window->recordingPausable, pausable) << quality;
	}
}

TEST_F(OutputHandlerReset, TheRecordingFolderFollowsTheExactModeName)
{
	Open("");
	config_t *profile = window->Config();
	config_set_string(profile, "AdvOut", "RecFilePath", "/adv/standard");
	config_set_string(profile, "AdvOut", "FFFilePath", "/adv/ffmpeg");
	struct FolderCase {
		const char *mode;
		const char *type;
		bool toFile;
		std::string folder;
		bool toUrl;
	};
	// The mode is compared with its case: "advanced" falls back to the simple mode's folder and is
	// no URL output, even with FFmpeg chosen and file output off.
	const FolderCase cases[] = {
		{"Simple", "Standard", true, recordings.string(), false},
		{"advanced", "FFmpeg", false, recordings.string(), false},
		{"Advanced", "Standard", true, "/adv/standard", false},
		{"Advanced", "FFmpeg", true, "/adv/ffmpeg", false},
		{"Advanced", "FFmpeg", false, "/adv/ffmpeg", true},
	};
	for (const FolderCase &c : cases) {
		config_set_string(profile, "Output", "Mode", c.mode);
		config_set_string(profile, "AdvOut", "RecType", c.type);
		config_set_bool(profile, "AdvOut", "FFOutputToFile", c.toFile);
		EXPECT_EQ(window->GetCurrentOutputPath(), c.folder) << c.mode << " " << c.type;
		EXPECT_EQ(window->IsFFmpegOutputToURL(), c.toUrl) << c.mode << " " << c.type;
		// A URL output needs no folder and counts as existing. Otherwise only the fixture's own
		// recordings folder is on the disk, and the two /adv paths are not.
		EXPECT_EQ(window->RecordingPathExists(), c.toUrl || c.folder == recordings.string()) << c.mode;
	}
}

TEST_F(OutputHandlerReset, TheWindowIsActiveUntilNothingRuns)
{
	Open("");
	QMenu *profileMenu = window->Form()->profileMenu;
	BasicOutputHandler &handler = *window->outputHandler;
	handler.streamingActive = true;
	window->StreamingStart();
	EXPECT_FALSE(profileMenu->isEnabled());
	EXPECT_FALSE(window->Form()->autoConfigure->isEnabled());

	handler.recordingActive = true;
	handler.streamingActive = false;
	// The streaming flag is already false, so this call serves to make the window look again at
	// whether anything is active.
	window->StopStreaming();
	EXPECT_FALSE(profileMenu->isEnabled()) << "the recording still runs";

	handler.recordingActive = false;
	window->StopStreaming();
	EXPECT_TRUE(profileMenu->isEnabled());
	EXPECT_TRUE(window->Form()->autoConfigure->isEnabled());
}
