// The main window's status bar: a transient message, the stream delay countdown, the stream's
// dropped frames, network quality and bitrate, the stream and recording times, CPU usage and the
// frame rate; it warns about reconnects and high resource use.
#pragma once

#include "common/core-refs.hpp"
#include "common/vuk-signal.hpp"

#include <QPixmap>
#include <QPointer>
#include <QStatusBar>

#include <cstdint>
#include <vector>

class QTimer;
class StatusBarWidget;
class VUKBasic;
struct calldata;

class VUKBasicStatusBar : public QStatusBar {
	Q_OBJECT

      public:
	explicit VUKBasicStatusBar(QWidget *parent = nullptr);
	~VUKBasicStatusBar() override;

	// Called by the main window's streaming and recording slots.
	void OnStreamDelayStarting(int seconds);
	void OnStreamDelayStopping(int seconds);
	void OnStreamStarted(vuk_output *output);
	void OnStreamStopped();
	void OnRecordingStarted();
	void OnRecordingStopped();
	void OnRecordingPaused();
	void OnRecordingUnpaused();

      public slots:
	void UpdateCPUUsage();
	void clearMessage();
	void showMessage(const QString &message, int timeout = 0);
	void Reconnect(int seconds);
	void ReconnectSuccess();
	void UpdateStatusBar();
	void UpdateCurrentFPS();
	void UpdateIcons();

      private:
	using WeakOutput = VUKOwnedRef<vuk_weak_output, vuk_weak_output_release>;
	using OutputOfCall = VUKOwnedRef<vuk_output, vuk_output_release>;

	// Null unless the bar sits in the main window.
	VUKBasic *MainWindow() const;
	static void OnOutputReconnect(void *data, calldata *params);
	static void OnOutputReconnectSuccess(void *data, calldata *params);

	void ActivateOutputs();
	void DeactivateOutputs();
	void RefreshBitrate();
	void TickStreamTime();
	void ShowRecordTime();
	void RefreshDelayText();
	void RefreshNetworkState();
	// Counts the seconds the stream has sent nothing.
	void RefreshSendingState();
	void ResetReconnectState();
	// A message that stays until replaced or cleared.
	void ShowLastingMessage(const QString &message);

	StatusBarWidget *statusWidget = nullptr;
	WeakOutput streamWeakOutput;
	std::vector<VUKSignal> streamSignals;
	WeakOutput recordWeakOutput;

	bool refreshActive = false;
	bool overloadNotify = true;
	bool pauseBlinkOn = false;
	bool streamDisconnected = false;
	bool firstCongestionUpdate = false;
	std::vector<float> congestionSamples;

	int32_t reconnectAttempts = 0;
	int32_t streamSeconds = 0;
	int32_t recordSeconds = 0;
	int32_t reconnectCountdown = 0;
	int32_t delayTotalSeconds = 0;
	int32_t delayStartingSeconds = 0;
	int32_t delayStoppingSeconds = 0;
	int32_t startSkippedFrames = 0;
	int32_t startTotalFrames = 0;
	int32_t lastSkippedFrames = 0;
	int32_t bitrateTick = 0;
	uint64_t prevTotalBytes = 0;
	uint64_t prevSampleTimeNs = 0;
	uint64_t lastSentBytes = 0;
	int32_t secondsWithoutData = 0;

	QPixmap excellentPixmap;
	QPixmap goodPixmap;
	QPixmap mediocrePixmap;
	QPixmap badPixmap;
	QPixmap disconnectedPixmap;
	QPixmap inactivePixmap;
	QPixmap recordingActivePixmap;
	QPixmap recordingPausePixmap;
	QPixmap recordingPauseInactivePixmap;
	QPixmap recordingInactivePixmap;
	QPixmap streamingActivePixmap;
	QPixmap streamingInactivePixmap;

	float lastCongestion = 0.0f;
	QPointer<QTimer> refreshTimer;
	QPointer<QTimer> messageTimer;
};
