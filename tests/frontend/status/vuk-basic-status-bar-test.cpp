// The status bar over a running test output: its saved-file messages, reconnect messages, delay
// countdowns, dropped frames, network icon, bitrate, stream and recording times and the pause.
#include "status-fixture.hpp"

#include "common/locale-string.hpp"
#include "main-window/frontend-api/output-flags.hpp"
#include "main-window/outputs/vuk-basic-status-bar.hpp"
#include "support/wait-until.hpp"

#include "libvuk/util/calldata.h"
#include "libvuk/util/signal.h"

#include "ui_VUKBasic.h"

#include <QFrame>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps the status bar by hand: a test sets the flags of a fake output handler and the figures of
// its outputs, calls a start, stop or reconnect entry, and lets Ticks() stand for the passing
// seconds. Flags have to be set before the call that reports the change, because the bar looks at
// what is active while handling it. The fields are looked up by object name, and a missing refresh
// timer means that nothing runs. The handler belongs to the window; the test keeps a borrowed
// pointer. The pause flag is shared beyond one test, so teardown clears it.
class StatusBar : public StatusWindowTest {
      protected:
	void SetUp() override
	{
		StatusWindowTest::SetUp();
		bar = window->Form()->statusbar;
		handler = new FakeOutputHandler(window.get());
		window->outputHandler.reset(handler);
		stream = MakeOutput("stream");
		recording = MakeOutput("recording");
		outputs->stream = stream;
		outputs->recording = recording;
	}
	void TearDown() override
	{
		OutputFlags().recordingPaused = false;
		StatusWindowTest::TearDown();
	}

	QLabel *Field(const char *name) const { return bar->findChild<QLabel *>(name); }
	QWidget *Frame(const char *name) const { return bar->findChild<QFrame *>(name); }
	QString Text(const char *name) const { return Field(name)->text(); }
	QTimer *MessageTimer() const { return bar->findChild<QTimer *>("messageTimer"); }
	QTimer *RefreshTimer() const { return bar->findChild<QTimer *>("refreshTimer"); }
	// Each call does the work of one second's timer shot. Without a running event loop the real
	// timer adds no ticks of its own, so the counts stay exact.
	void Ticks(int count)
	{
		for (int i = 0; i < count; i++)
			bar->UpdateStatusBar();
	}
	// The stream is live and has sent frames, so the network part reads it.
	void StartStream(int totalFrames = 100)
	{
		// The handler's flag, the output's state and its frame count are set before the bar is
		// told, so its first tick finds a running stream.
		handler->streamingActive = true;
		SetOutputActive(stream, true);
		SetOutputTotalFrames(stream, totalFrames);
		bar->OnStreamStarted(stream);
	}

	// The stream output's own "reconnect" signal.
	void EmitReconnect(int seconds)
	{
		// No events are processed between this signal and the next tick, so the bar has to take
		// the delay from the parameters within the call, before they are freed.
		calldata params;
		calldata_init(&params);
		calldata_set_ptr(&params, "output", stream);
		calldata_set_int(&params, "timeout_sec", seconds);
		signal_handler_signal(vuk_output_get_signal_handler(stream), "reconnect", &params);
		calldata_free(&params);
	}

	VUKBasicStatusBar *bar = nullptr;
	FakeOutputHandler *handler = nullptr;
	vuk_output *stream = nullptr;
	vuk_output *recording = nullptr;
};

TEST_F(StatusBar, ASavedFileMessageReplacesTheLastAndStaysForTenSeconds)
{
	window->ShowStatusBarMessage("first");
	// The second message must restart the time as well as replace the text, or the first one's
	// timer could clear it early.
	window->ShowStatusBarMessage("second");
	EXPECT_EQ(Text("message"), "second");
	ASSERT_NE(MessageTimer(), nullptr);
	EXPECT_TRUE(MessageTimer()->isActive());
	EXPECT_EQ(MessageTimer()->interval(), 10000);
	EXPECT_TRUE(MessageTimer()->isSingleShot());

	// The running timer has to be stopped here; left over from the message before, it would wipe a
	// text that is meant to stay.
	bar->showMessage("lasting");
	EXPECT_FALSE(MessageTimer()->isActive()) << "a message without timeout stays";
	bar->showMessage("brief", 1);
	// The timer fires only when events are processed, so the wait does that on each try.
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return Text("message").isEmpty();
	}));
}

