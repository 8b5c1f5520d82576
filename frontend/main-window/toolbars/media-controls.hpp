// The context bar's transport controls for controllable media: play, pause, restart, stop, the
// playlist steps, a seek slider with times, and a slide counter for slideshows.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class MediaControls;
}

class MediaControls : public QWidget {
	Q_OBJECT

      public:
	explicit MediaControls(QWidget *parent = nullptr);
	~MediaControls() override;

	void AttachSource(VUKSource newSource);
	// Null once the source is gone.
	VUKSource GetSource() const;

      private slots:
	void on_playPauseButton_clicked();
	void on_stopButton_clicked();
	void on_nextButton_clicked();
	void on_previousButton_clicked();
	void on_durationLabel_clicked();

	void AbsoluteSliderClicked();
	void AbsoluteSliderReleased();
	void AbsoluteSliderHovered(int val);
	void AbsoluteSliderMoved(int val);
	void SetSliderPosition();
	void SetPlayingState();
	void SetPausedState();
	void SetRestartState();
	void RestartMedia();
	void StopMedia();
	void PlaylistNext();
	void PlaylistPrevious();
	void SeekTimerCallback();
	void MoveSliderFoward(int seconds = 5);
	void MoveSliderBackwards(int seconds = 5);
	void UpdateSlideCounter();
	void UpdateLabels(int val);
	void PlayMedia();
	void PauseMedia();

      private:
	void SyncToSource();
	// The media time at a slider value, in milliseconds.
	int64_t SliderTime(int val) const;
	void SeekTo(int val);
	void ShowPlayButtonState(const char *styleClass, const char *toolTipKey);
	void StartPositionTimer();
	// Sends the transport command when the source is still there.
	void RunOnMedia(void (*command)(vuk_source *));

	std::vector<VUKSignal> mediaSignals;
	VUKWeakSource source;
	QTimer positionTimer;
	QTimer scrubTimer;
	int pendingSeek = -1;
	int appliedSeek = -1;
	bool pausedBeforeSeek = false;
	bool showRemaining = true;
	bool slideshowMode = false;
	std::unique_ptr<Ui::MediaControls> ui;
};
