// The controls dock: each button and menu entry reports its signal, and the buttons' texts, states,
// menus and style classes follow the main window's output signals.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/outputs/vuk-basic-controls.hpp"
#include "support/frontend/counting-style.hpp"

#include "common/locale-string.hpp"
#include "dialogs/vuk-dock.hpp"

#include "ui_VUKBasicControls.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the controls dock of a made main window in both directions. The tests emit the window's
// output signals by hand and read back the buttons' text, visibility, enabled state, menu and
// "class" property, or they click a button and count the dock's own signal. No output has to run,
// so a test's sequence of emitted signals decides the state it checks. The dock's widget and its
// form are borrowed from the window and must not be used after it is gone.
class ControlsDock : public MainWindowMadeTest {
      protected:
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		controls = qobject_cast<VUKBasicControls *>(window->controlsDock->widget());
		// A fatal failure in SetUp keeps the test body from running, and the return here keeps the
		// next line from going through a null pointer.
		ASSERT_NE(controls, nullptr);
		form = controls->Form();
	}

	// A property that is unset or cleared reads as an empty string, which is how the tests
	// recognise a button without a state.
	static QString ClassOf(const QWidget *widget) { return widget->property("class").toString(); }
	// The index follows the order in which the menu was filled: 0 starts, 1 stops, 2 forces the
	// stop. It must be within the list.
	QAction *MenuEntry(int index) const { return controls->StreamMenu()->actions().at(index); }

	VUKBasicControls *controls = nullptr;
	Ui::VUKBasicControls *form = nullptr;
};

TEST_F(ControlsDock, EachButtonAndMenuEntryReportsItsSignal)
{
	struct Case {
		QPushButton *button;
		// Holding the signal as a member pointer lets one loop check each pair, and a renamed
		// signal fails at compile time.
		void (VUKBasicControls::*signal)();
	};
	const Case cases[] = {
		{form->streamButton, &VUKBasicControls::StreamButtonClicked},
		{form->broadcastButton, &VUKBasicControls::BroadcastButtonClicked},
		{form->recordButton, &VUKBasicControls::RecordButtonClicked},
		{form->pauseRecordButton, &VUKBasicControls::PauseRecordButtonClicked},
		{form->replayBufferButton, &VUKBasicControls::ReplayBufferButtonClicked},
		{form->saveReplayButton, &VUKBasicControls::SaveReplayBufferButtonClicked},
		{form->virtualCamButton, &VUKBasicControls::VirtualCamButtonClicked},
		{form->virtualCamConfigButton, &VUKBasicControls::VirtualCamConfigButtonClicked},
		{form->modeSwitch, &VUKBasicControls::StudioModeButtonClicked},
		{form->settingsButton, &VUKBasicControls::SettingsButtonClicked},
	};
	for (const Case &c : cases) {
		// A new spy for each button starts at zero, so a signal from an earlier click cannot count
		// here.
		QSignalSpy spy(controls, c.signal);
		// click() works on a hidden button but does nothing on a disabled one, so buttons that are
		// not shown at first can be checked too.
		c.button->click();
		EXPECT_EQ(spy.count(), 1) << c.button->objectName().toStdString();
	}

	void (VUKBasicControls::*entries[])() = {&VUKBasicControls::StartStreamMenuActionClicked,
						 &VUKBasicControls::StopStreamMenuActionClicked,
						 &VUKBasicControls::ForceStopStreamMenuActionClicked};
	// Asserted before the loop, because MenuEntry would otherwise index past the end of a shorter
	// list.
	ASSERT_EQ(controls->StreamMenu()->actions().size(), 3);
	for (int i = 0; i < 3; i++) {
		QSignalSpy spy(controls, entries[i]);
		MenuEntry(i)->trigger();
		EXPECT_EQ(spy.count(), 1) << "menu entry " << i;
	}
	EXPECT_EQ(MenuEntry(2)->text(), LocaleString("Basic.Main.ForceStopStreaming"));
}