TEST_F(StatusBar, AReconnectCountsDownWithTheAttemptThenAttemptsAndSucceeds)
{
	StartStream();
	// The wait is shown before it is counted down: the ticks read 3, 2 and 1, and the fourth, with
	// no seconds left, reports the attempt itself.
	bar->Reconnect(3);
	std::vector<std::string> messages;
	for (int i = 0; i < 4; i++) {
		Ticks(1);
		messages.push_back(Text("message").toStdString());
	}
	const std::vector<std::string> expected = {
		"Disconnected, reconnecting in 3 second(s) (attempt 1)",
		"Disconnected, reconnecting in 2 second(s) (attempt 1)",
		"Disconnected, reconnecting in 1 second(s) (attempt 1)",
		"Attempting to reconnect... (attempt 1)",
	};
	EXPECT_EQ(messages, expected);
	EXPECT_FALSE(MessageTimer()->isActive()) << "shown until the stream is back";
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-disconnected.svg"));

	// A further reconnect without a success in between raises the attempt to 2 and starts a new
	// countdown.
	bar->Reconnect(2);
	Ticks(1);
	EXPECT_EQ(Text("message"), "Disconnected, reconnecting in 2 second(s) (attempt 2)");

	bar->ReconnectSuccess();
	EXPECT_EQ(Text("message"), "Reconnection successful");
	EXPECT_TRUE(MessageTimer()->isActive());
	EXPECT_EQ(MessageTimer()->interval(), 4000);
	// Success sets the attempts back, so the next tick must not write a reconnect text over this
	// message.
	Ticks(1);
	EXPECT_EQ(Text("message"), "Reconnection successful") << "no attempt left to report";
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-excellent.svg"))
		<< "the first tick after the reconnect sets the quality icon";
}

TEST_F(StatusBar, TheOutputsReconnectSignalStartsTheCountdown)
{
	StartStream();
	// Goes through the output's signal and not the bar's method, which checks that OnStreamStarted
	// connected the bar to this output.
	EmitReconnect(10);
	Ticks(1);
	EXPECT_EQ(Text("message"), "Disconnected, reconnecting in 10 second(s) (attempt 1)");
	Ticks(1);
	EXPECT_EQ(Text("message"), "Disconnected, reconnecting in 9 second(s) (attempt 1)");
}

TEST_F(StatusBar, TheDelayTextCountsTheStartAndTheStop)
{
	handler->streamingActive = true;
	bar->OnStreamDelayStarting(3);
	EXPECT_FALSE(Frame("delayFrame")->isHidden());
	EXPECT_EQ(Text("delayInfo"), "Delay (starting in 3 sec)");
	Ticks(1);
	EXPECT_EQ(Text("delayInfo"), "Delay (starting in 2 sec)");
	// The start countdown stands at 2 after one tick and goes on beside the new stop countdown.
	bar->OnStreamDelayStopping(5);
	EXPECT_EQ(Text("delayInfo"), "Delay (stopping in 5 sec, starting in 2 sec)");
	// Two ticks take the start from 2 to 0, which drops it from the text, and the stop from 5 to
	// 3.
	Ticks(2);
	EXPECT_EQ(Text("delayInfo"), "Delay (stopping in 3 sec)");
	Ticks(3);
	EXPECT_EQ(Text("delayInfo"), "Delay (5 sec)") << "with both countdowns over, the delay itself";
	// 1 + 2 + 3 ticks: the stream time runs on through the delay.
	EXPECT_EQ(Text("streamTime"), "00:00:06");
}

TEST_F(StatusBar, DroppedFramesAndTheNetworkIconFollowTheStream)
{
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-inactive.svg"));
	EXPECT_EQ(Text("droppedFrames"), "Dropped Frames 0 (0.0%)");
	StartStream(200);
	Figures(stream).droppedFrames = 3;
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-inactive.svg")) << "until the first tick";

	// Quality per tick: set from the first sample, then from the mean of four every fifth tick.
	const struct {
		float congestion;
		const char *icon;
	} ticks[] = {
		{0.2f, "network-good"}, {0.9f, "network-good"},      {0.9f, "network-good"}, {0.9f, "network-good"},
		{0.0f, "network-bad"},  {0.0f, "network-bad"},       {0.0f, "network-bad"},  {0.0f, "network-bad"},
		{0.0f, "network-bad"},  {0.0f, "network-excellent"},
	};
	int tick = 1;
	// Tick 1 sets the icon from 0.2 alone, and it holds until tick 5. By then three samples of 0.9
	// dominate: with 0.0 as the fourth the mean is 0.675, with 0.2 it is 0.725, and both are bad.
	// The zeros that follow show only at tick 10, with the next mean.
	for (const auto &t : ticks) {
		Figures(stream).congestion = t.congestion;
		// The bytes must grow on each tick, or the check for a stream that sends nothing would
		// decide the icon instead of the congestion.
		Figures(stream).totalBytes += 1000;
		Ticks(1);
		EXPECT_TRUE(ShowsIcon(Field("statusIcon"), QString(":/res/images/%1.svg").arg(t.icon)))
			<< "tick " << tick << " wants " << t.icon;
		tick++;
	}
	// 3 of 200 frames are 1.5%.
	EXPECT_EQ(Text("droppedFrames"), "Dropped Frames 3 (1.5%)");
	EXPECT_FALSE(Frame("issuesFrame")->isHidden());
}

