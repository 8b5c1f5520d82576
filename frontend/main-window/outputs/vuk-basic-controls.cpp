// The controls panel: its buttons' signals, and their texts, states and style classes as the main
// window's outputs start and stop.
#include "main-window/outputs/vuk-basic-controls.hpp"

#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "main-window/vuk-basic.hpp"

#include "ui_VUKBasicControls.h"

#include <QMenu>
#include <QStyle>

// Builds the panel and wires it in both directions. Clicks and menu actions are passed on as the
// panel's own signals and change nothing here; the buttons change only when the main window
// reports a new state through the slots connected below. Each slot sets just the properties its
// event affects, so a button's look is the sum of the events so far. The stream button, for
// example, is disabled while preparing and enabled again by either the started or the stopped
// event.
VUKBasicControls::VUKBasicControls(VUKBasic *main) : QFrame(nullptr), ui(std::make_unique<Ui::VUKBasicControls>())
{
	ui->setupUi(this);

	// The menu has no parent widget and is owned by the unique pointer; its actions belong to the
	// menu. It is not attached to the stream button here, which happens only when a stream starts
	// or stops with a delay.
	streamButtonMenu = std::make_unique<QMenu>();
	startStreamAction = streamButtonMenu->addAction(LocaleString("Basic.Main.StartStreaming"));
	stopStreamAction = streamButtonMenu->addAction(LocaleString("Basic.Main.StopStreaming"));
	QAction *forceStopStreamAction = streamButtonMenu->addAction(LocaleString("Basic.Main.ForceStopStreaming"));

	// Each button is paired with the signal that reports its click. A new button needs a row here
	// and a signal without parameters, since the array's type fixes that signature.
	const std::pair<QPushButton *, void (VUKBasicControls::*)()> buttons[] = {
		{ui->streamButton, &VUKBasicControls::StreamButtonClicked},
		{ui->broadcastButton, &VUKBasicControls::BroadcastButtonClicked},
		{ui->recordButton, &VUKBasicControls::RecordButtonClicked},
		{ui->pauseRecordButton, &VUKBasicControls::PauseRecordButtonClicked},
		{ui->replayBufferButton, &VUKBasicControls::ReplayBufferButtonClicked},
		{ui->saveReplayButton, &VUKBasicControls::SaveReplayBufferButtonClicked},
		{ui->virtualCamButton, &VUKBasicControls::VirtualCamButtonClicked},
		{ui->virtualCamConfigButton, &VUKBasicControls::VirtualCamConfigButtonClicked},
		{ui->modeSwitch, &VUKBasicControls::StudioModeButtonClicked},
		{ui->settingsButton, &VUKBasicControls::SettingsButtonClicked},
	};
	// This connects signal to signal: a click emits the panel's signal directly, and the checked
	// flag that clicked carries is dropped.
	for (const auto &[button, signal] : buttons)
		connect(button, &QPushButton::clicked, this, signal);
	connect(startStreamAction.data(), &QAction::triggered, this, &VUKBasicControls::StartStreamMenuActionClicked);
	connect(stopStreamAction.data(), &QAction::triggered, this, &VUKBasicControls::StopStreamMenuActionClicked);
	connect(forceStopStreamAction, &QAction::triggered, this, &VUKBasicControls::ForceStopStreamMenuActionClicked);

	// These stay hidden until an event shows them: the enable slots for the broadcast,
	// replay-buffer and virtual-camera buttons, a pausable recording for the pause button, and a
	// running replay buffer for the save button.
	for (QWidget *hidden : {ui->broadcastButton, ui->pauseRecordButton, ui->replayBufferButton,
				ui->saveReplayButton, ui->virtualCamButton, ui->virtualCamConfigButton})
		hidden->setVisible(false);

	// The panel is the receiver in each of these connections, so Qt drops them when the panel is
	// destroyed, even if the main window lives on.
	connect(main, &VUKBasic::StreamingPreparing, this, &VUKBasicControls::StreamingPreparing);
	connect(main, &VUKBasic::StreamingStarting, this, &VUKBasicControls::StreamingStarting);
	connect(main, &VUKBasic::StreamingStarted, this, &VUKBasicControls::StreamingStarted);
	connect(main, &VUKBasic::StreamingStopping, this, &VUKBasicControls::StreamingStopping);
	connect(main, &VUKBasic::StreamingStopped, this, &VUKBasicControls::StreamingStopped);
	connect(main, &VUKBasic::BroadcastStreamReady, this, &VUKBasicControls::BroadcastStreamReady);
	connect(main, &VUKBasic::BroadcastStreamActive, this, &VUKBasicControls::BroadcastStreamActive);
	connect(main, &VUKBasic::BroadcastStreamStarted, this, &VUKBasicControls::BroadcastStreamStarted);
	connect(main, &VUKBasic::RecordingStarted, this, &VUKBasicControls::RecordingStarted);
	connect(main, &VUKBasic::RecordingPaused, this, &VUKBasicControls::RecordingPaused);
	connect(main, &VUKBasic::RecordingUnpaused, this, &VUKBasicControls::RecordingUnpaused);
	connect(main, &VUKBasic::RecordingStopping, this, &VUKBasicControls::RecordingStopping);
	connect(main, &VUKBasic::RecordingStopped, this, &VUKBasicControls::RecordingStopped);
	connect(main, &VUKBasic::ReplayBufStarted, this, &VUKBasicControls::ReplayBufferStarted);
	connect(main, &VUKBasic::ReplayBufStopping, this, &VUKBasicControls::ReplayBufferStopping);
	connect(main, &VUKBasic::ReplayBufStopped, this, &VUKBasicControls::ReplayBufferStopped);
	connect(main, &VUKBasic::VirtualCamStarted, this, &VUKBasicControls::VirtualCamStarted);
	connect(main, &VUKBasic::VirtualCamStopped, this, &VUKBasicControls::VirtualCamStopped);
	connect(main, &VUKBasic::PreviewProgramModeChanged, this, &VUKBasicControls::UpdateStudioModeState);
	connect(main, &VUKBasic::BroadcastFlowEnabled, this, &VUKBasicControls::EnableBroadcastFlow);
	connect(main, &VUKBasic::ReplayBufEnabled, this, &VUKBasicControls::EnableReplayBufferButtons);
	connect(main, &VUKBasic::VirtualCamEnabled, this, &VUKBasicControls::EnableVirtualCamButtons);
}

