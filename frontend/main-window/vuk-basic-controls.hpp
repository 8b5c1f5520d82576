// The controls dock's panel: the stream, record, replay-buffer, virtual-camera, studio-mode and
// settings buttons, each reported as a signal.
#pragma once

#include <QFrame>

class QMenu;
class QPushButton;

class VUKBasicControls : public QFrame {
	Q_OBJECT

      public:
	explicit VUKBasicControls(QWidget *parent);

	QPushButton *StreamButton() const { return streamButton; }
	// The stream button's start, stop and forced-stop entries.
	QMenu *StreamMenu() const { return streamMenu; }

      signals:
	void StreamButtonClicked();
	void StartStreamMenuActionClicked();
	void StopStreamMenuActionClicked();
	void ForceStopStreamMenuActionClicked();
	void BroadcastButtonClicked();
	void RecordButtonClicked();
	void PauseRecordButtonClicked();
	void ReplayBufferButtonClicked();
	void SaveReplayBufferButtonClicked();
	void VirtualCamButtonClicked();
	void VirtualCamConfigButtonClicked();
	void StudioModeButtonClicked();
	void SettingsButtonClicked();

      private:
	QPushButton *streamButton;
	QMenu *streamMenu;
};