TEST_F(StatusBar, AStreamThatSendsNothingForFiveSecondsIsNotShownHealthy)
{
	StartStream(200);
	Figures(stream).congestion = 0.0f;
	Figures(stream).totalBytes = 1000;
	// This tick sees new bytes, so the quiet seconds are counted from the next one.
	Ticks(1);
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-excellent.svg"));
	Ticks(4);
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-excellent.svg")) << "four quiet seconds";
	// The congestion is still 0.0, which alone would read as excellent; the missing data has to
	// outweigh it.
	Ticks(1);
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-bad.svg")) << "five quiet seconds";
	Ticks(3);
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-bad.svg"));
	EXPECT_EQ(Text("kbps"), "0 kbps");
	// Data again: the next tick reads the congestion at once.
	Figures(stream).totalBytes = 5000;
	// One tick is enough: the recovery does not wait for the next mean of four, which would keep
	// the bad icon for some seconds more.
	Ticks(1);
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-excellent.svg"));
}

TEST_F(StatusBar, AStreamWithoutFramesLeavesTheNetworkPartAlone)
{
	// With no frames sent there is no whole to take a share of, so the tick leaves the text and
	// the icon as they were, even with drops reported.
	StartStream(0);
	Figures(stream).droppedFrames = 5;
	Ticks(3);
	EXPECT_EQ(Text("droppedFrames"), "Dropped Frames 0 (0.0%)");
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), ":/res/images/network-inactive.svg"));
}

TEST_F(StatusBar, TheFirstBitrateShowsAtTheSecondTickAndAfterARestartAtTheThird)
{
	StartStream();
	EXPECT_FALSE(Field("kbps")->isHidden());
	Figures(stream).totalBytes = 125000;
	Ticks(1);
	EXPECT_EQ(Text("kbps"), "0 kbps");
	Ticks(1);
	// The value depends on the real time between the ticks, so the pattern asks just for a number
	// that does not start with 0.
	const QRegularExpression shown("^[1-9][0-9]* kbps$");
	EXPECT_TRUE(shown.match(Text("kbps")).hasMatch()) << Text("kbps").toStdString();

	// The stream was the last thing active, so clearing this flag lets the stop remove the refresh
	// timer too.
	handler->streamingActive = false;
	bar->OnStreamStopped();
	EXPECT_EQ(Text("kbps"), "0 kbps");
	EXPECT_TRUE(Field("kbps")->isHidden());
	EXPECT_EQ(RefreshTimer(), nullptr) << "nothing runs";

	// The byte count goes back to zero for the restart, as a newly made output would begin, and
	// the new bytes arrive after the start.
	Figures(stream).totalBytes = 0;
	StartStream();
	Figures(stream).totalBytes = 250000;
	Ticks(2);
	EXPECT_EQ(Text("kbps"), "0 kbps");
	Ticks(1);
	EXPECT_TRUE(shown.match(Text("kbps")).hasMatch()) << Text("kbps").toStdString();
}

TEST_F(StatusBar, StoppingTheStreamWhileRecordingKeepsTheRecordingPart)
{
	handler->virtualCamActive = true; // some output still runs after the stream
	StartStream();
	bar->OnRecordingStarted();
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-active.svg"));
	EXPECT_TRUE(ShowsIcon(Field("streamIcon"), ":/res/images/streaming-active.svg"));
	ASSERT_NE(RefreshTimer(), nullptr);
	EXPECT_EQ(RefreshTimer()->interval(), 1000);
	// One second past a minute checks the carry from seconds to minutes; both times agree because
	// both parts started before the first tick.
	Ticks(61);
	EXPECT_EQ(Text("streamTime"), "00:01:01");
	EXPECT_EQ(Text("recordTime"), "00:01:01");

	// The virtual camera flag stays set, so the bar must keep its timer and go on counting the
	// recording.
	handler->streamingActive = false;
	bar->OnStreamStopped();
	EXPECT_NE(RefreshTimer(), nullptr);
	EXPECT_EQ(Text("streamTime"), "00:00:00");
	EXPECT_FALSE(Field("streamTime")->isEnabled());
	EXPECT_TRUE(ShowsIcon(Field("streamIcon"), ":/res/images/streaming-inactive.svg"));
	EXPECT_EQ(Text("recordTime"), "00:01:01");
	Ticks(1);
	EXPECT_EQ(Text("recordTime"), "00:01:02");

	// Now nothing is active any more, and stopping the recording has to end the refresh as well.
	handler->virtualCamActive = false;
	bar->OnRecordingStopped();
	EXPECT_EQ(RefreshTimer(), nullptr);
	EXPECT_EQ(Text("recordTime"), "00:00:00");
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-inactive.svg"));
}

