// The controls dock's panel: the stream, record, replay-buffer, virtual-camera, studio-mode and
// settings buttons, each reported as a signal, and their look following the main window's output
// state signals.
#pragma once

#include <QFrame>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class VUKBasic;

namespace Ui {
class VUKBasicControls;
}

class VUKBasicControls : public QFrame {
	Q_OBJECT

      public:
	// Made without a parent: the dock that shows the panel adopts it.
	explicit VUKBasicControls(VUKBasic *main);
	~VUKBasicControls() override;

	Ui::VUKBasicControls *Form() const { return ui.get(); }
	// Start, stop and forced stop; on the stream button only while a stream delay runs.
	QMenu *StreamMenu() const { return streamButtonMenu.get(); }

      signals:
	void StreamButtonClicked();
	void BroadcastButtonClicked();
	void RecordButtonClicked();
	void PauseRecordButtonClicked();
	void ReplayBufferButtonClicked();
	void SaveReplayBufferButtonClicked();
	void VirtualCamButtonClicked();
	void VirtualCamConfigButtonClicked();
	void StudioModeButtonClicked();
	void SettingsButtonClicked();
	void StartStreamMenuActionClicked();
	void StopStreamMenuActionClicked();
	void ForceStopStreamMenuActionClicked();

      private slots:
	void StreamingPreparing();
	void StreamingStarting(bool broadcastAutoStart);
	void StreamingStarted(bool withDelay);
	void StreamingStopping();
	void StreamingStopped(bool withDelay);
	void BroadcastStreamReady(bool ready);
	void BroadcastStreamActive();
	void BroadcastStreamStarted(bool autoStop);
	void RecordingStarted(bool pausable);
	void RecordingPaused();
	void RecordingUnpaused();
	void RecordingStopping();
	void RecordingStopped();
	void ReplayBufferStarted();
	void ReplayBufferStopping();
	void ReplayBufferStopped();
	void VirtualCamStarted();
	void VirtualCamStopped();
	void UpdateStudioModeState(bool enabled);
	void EnableBroadcastFlow(bool enabled);
	void EnableReplayBufferButtons(bool enabled);
	void EnableVirtualCamButtons();

      private:
	void SetBroadcastState(const char *state);
	void SetPauseButtonState(bool paused);

	std::unique_ptr<Ui::VUKBasicControls> ui;
	std::unique_ptr<QMenu> streamButtonMenu;
	QPointer<QAction> startStreamAction;
	QPointer<QAction> stopStreamAction;
};
