// The controls panel's buttons and the stream button's menu.
#include "main-window/vuk-basic-controls.hpp"

#include "dialogs/locale-string.hpp"

#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a column of buttons and turns each click into a signal of the panel, so the panel itself
// takes no action and holds no streaming or recording state. The constructor does all the work: a
// local helper makes a button, names it, connects it to one signal and appends it to the layout,
// so call order is display order. Only the stream button and its menu are kept as members, for the
// owner to reach through the accessors; Qt's parent chain frees the widgets.
VUKBasicControls::VUKBasicControls(QWidget *parent) : QFrame(parent)
{
	auto *layout = new QVBoxLayout(this);
	// The member pointer restricts callers to signals without arguments; Qt drops the checked flag
	// that clicked carries. The object name lets code or style sheets find a button that has no
	// member.
	auto add = [&](const char *name, const char *key, void (VUKBasicControls::*signal)()) {
		auto *button = new QPushButton(LocaleString(key), this);
		button->setObjectName(name);
		connect(button, &QPushButton::clicked, this, signal);
		layout->addWidget(button);
		return button;
	};
	streamButton = add("streamButton", "Basic.Main.StartStreaming", &VUKBasicControls::StreamButtonClicked);
	// The menu is only a child of the button here and is not set as its menu, so a plain click
	// still emits StreamButtonClicked.
	streamMenu = new QMenu(streamButton);
	connect(streamMenu->addAction(LocaleString("Basic.Main.StartStreaming")), &QAction::triggered, this,
		&VUKBasicControls::StartStreamMenuActionClicked);
	connect(streamMenu->addAction(LocaleString("Basic.Main.StopStreaming")), &QAction::triggered, this,
		&VUKBasicControls::StopStreamMenuActionClicked);
	connect(streamMenu->addAction(LocaleString("Basic.Main.ForceStopStreaming")), &QAction::triggered, this,
		&VUKBasicControls::ForceStopStreamMenuActionClicked);
	add("broadcastButton", "Basic.Main.StartBroadcast", &VUKBasicControls::BroadcastButtonClicked);
	add("recordButton", "Basic.Main.StartRecording", &VUKBasicControls::RecordButtonClicked);
	add("pauseRecordButton", "Basic.Main.PauseRecording", &VUKBasicControls::PauseRecordButtonClicked);
	add("replayBufferButton", "Basic.Main.StartReplayBuffer", &VUKBasicControls::ReplayBufferButtonClicked);
	add("saveReplayButton", "Basic.Main.SaveReplay", &VUKBasicControls::SaveReplayBufferButtonClicked);
	add("virtualCamButton", "Basic.Main.StartVirtualCam", &VUKBasicControls::VirtualCamButtonClicked);
	add("virtualCamConfigButton", "Basic.Main.VirtualCamConfig", &VUKBasicControls::VirtualCamConfigButtonClicked);
	add("modeSwitch", "Basic.TogglePreviewProgramMode", &VUKBasicControls::StudioModeButtonClicked);
	add("settingsButton", "Settings", &VUKBasicControls::SettingsButtonClicked);
}