TEST_F(StatusBar, APausedRecordingKeepsItsTimeAndBlinksItsIcon)
{
	handler->virtualCamActive = true;
	bar->OnRecordingStarted();
	Ticks(2);
	// The bar's ticks follow this shared flag, while the call below sets the paused text and icon
	// at once.
	OutputFlags().recordingPaused = true;
	bar->OnRecordingPaused();
	EXPECT_EQ(Text("recordTime"), "00:00:02 (PAUSED)");
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-pause.svg"));
	// The pause itself already shows the bright icon, so the first tick must switch to the dim
	// one.
	const char *blink[] = {"recording-pause-inactive", "recording-pause", "recording-pause-inactive"};
	for (const char *icon : blink) {
		Ticks(1);
		EXPECT_EQ(Text("recordTime"), "00:00:02 (PAUSED)");
		EXPECT_TRUE(ShowsIcon(Field("recordIcon"), QString(":/res/images/%1.svg").arg(icon))) << icon;
	}
	OutputFlags().recordingPaused = false;
	bar->OnRecordingUnpaused();
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-active.svg"));
	Ticks(1);
	// The three paused ticks are not counted: the time goes on from 2 seconds.
	EXPECT_EQ(Text("recordTime"), "00:00:03");
}

TEST_F(StatusBar, ADarkThemeTakesTheDarkInactiveIcons)
{
	outputs->darkTheme = true;
	// The theme is read when the icons are updated, so changing the answer alone would leave the
	// old pictures.
	bar->UpdateIcons();
	EXPECT_TRUE(ShowsIcon(Field("statusIcon"), "theme:Dark/network-inactive.svg"));
	EXPECT_TRUE(ShowsIcon(Field("streamIcon"), "theme:Dark/streaming-inactive.svg"));
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), "theme:Dark/recording-inactive.svg"));
	// Two files that fail to load both give an empty picture and would compare equal, so this
	// makes sure that the dark and light icons really differ.
	EXPECT_FALSE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-inactive.svg"));
	outputs->darkTheme = false;
	bar->UpdateIcons();
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-inactive.svg"));
}

TEST_F(StatusBar, TheCpuAndFrameRateFieldsShowTheirFormat)
{
	bar->UpdateCPUUsage();
	// The figures depend on the machine, so just their form is checked: one decimal for the CPU,
	// two for the current and the nominal frame rate.
	EXPECT_TRUE(QRegularExpression("^CPU: [0-9]+\\.[0-9]%$").match(Text("cpuUsage")).hasMatch())
		<< Text("cpuUsage").toStdString();
	EXPECT_TRUE(
		QRegularExpression("^[0-9]+\\.[0-9]{2} / [0-9]+\\.[0-9]{2} FPS$").match(Text("fpsCurrent")).hasMatch())
		<< Text("fpsCurrent").toStdString();
}

} // namespace

// Goes through the window's slots where the other tests call the bar, so it covers the step
// between them: each slot has to pass on its delay, its output or its stop. The expected texts and
// icons are those of the direct calls.
TEST_F(StatusBar, TheWindowsStreamAndRecordingSlotsDriveTheBar)
{
	handler->virtualCamActive = true; // the window stays active between the steps
	handler->streamingActive = true;
	SetOutputActive(stream, true);
	window->StreamDelayStarting(4);
	EXPECT_FALSE(Frame("delayFrame")->isHidden());
	EXPECT_EQ(Text("delayInfo"), "Delay (starting in 4 sec)");
	// No tick lies between the two delays, so the start still reads its full 4 seconds.
	window->StreamDelayStopping(2);
	EXPECT_EQ(Text("delayInfo"), "Delay (stopping in 2 sec, starting in 4 sec)");

	window->StreamingStart();
	EXPECT_TRUE(ShowsIcon(Field("streamIcon"), ":/res/images/streaming-active.svg"));
	EmitReconnect(3);
	Ticks(1);
	EXPECT_EQ(Text("message"), "Disconnected, reconnecting in 3 second(s) (attempt 1)")
		<< "the bar follows the stream output the window handed it";

	window->RecordingStart();
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-active.svg"));

	// The recording part must survive the stream's stop, which the icon check below confirms.
	handler->streamingActive = false;
	window->StreamingStop(VUK_OUTPUT_SUCCESS, QString());
	EXPECT_TRUE(ShowsIcon(Field("streamIcon"), ":/res/images/streaming-inactive.svg"));
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-active.svg"));

	handler->virtualCamActive = false;
	window->RecordingStop(VUK_OUTPUT_SUCCESS, QString());
	EXPECT_TRUE(ShowsIcon(Field("recordIcon"), ":/res/images/recording-inactive.svg"));
	EXPECT_EQ(RefreshTimer(), nullptr) << "nothing left to follow";
}
