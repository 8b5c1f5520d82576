// Runs remux jobs one at a time on the remux dialog's worker thread and reports their progress and
// outcome back by signal.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class RemuxWorker : public QObject {
	Q_OBJECT

      public:
	// Held by the worker around each progress report and by the dialog around its stop question,
	// which pauses the job meanwhile.
	QMutex progressMutex;
	// Set while a job runs; clearing it asks the job to stop.
	std::atomic<bool> busy{false};
	float lastPercent = 0.0f;

      signals:
	void updateProgress(float percent);
	void remuxFinished(bool success);

      private slots:
	void remux(const QString &source, const QString &target);

      private:
	static bool reportProgress(void *data, float percent);

	friend class VUKRemux;
};
