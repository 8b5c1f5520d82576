// One remux job through the core: created, processed with thinned progress reports, destroyed.
#include "dialogs/remux-worker.hpp"

#include "libvuk/media-io/media-remux.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// Smaller changes are not worth a signal.
constexpr float progress_step = 0.1f;

} // namespace

void RemuxWorker::remux(const QString &source, const QString &target)
{
	busy = true;
	media_remux_job_t *job = nullptr;
	bool success = media_remux_job_create(&job, source.toUtf8().constData(), target.toUtf8().constData());
	if (success) {
		success = media_remux_job_process(job, &RemuxWorker::reportProgress, this);
		media_remux_job_destroy(job);
		// A job stopped on request ends "successfully" in the core, but its file is cut short.
		success = success && busy;
	}
	busy = false;
	emit remuxFinished(success);
}

bool RemuxWorker::reportProgress(void *data, float percent)
{
	auto *worker = static_cast<RemuxWorker *>(data);
	QMutexLocker lock(&worker->progressMutex);
	if (std::fabs(percent - worker->lastPercent) >= progress_step) {
		emit worker->updateProgress(percent);
		worker->lastPercent = percent;
	}
	return worker->busy;
}
