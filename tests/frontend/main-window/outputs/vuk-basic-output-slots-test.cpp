// The main window's thin output slots: their signals, flags and tray texts, and the replay buffer's
// forced second stop.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/vuk-basic.hpp"

#include <QAction>
#include <gtest/gtest.h>

#include <vector>

namespace {

class MainWindowOutputs : public MainWindowMadeTest {};

} // namespace

TEST_F(MainWindowOutputs, ASecondReplayBufferStopIsForced)
{
	// The window owns the handler. The raw pointer is kept to read the recorded stops and is valid
	// only as long as the window keeps this handler.
	auto *handler = new RecordingOutputHandler(&*window);
	window->outputHandler.reset(handler);
	window->StopReplayBuffer();
	// Sets the flag that a stop is under way. The first StopReplayBuffer found it clear and passed
	// false; the second finds it set and passes true.
	window->ReplayBufferStopping();
	window->StopReplayBuffer();
	EXPECT_EQ(handler->replayStops, (std::vector<bool>{false, true}));
	window->ReplayBufferStart();
	EXPECT_FALSE(window->replayBufferStopping) << "a start clears the stop under way";
}

TEST_F(MainWindowOutputs, ReplayBufferAndCameraSlotsNeedTheirOutput)
{
	int started = 0;
	int stopping = 0;
	int cameraStarted = 0;
	QObject::connect(window.get(), &VUKBasic::ReplayBufStarted, [&] { started++; });
	QObject::connect(window.get(), &VUKBasic::ReplayBufStopping, [&] { stopping++; });
	QObject::connect(window.get(), &VUKBasic::VirtualCamStarted, [&] { cameraStarted++; });
	window->ReplayBufferStart();
	window->ReplayBufferStopping();
	window->OnVirtualCamStart();
	// The counters only go up, so a sum of zero proves that none of the three signals was sent.
	EXPECT_EQ(started + stopping + cameraStarted, 0) << "no output handler";

	window->outputHandler = std::make_unique<RecordingOutputHandler>(&*window);
	window->ReplayBufferStart();
	window->ReplayBufferStopping();
	window->OnVirtualCamStart();
	EXPECT_EQ(started, 1);
	EXPECT_EQ(stopping, 1);
	EXPECT_EQ(cameraStarted, 1);
	// The stop was signalled after the start, so the flag is left set.
	EXPECT_TRUE(window->replayBufferStopping);
}

TEST_F(MainWindowOutputs, StoppingSlotsSayItInTheTray)
{
	window->outputHandler = std::make_unique<RecordingOutputHandler>(&*window);
	struct TrayCase {
		void (VUKBasic::*slot)();
		// A QPointer becomes null when its action is deleted, so the window is not left with a
		// dangling tray entry.
		QPointer<QAction> VUKBasic::*entry;
		const char *text;
	};
	// Two rows share the replay buffer entry: the stopping slot writes one text and the start slot
	// another. The start also clears the replay buffer's flag, which is why only the recording and
	// streaming flags are checked after the first pass.
	const TrayCase cases[] = {
		{&VUKBasic::RecordStopping, &VUKBasic::sysTrayRecord, "Stopping Recording..."},
		{&VUKBasic::StreamStopping, &VUKBasic::sysTrayStream, "Stopping Stream..."},
		{&VUKBasic::ReplayBufferStopping, &VUKBasic::sysTrayReplayBuffer, "Stopping Replay Buffer..."},
		{&VUKBasic::ReplayBufferStart, &VUKBasic::sysTrayReplayBuffer, "Stop Replay Buffer"},
		{&VUKBasic::OnVirtualCamStart, &VUKBasic::sysTrayVirtualCam, "Stop Virtual Camera"},
	};
	for (const TrayCase &c : cases)
		(window.get()->*c.slot)(); // without tray entries only the flags and signals change
	EXPECT_TRUE(window->recordingStopping && window->streamingStopping);

	for (const TrayCase &c : cases) {
		// A new action without text is made for each row, so the text found can only come from the
		// slot just called.
		auto *entry = new QAction(window.get());
		window.get()->*c.entry = entry;
		(window.get()->*c.slot)();
		EXPECT_EQ(entry->text(), c.text);
		// Deleting the action also takes it out of its parent window, so it is not deleted a
		// second time with the window.
		delete entry;
	}
}