VUKBasicControls::~VUKBasicControls() = default;

// The states set in this class are "idle" after setup is enabled, "ready" while the stream
// connects without auto-start, and "active" once the broadcast has started.
void VUKBasicControls::SetBroadcastState(const char *state)
{
	// The theme selects on the property; the style only reads it again when repolished.
	ui->broadcastButton->setProperty("broadcastState", state);
	ui->broadcastButton->style()->unpolish(ui->broadcastButton);
	ui->broadcastButton->style()->polish(ui->broadcastButton);
}

// The button stays disabled through the connecting phase too, because StreamingStarting changes
// only its text. StreamingStarted or StreamingStopped enables it again.
void VUKBasicControls::StreamingPreparing()
{
	ui->streamButton->setEnabled(false);
	ui->streamButton->setText(LocaleString("Basic.Main.PreparingStream"));
}

void VUKBasicControls::StreamingStarting(bool broadcastAutoStart)
{
	ui->streamButton->setText(LocaleString("Basic.Main.Connecting"));
	// With auto-start the broadcast button is left as it is. Otherwise it offers to start the
	// broadcast but stays disabled until BroadcastStreamActive enables it.
	if (broadcastAutoStart)
		return;
	ui->broadcastButton->setEnabled(false);
	ui->broadcastButton->setText(LocaleString("Basic.Main.StartBroadcast"));
	SetBroadcastState("ready");
}

void VUKBasicControls::StreamingStarted(bool withDelay)
{
	ui->streamButton->setEnabled(true);
	SetWidgetClasses(ui->streamButton, "state-active");
	ui->streamButton->setText(LocaleString("Basic.Main.StopStreaming"));
	// Without a delay the button keeps working as a plain stop button. With one, the menu is
	// attached and offers the stop entry in place of the start entry; the forced stop is never
	// hidden.
	if (!withDelay)
		return;
	ui->streamButton->setMenu(streamButtonMenu.get());
	startStreamAction->setVisible(false);
	stopStreamAction->setVisible(true);
}

void VUKBasicControls::StreamingStopping()
{
	ui->streamButton->setText(LocaleString("Basic.Main.StoppingStreaming"));
}

// Undoes the started look. A stop with a delay keeps or attaches the menu and swaps its entries
// back to start, so the forced stop remains within reach; a stop without one removes the menu.
void VUKBasicControls::StreamingStopped(bool withDelay)
{
	ui->streamButton->setEnabled(true);
	SetWidgetClasses(ui->streamButton, "");
	ui->streamButton->setText(LocaleString("Basic.Main.StartStreaming"));
	if (!withDelay) {
		// The button does not own its menu, so this only detaches it and the same menu can be
		// attached again later.
		ui->streamButton->setMenu(nullptr);
		return;
	}
	if (!ui->streamButton->menu())
		ui->streamButton->setMenu(streamButtonMenu.get());
	startStreamAction->setVisible(true);
	stopStreamAction->setVisible(false);
}

void VUKBasicControls::BroadcastStreamReady(bool ready)
{
	SetWidgetClasses(ui->broadcastButton, ready ? "state-active" : "");
}