TEST_F(ControlsDock, OnlyStreamRecordStudioModeAndSettingsShowAtFirst)
{
	EXPECT_EQ(controls->objectName(), "VUKBasicControls");
	EXPECT_EQ(window->controlsDock->windowTitle(), LocaleString("Basic.Main.Controls"));
	// isHidden() tells whether the widget itself was hidden. isVisible() would also depend on its
	// parents being on screen, which these tests do not rely on.
	for (QWidget *shown : {form->streamButton, form->recordButton, form->modeSwitch, form->settingsButton})
		EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
	for (QWidget *hidden : {form->broadcastButton, form->pauseRecordButton, form->replayBufferButton,
				form->saveReplayButton, form->virtualCamButton, form->virtualCamConfigButton})
		EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.StartStreaming"));
	EXPECT_EQ(form->settingsButton->text(), LocaleString("Settings"));
	EXPECT_EQ(form->pauseRecordButton->toolTip(), LocaleString("Basic.Main.PauseRecording"));
	EXPECT_EQ(form->saveReplayButton->accessibleName(), LocaleString("Basic.Main.SaveReplay"));
	EXPECT_EQ(ClassOf(form->virtualCamConfigButton), "icon-gear");
	// With no menu attached, a click goes straight to the clicked signal.
	EXPECT_EQ(form->streamButton->menu(), nullptr);
}

TEST_F(ControlsDock, TheStreamButtonGoesThroughPreparingConnectingLiveAndStopping)
{
	// The checks follow at once without running an event loop, so the dock has to react within the
	// emit.
	emit window->StreamingPreparing();
	EXPECT_FALSE(form->streamButton->isEnabled());
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.PreparingStream"));

	// The argument tells whether the broadcast starts the stream automatically; false is the
	// ordinary start by the user.
	emit window->StreamingStarting(false);
	EXPECT_FALSE(form->streamButton->isEnabled()) << "still waiting for the connection";
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.Connecting"));

	// The argument tells whether the stream has a delay. Only a delayed stream needs the menu with
	// the forced stop.
	emit window->StreamingStarted(false);
	EXPECT_TRUE(form->streamButton->isEnabled());
	EXPECT_EQ(ClassOf(form->streamButton), "state-active");
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.StopStreaming"));
	EXPECT_EQ(form->streamButton->menu(), nullptr) << "no delay, no menu";

	emit window->StreamingStopping();
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.StoppingStreaming"));

	emit window->StreamingStopped(false);
	EXPECT_TRUE(form->streamButton->isEnabled());
	// The class must be cleared again, or the stopped button would keep its active look.
	EXPECT_EQ(ClassOf(form->streamButton), "");
	EXPECT_EQ(form->streamButton->text(), LocaleString("Basic.Main.StartStreaming"));
}

TEST_F(ControlsDock, ADelayedStreamOffersItsMenuUntilAStopWithoutDelay)
{
	emit window->StreamingStarted(true);
	EXPECT_EQ(form->streamButton->menu(), controls->StreamMenu());
	EXPECT_FALSE(MenuEntry(0)->isVisible()) << "start";
	EXPECT_TRUE(MenuEntry(1)->isVisible()) << "stop";
	EXPECT_TRUE(MenuEntry(2)->isVisible()) << "force stop";

	// A delayed stop keeps the menu but swaps its first two entries: starting again becomes
	// possible, stopping makes no sense any more, and forcing the stop stays on offer while the
	// delay runs out.
	emit window->StreamingStopped(true);
	EXPECT_EQ(form->streamButton->menu(), controls->StreamMenu()) << "kept, not attached twice";
	EXPECT_TRUE(MenuEntry(0)->isVisible());
	EXPECT_FALSE(MenuEntry(1)->isVisible());
	EXPECT_TRUE(MenuEntry(2)->isVisible());

	emit window->StreamingStopped(false);
	EXPECT_EQ(form->streamButton->menu(), nullptr);
	// The count has to be exactly one. Zero would mean the click is still lost to the removed
	// menu, two that its signal was connected again without being disconnected.
	QSignalSpy clicks(controls, &VUKBasicControls::StreamButtonClicked);
	form->streamButton->click();
	EXPECT_EQ(clicks.count(), 1) << "a click reports again";
}

