// The statistics panel: frame rate, CPU, disk and memory use, render time, missed and skipped
// frames, and a row each for the stream and the recording output; in the statistics dock and as a
// window of its own.
#pragma once

#include "vuk-frontend-api.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <vector>

class QGridLayout;
class QLabel;
class VUKEventFilter;
struct os_cpu_usage_info;

struct StatsOutputRow {
	QPointer<QLabel> rowNameLabel;
	QPointer<QLabel> rowStatusLabel;
	QPointer<QLabel> rowDroppedLabel;
	QPointer<QLabel> rowSentLabel;
	QPointer<QLabel> rowBitrateLabel;
	uint64_t prevTotalBytes = 0;
	uint64_t prevSampleTimeNs = 0;
	int32_t baseTotalFrames = 0;
	int32_t baseDroppedFrames = 0;
	double bitrateKbps = 0.0;
};

class VUKBasicStats : public QFrame {
	Q_OBJECT

      public:
	explicit VUKBasicStats(QWidget *parent = nullptr, bool closable = true);
	~VUKBasicStats() override;

	void Update();
	// Bases the program-wide frame counts on the counters as they are now.
	static void InitializeValues();
	void BeginDiskFullEstimate();
	void EndDiskFullEstimate();

      public slots:
	void RecordingTimeLeft();
	void Reset();

      protected:
	void showEvent(QShowEvent *event) override;
	void hideEvent(QHideEvent *event) override;
	void closeEvent(QCloseEvent *event) override;

      private:
	static void OnFrontendEvent(enum vuk_frontend_event event, void *data);
	void AddOutputRow(const char *nameKey);
	void UpdateOutputRow(StatsOutputRow &row, vuk_output *output, bool recording);
	void RestoreGeometry();

	QLabel *fpsValue = nullptr;
	QLabel *cpuValue = nullptr;
	QLabel *diskValue = nullptr;
	QLabel *diskFullValue = nullptr;
	QLabel *memoryValue = nullptr;
	QLabel *renderTimeValue = nullptr;
	QLabel *skippedValue = nullptr;
	QLabel *missedValue = nullptr;
	QGridLayout *outputGrid = nullptr;
	os_cpu_usage_info *cpuSampler = nullptr;
	QTimer refreshTimer;
	QTimer diskFullTimer;
	uint64_t freeDiskBytes = 0;
	std::vector<double> recordBitrateSamples;
	std::vector<StatsOutputRow> outputRows;
	QPointer<VUKEventFilter> shortcutFilter;

	// Shared by every instance, so the dock and the window count alike and a reset re-bases both.
	static uint32_t baseOutputFrames;
	static uint32_t baseSkippedFrames;
	static uint32_t baseRenderedFrames;
	static uint32_t baseLaggedFrames;
};