// Ends the wait begun in StreamingStarting, which disabled the button.
void VUKBasicControls::BroadcastStreamActive()
{
	ui->broadcastButton->setEnabled(true);
}

void VUKBasicControls::BroadcastStreamStarted(bool autoStop)
{
	ui->broadcastButton->setText(
		LocaleString(autoStop ? "Basic.Main.AutoStopEnabled" : "Basic.Main.StopBroadcast"));
	// A broadcast that stops by itself leaves nothing to click, so the button only shows that
	// state.
	if (autoStop)
		ui->broadcastButton->setEnabled(false);
	SetBroadcastState("active");
}

// Also puts the button back to its setup text and idle state, whatever a former broadcast left
// there.
void VUKBasicControls::EnableBroadcastFlow(bool enabled)
{
	ui->broadcastButton->setVisible(enabled);
	ui->broadcastButton->setEnabled(enabled);
	ui->broadcastButton->setText(LocaleString("Basic.Main.SetupBroadcast"));
	SetBroadcastState("idle");
}

// Shared by start, pause and unpause so that the class, tooltip, accessible name and save button
// change together. Both class strings name the icon class, since the list given here is the whole
// set wanted.
void VUKBasicControls::SetPauseButtonState(bool paused)
{
	const QString text = LocaleString(paused ? "Basic.Main.UnpauseRecording" : "Basic.Main.PauseRecording");
	SetWidgetClasses(ui->pauseRecordButton, paused ? "icon-media-pause state-active" : "icon-media-pause");
	ui->pauseRecordButton->setToolTip(text);
	ui->pauseRecordButton->setAccessibleName(text);
	// A paused recording has no replay to save.
	ui->saveReplayButton->setEnabled(!paused);
}

void VUKBasicControls::RecordingStarted(bool pausable)
{
	SetWidgetClasses(ui->recordButton, "state-active");
	ui->recordButton->setText(LocaleString("Basic.Main.StopRecording"));
	// For a recording that cannot pause, the pause button stays hidden and its state is not
	// touched.
	if (!pausable)
		return;
	ui->pauseRecordButton->setVisible(true);
	SetPauseButtonState(false);
}

void VUKBasicControls::RecordingPaused()
{
	SetPauseButtonState(true);
}

void VUKBasicControls::RecordingUnpaused()
{
	SetPauseButtonState(false);
}

void VUKBasicControls::RecordingStopping()
{
	ui->recordButton->setText(LocaleString("Basic.Main.StoppingRecording"));
}

void VUKBasicControls::RecordingStopped()
{
	SetWidgetClasses(ui->recordButton, "");
	ui->recordButton->setText(LocaleString("Basic.Main.StartRecording"));
	// Hidden for every recording, since hiding an already hidden button has no effect.
	ui->pauseRecordButton->setVisible(false);
}

void VUKBasicControls::ReplayBufferStarted()
{
	SetWidgetClasses(ui->replayBufferButton, "state-active");
	ui->replayBufferButton->setText(LocaleString("Basic.Main.StopReplayBuffer"));
	// The save button is visible from here until ReplayBufferStopped; whether it can be clicked is
	// decided separately by SetPauseButtonState.
	ui->saveReplayButton->setVisible(true);
}

void VUKBasicControls::ReplayBufferStopping()
{
	ui->replayBufferButton->setText(LocaleString("Basic.Main.StoppingReplayBuffer"));
}

void VUKBasicControls::ReplayBufferStopped()
{
	SetWidgetClasses(ui->replayBufferButton, "");
	ui->replayBufferButton->setText(LocaleString("Basic.Main.StartReplayBuffer"));
	ui->saveReplayButton->setVisible(false);
}

// Shows or hides only the start/stop button; the save button follows the running buffer instead.
void VUKBasicControls::EnableReplayBufferButtons(bool enabled)
{
	ui->replayBufferButton->setVisible(enabled);
}

void VUKBasicControls::VirtualCamStarted()
{
	SetWidgetClasses(ui->virtualCamButton, "state-active");
	ui->virtualCamButton->setText(LocaleString("Basic.Main.StopVirtualCam"));
}

void VUKBasicControls::VirtualCamStopped()
{
	SetWidgetClasses(ui->virtualCamButton, "");
	ui->virtualCamButton->setText(LocaleString("Basic.Main.StartVirtualCam"));
}

// Nothing in this class hides the two buttons again.
void VUKBasicControls::EnableVirtualCamButtons()
{
	ui->virtualCamButton->setVisible(true);
	ui->virtualCamConfigButton->setVisible(true);
}

void VUKBasicControls::UpdateStudioModeState(bool enabled)
{
	SetWidgetClasses(ui->modeSwitch, enabled ? "state-active" : "");
}
