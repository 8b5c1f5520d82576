// The simple mode's replay buffer: start, a saved replay written to the recording folder, stop, and
// the window's state along the way.
#include "outputs-fixture.hpp"

#include "common/locale-string.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "platform/plugins/media-probe.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Takes the replay buffer through the window's slots, with RecRB in the profile deciding whether
// there is one. The first test starts it, saves a replay, probes the file and stops. The others
// call the same slots when nothing runs or no buffer exists, and pass stop codes straight to
// ReplayBufferStop to read the resulting boxes.
class SimpleReplayBuffer : public OutputsTest {};

} // namespace

TEST_F(SimpleReplayBuffer, SavesTheBufferIntoTheRecordingFolder)
{
	Open("RecRB=true\nRecRBTime=30\nRecFormat2=mkv\nRecRBPrefix=Replay\n");
	QSignalSpy started(window.get(), &VUKBasic::ReplayBufStarted);
	QSignalSpy stopped(window.get(), &VUKBasic::ReplayBufStopped);
	ASSERT_TRUE(window->outputHandler->HasReplayBuffer());
	// Hidden, the window does not ask about the empty scene.
	window->hide();

	window->StartReplayBuffer();
	ASSERT_TRUE(WaitFor([&] { return started.count() == 1; }));
	EXPECT_TRUE(window->ReplayBufferActive());
	EXPECT_TRUE(OutputFlags().replayBufferActive);

	// A save before the buffer holds its first keyframe writes nothing: ask until one is written.
	ASSERT_TRUE(WaitFor([&] {
		// The path can arrive on a later round than the request, so each round asks again until it
		// is set and then stops asking.
		if (window->lastReplayPath.empty())
			window->ReplayBufferSave();
		return !window->lastReplayPath.empty();
	}));
	const std::filesystem::path replay = window->lastReplayPath;
	EXPECT_EQ(replay.parent_path(), recordings);
	// rfind with position 0 matches at the start alone, so this is a prefix test. The profile's
	// prefix has no space; the handler adds it.
	EXPECT_EQ(replay.filename().string().rfind("Replay ", 0), 0u) << replay;
	EXPECT_EQ(replay.extension(), ".mkv");
	const probed_file probed = probe_media_file(replay.string());
	ASSERT_TRUE(probed.opened) << replay;
	ASSERT_NE(probed.first("video"), nullptr);
	EXPECT_FALSE(probed.first("video")->packets.empty());
	// A replay cut from the middle of the stream has to begin at a keyframe, or its first frames
	// could not be decoded.
	EXPECT_TRUE(probed.first("video")->packets.front().keyframe);

	window->StopReplayBuffer();
	ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1 && !window->ReplayBufferActive(); }));
	EXPECT_FALSE(OutputFlags().replayBufferActive);
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(SimpleReplayBuffer, SavesWhileStoppedAreIgnored)
{
	Open("RecRB=true\n");
	window->ReplayBufferSave();
	// Calls the slot for a finished save although no buffer runs; it must not set a path.
	window->ReplayBufferSaved();
	QCoreApplication::processEvents();
	EXPECT_TRUE(window->lastReplayPath.empty());
	EXPECT_TRUE(std::filesystem::is_empty(recordings));
}

TEST_F(SimpleReplayBuffer, WithoutTheBufferItsSlotsDoNothing)
{
	Open("RecRB=false\n");
	QSignalSpy started(window.get(), &VUKBasic::ReplayBufStarted);
	window->StartReplayBuffer();
	QCoreApplication::processEvents();
	// The start is refused silently: no signal, no active state and no box.
	EXPECT_EQ(started.count(), 0);
	EXPECT_FALSE(window->ReplayBufferActive());
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(SimpleReplayBuffer, StopCodesAreReportedByTheirBoxes)
{
	Open("RecRB=true\n");
	window->show();
	struct ReportCase {
		int code;
		QMessageBox::Icon icon;
		const char *title;
		const char *text;
	};
	// ReplayBufferStop takes a code and no error text. An encode error therefore gets the general
	// critical box here, not the separate warning that a recording shows.
	const ReportCase cases[] = {
		{VUK_OUTPUT_UNSUPPORTED, QMessageBox::Critical, "Output.RecordFail.Title",
		 "Output.RecordFail.Unsupported"},
		{VUK_OUTPUT_NO_SPACE, QMessageBox::Warning, "Output.RecordNoSpace.Title", "Output.RecordNoSpace.Msg"},
		{VUK_OUTPUT_ENCODE_ERROR, QMessageBox::Critical, "Output.RecordError.Title", "Output.RecordError.Msg"},
	};
	for (const ReportCase &c : cases) {
		// Emptied for each case so that one box means one report.
		dialogs->boxes.clear();
		window->ReplayBufferStop(c.code);
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.code;
		EXPECT_EQ(dialogs->boxes[0].icon, c.icon) << c.code;
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString(c.title)) << c.code;
		EXPECT_EQ(dialogs->boxes[0].text, LocaleString(c.text)) << c.code;
	}
	dialogs->boxes.clear();
	window->ReplayBufferStop(VUK_OUTPUT_SUCCESS);
	EXPECT_TRUE(dialogs->boxes.empty());
}
