// Recording in the simple mode: a real file through the stand-in encoders and file output, the
// window's state while it runs, and the reports of a refused start and of a failed recording.
#include "outputs-fixture.hpp"

#include "common/locale-string.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "platform/plugins/media-probe.hpp"

#include "ui_VUKBasic.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Records through the window's own slots and watches its signals with spies. The first two tests
// run a recording from start to stop, once with the stream's encoders and once with the
// recording's own. The others make the start fail, or call RecordingStop directly with a code, and
// read the message boxes that were collected. The waits process events, because the window's state
// changes through queued calls.
class SimpleRecording : public OutputsTest {};

} // namespace

TEST_F(SimpleRecording, RecordsAFileThatLibavformatReads)
{
	Open("RecFormat2=mkv\nRecQuality=Stream\n");
	// The spies are connected before the start so that no signal can be missed.
	QSignalSpy started(window.get(), &VUKBasic::RecordingStarted);
	QSignalSpy stopped(window.get(), &VUKBasic::RecordingStopped);

	window->StartRecording();
	ASSERT_TRUE(WaitFor([&] { return started.count() == 1; }));
	EXPECT_TRUE(window->RecordingActive());
	EXPECT_TRUE(OutputFlags().recordingActive);
	// The signal's first argument tells whether the recording can be paused; with
	// RecQuality=Stream it shares the stream's encoders.
	EXPECT_FALSE(started.at(0).at(0).toBool()) << "shared encoders cannot pause";
	EXPECT_FALSE(window->Form()->profileMenu->isEnabled());
	// Stopping waits until the file has grown past 4096 bytes, so that there are packets for the
	// probe to find.
	ASSERT_TRUE(WaitFor([&] {
		const std::filesystem::path file = RecordedFile();
		return !file.empty() && std::filesystem::file_size(file) > 4096;
	}));

	window->StopRecording();
	// Waits for both the signal and the state, so the checks below do not depend on which changes
	// first.
	ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1 && !window->RecordingActive(); }));
	EXPECT_FALSE(OutputFlags().recordingActive);
	EXPECT_TRUE(window->Form()->profileMenu->isEnabled());
	EXPECT_TRUE(dialogs->boxes.empty());

	const std::filesystem::path file = RecordedFile();
	EXPECT_EQ(file.extension(), ".mkv");
	// The handler's last path has to name the file actually found in the folder.
	EXPECT_EQ(file.string(), window->outputHandler->LastRecordingPath());
	const probed_file probed = probe_media_file(file.string());
	ASSERT_TRUE(probed.opened) << file;
	ASSERT_NE(probed.first("video"), nullptr);
	EXPECT_EQ(probed.first("video")->codec, "h264");
	EXPECT_FALSE(probed.first("video")->packets.empty());
	ASSERT_NE(probed.first("audio"), nullptr);
	EXPECT_EQ(probed.first("audio")->codec, "aac");
}

TEST_F(SimpleRecording, ASecondStopRequestAfterStoppingForcesTheStop)
{
	// RecQuality=Small gives the recording its own encoders, hence the pausable start below.
	Open("RecFormat2=mkv\nRecQuality=Small\n");
	QSignalSpy started(window.get(), &VUKBasic::RecordingStarted);
	QSignalSpy stopping(window.get(), &VUKBasic::RecordingStopping);
	QSignalSpy stopped(window.get(), &VUKBasic::RecordingStopped);
	window->StartRecording();
	ASSERT_TRUE(WaitFor([&] { return started.count() == 1; }));
	EXPECT_TRUE(started.at(0).at(0).toBool()) << "own encoders can pause";

	window->StopRecording();
	ASSERT_TRUE(WaitFor([&] { return stopping.count() == 1; }));
	EXPECT_TRUE(window->recordingStopping);
	// Comes while recordingStopping is set from the first request. The recording still has to end
	// normally, without an error box.
	window->StopRecording();
	ASSERT_TRUE(WaitFor([&] { return stopped.count() == 1 && !window->RecordingActive(); }));
	EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(SimpleRecording, AMissingFolderRefusesTheStart)
{
	Open("RecFormat2=mkv\n");
	// Removed after Open, so the window starts with a valid folder and the missing one is met at
	// the recording's start.
	std::filesystem::remove_all(recordings);
	QSignalSpy started(window.get(), &VUKBasic::RecordingStarted);
	window->StartRecording();
	// Delivers anything the refused start may have queued, so that a count of zero is not just an
	// early look.
	QCoreApplication::processEvents();

	EXPECT_FALSE(window->RecordingActive());
	EXPECT_EQ(started.count(), 0);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Output.BadPath.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Output.BadPath.Text"));
}

TEST_F(SimpleRecording, StopCodesAreReportedByTheirBoxes)
{
	Open("");
	window->show();
	struct ReportCase {
		int code;
		QString lastError;
		QMessageBox::Icon icon;
		const char *title;
		QString text;
	};
	// The last error changes the report in different ways. For an encode error it selects another
	// text with the error filled in, for no space it is ignored, and for a general error it
	// follows after two line breaks. With the success code a non-empty error is itself the text of
	// a warning.
	const ReportCase cases[] = {
		{VUK_OUTPUT_UNSUPPORTED, "", QMessageBox::Critical, "Output.RecordFail.Title",
		 LocaleString("Output.RecordFail.Unsupported")},
		{VUK_OUTPUT_ENCODE_ERROR, "", QMessageBox::Warning, "Output.RecordError.Title",
		 LocaleString("Output.RecordError.EncodeErrorMsg")},
		{VUK_OUTPUT_ENCODE_ERROR, "gpu lost", QMessageBox::Warning, "Output.RecordError.Title",
		 LocaleString("Output.RecordError.EncodeErrorMsg.LastError").arg("gpu lost")},
		{VUK_OUTPUT_NO_SPACE, "disk", QMessageBox::Warning, "Output.RecordNoSpace.Title",
		 LocaleString("Output.RecordNoSpace.Msg")},
		{VUK_OUTPUT_ERROR, "", QMessageBox::Critical, "Output.RecordError.Title",
		 LocaleString("Output.RecordError.Msg")},
		{VUK_OUTPUT_ERROR, "broken pipe", QMessageBox::Critical, "Output.RecordError.Title",
		 LocaleString("Output.RecordError.Msg") + "<br><br>broken pipe"},
		{VUK_OUTPUT_SUCCESS, "kept as written", QMessageBox::Warning, "Output.RecordWarning.Title",
		 "kept as written"},
	};
	for (const ReportCase &c : cases) {
		// Boxes pile up in the list, so it is emptied to let each case expect exactly one.
		dialogs->boxes.clear();
		window->RecordingStop(c.code, c.lastError);
		ASSERT_EQ(dialogs->boxes.size(), 1u) << c.code;
		EXPECT_EQ(dialogs->boxes[0].icon, c.icon) << c.code;
		EXPECT_EQ(dialogs->boxes[0].title, LocaleString(c.title)) << c.code;
		EXPECT_EQ(dialogs->boxes[0].text, c.text) << c.code;
	}
	dialogs->boxes.clear();
	// Success without an error text is the quiet case: no box at all.
	window->RecordingStop(VUK_OUTPUT_SUCCESS, "");
	EXPECT_TRUE(dialogs->boxes.empty());
}