TEST_F(ControlsDock, TheBroadcastButtonFollowsTheBroadcastFlow)
{
	emit window->BroadcastFlowEnabled(true);
	EXPECT_FALSE(form->broadcastButton->isHidden());
	EXPECT_TRUE(form->broadcastButton->isEnabled());
	EXPECT_EQ(form->broadcastButton->text(), LocaleString("Basic.Main.SetupBroadcast"));
	// The property moves from idle to ready to active through this test, separately from the
	// "class" property.
	EXPECT_EQ(form->broadcastButton->property("broadcastState").toString(), "idle");

	emit window->StreamingStarting(true);
	EXPECT_TRUE(form->broadcastButton->isEnabled()) << "an automatic start leaves it";
	EXPECT_EQ(form->broadcastButton->property("broadcastState").toString(), "idle");

	emit window->StreamingStarting(false);
	EXPECT_FALSE(form->broadcastButton->isEnabled());
	EXPECT_EQ(form->broadcastButton->text(), LocaleString("Basic.Main.StartBroadcast"));
	EXPECT_EQ(form->broadcastButton->property("broadcastState").toString(), "ready");

	// Readiness changes the style class in both directions, so a stream that stops being ready
	// loses its mark.
	emit window->BroadcastStreamReady(true);
	EXPECT_EQ(ClassOf(form->broadcastButton), "state-active");
	emit window->BroadcastStreamReady(false);
	EXPECT_EQ(ClassOf(form->broadcastButton), "");

	// True means the broadcast stops by itself with the stream. The button then stays locked until
	// the broadcast is reported active.
	emit window->BroadcastStreamStarted(true);
	EXPECT_EQ(form->broadcastButton->text(), LocaleString("Basic.Main.AutoStopEnabled"));
	EXPECT_FALSE(form->broadcastButton->isEnabled());
	EXPECT_EQ(form->broadcastButton->property("broadcastState").toString(), "active");
	emit window->BroadcastStreamActive();
	EXPECT_TRUE(form->broadcastButton->isEnabled());

	// Without the automatic stop the user has to end the broadcast, so the button is usable at
	// once and offers the stop.
	emit window->BroadcastStreamStarted(false);
	EXPECT_EQ(form->broadcastButton->text(), LocaleString("Basic.Main.StopBroadcast"));
	EXPECT_TRUE(form->broadcastButton->isEnabled());

	emit window->BroadcastFlowEnabled(false);
	EXPECT_TRUE(form->broadcastButton->isHidden());
	EXPECT_FALSE(form->broadcastButton->isEnabled());
}

TEST_F(ControlsDock, RecordingShowsPauseOnlyWhenPausableAndPausingLocksTheReplaySave)
{
	// The argument tells whether this recording can be paused; false must leave the pause button
	// hidden and its icon class as it was.
	emit window->RecordingStarted(false);
	EXPECT_EQ(ClassOf(form->recordButton), "state-active");
	EXPECT_EQ(form->recordButton->text(), LocaleString("Basic.Main.StopRecording"));
	EXPECT_TRUE(form->pauseRecordButton->isHidden());
	EXPECT_EQ(ClassOf(form->pauseRecordButton), "icon-media-pause") << "untouched";

	emit window->RecordingStarted(true);
	EXPECT_FALSE(form->pauseRecordButton->isHidden());
	EXPECT_TRUE(form->saveReplayButton->isEnabled());

	emit window->RecordingPaused();
	// The state is added to the icon class, not put in its place; otherwise the button would lose
	// its picture while paused.
	EXPECT_EQ(ClassOf(form->pauseRecordButton), "icon-media-pause state-active");
	EXPECT_EQ(form->pauseRecordButton->toolTip(), LocaleString("Basic.Main.UnpauseRecording"));
	EXPECT_EQ(form->pauseRecordButton->accessibleName(), LocaleString("Basic.Main.UnpauseRecording"));
	// A replay cannot be saved while the recording is paused, so the button is locked until the
	// recording goes on.
	EXPECT_FALSE(form->saveReplayButton->isEnabled());

	emit window->RecordingUnpaused();
	EXPECT_EQ(ClassOf(form->pauseRecordButton), "icon-media-pause");
	EXPECT_EQ(form->pauseRecordButton->toolTip(), LocaleString("Basic.Main.PauseRecording"));
	EXPECT_TRUE(form->saveReplayButton->isEnabled());

	emit window->RecordingStopping();
	EXPECT_EQ(form->recordButton->text(), LocaleString("Basic.Main.StoppingRecording"));
	emit window->RecordingStopped();
	EXPECT_EQ(ClassOf(form->recordButton), "");
	EXPECT_EQ(form->recordButton->text(), LocaleString("Basic.Main.StartRecording"));
	// Stopping hides the pause button even though this recording could be paused, so the next
	// recording decides anew.
	EXPECT_TRUE(form->pauseRecordButton->isHidden());
}

TEST_F(ControlsDock, TheReplayBufferButtonsShowWhenEnabledAndRunning)
{
	emit window->ReplayBufEnabled(true);
	EXPECT_FALSE(form->replayBufferButton->isHidden());
	// Enabling shows just the start button; the save button waits until the buffer runs.
	EXPECT_TRUE(form->saveReplayButton->isHidden());

	emit window->ReplayBufStarted();
	EXPECT_EQ(ClassOf(form->replayBufferButton), "state-active");
	EXPECT_EQ(form->replayBufferButton->text(), LocaleString("Basic.Main.StopReplayBuffer"));
	EXPECT_FALSE(form->saveReplayButton->isHidden());

	// Disabled while the buffer still runs: only the start and stop button goes. The save button
	// is hidden later, by the stopped signal.
	emit window->ReplayBufEnabled(false);
	EXPECT_TRUE(form->replayBufferButton->isHidden());
	EXPECT_FALSE(form->saveReplayButton->isHidden()) << "the save button is left alone";

	emit window->ReplayBufStopping();
	EXPECT_EQ(form->replayBufferButton->text(), LocaleString("Basic.Main.StoppingReplayBuffer"));
	emit window->ReplayBufStopped();
	EXPECT_EQ(ClassOf(form->replayBufferButton), "");
	EXPECT_EQ(form->replayBufferButton->text(), LocaleString("Basic.Main.StartReplayBuffer"));
	EXPECT_TRUE(form->saveReplayButton->isHidden());
}

TEST_F(ControlsDock, VirtualCameraAndStudioModeMarkTheirActiveState)
{
	emit window->VirtualCamEnabled();
	EXPECT_FALSE(form->virtualCamButton->isHidden());
	EXPECT_FALSE(form->virtualCamConfigButton->isHidden());

	emit window->VirtualCamStarted();
	EXPECT_EQ(ClassOf(form->virtualCamButton), "state-active");
	EXPECT_EQ(form->virtualCamButton->text(), LocaleString("Basic.Main.StopVirtualCam"));
	emit window->VirtualCamStopped();
	EXPECT_EQ(ClassOf(form->virtualCamButton), "");
	EXPECT_EQ(form->virtualCamButton->text(), LocaleString("Basic.Main.StartVirtualCam"));
	EXPECT_FALSE(form->virtualCamButton->isHidden()) << "never hidden again";

	emit window->PreviewProgramModeChanged(true);
	EXPECT_EQ(ClassOf(form->modeSwitch), "state-active");
	emit window->PreviewProgramModeChanged(false);
	EXPECT_EQ(ClassOf(form->modeSwitch), "");
}

TEST_F(ControlsDock, SettingTheSameClassAgainDoesNotRepolish)
{
	auto style = std::make_unique<CountingStyle>();
	// setStyle does not take ownership, so the test keeps the style alive for as long as the
	// button uses it.
	form->modeSwitch->setStyle(style.get());
	emit window->PreviewProgramModeChanged(true);
	const long afterChange = style->polished;
	EXPECT_GT(afterChange, 0);
	// The same mode again leaves the class unchanged, and the count must stand still: repolishing
	// makes the style work through the widget again for no visible change.
	emit window->PreviewProgramModeChanged(true);
	EXPECT_EQ(style->polished, afterChange);
	// The button outlives this test body, while the style is freed at its end. Without this line
	// the button would keep a dangling style pointer.
	form->modeSwitch->setStyle(nullptr);
}

} // namespace
