// The remux window: its buttons, batches worked through entry by entry, the stop question that
// pauses a running job, drops of files and folders, and the automatic remux of one recording.
#include "dialogs/vuk-remux.hpp"

#include "app/shortcut-filter.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/remux-path-delegate.hpp"
#include "dialogs/remux-queue-model.hpp"
#include "dialogs/remux-worker.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/vuk-message-box.hpp"
#include "common/dialog-host.hpp"

#include "ui_VUKRemux.h"

#include <QCloseEvent>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

// Runs remux jobs one at a time on a worker thread, driven by signals between dialog and worker.
// beginRemux() starts the batch, and startNextJob() hands over the first entry still queued. The
// worker's finish signal reaches remuxFinished(), which records the result and calls
// startNextJob() again until no queued entry is left. Closing, rejecting and the stop button pass
// through stopRemux(), which asks first if a job is running. In automatic mode the table is
// hidden, and startAutoRemux() sends its job past the queue.
constexpr int source_column = 1;
constexpr int target_column = 2;
// The automatic dialog stays this long after its job, so its result can be seen.
constexpr int auto_close_delay_ms = 3000;

// Every file below a dropped folder that looks like a recording, in the iterator's order.
QStringList recordings_below(const QString &folder)
{
	QStringList found;
	QDirIterator it(folder, {"*.flv", "*.mp4", "*.mov", "*.mkv", "*.ts", "*.m3u8"}, QDir::Files,
			QDirIterator::Subdirectories);
	while (it.hasNext())
		found << it.next();
	return found;
}

} // namespace

VUKRemux::VUKRemux(const char *recPath, QWidget *parent, bool autoRemux)
    : QDialog(parent), ui(std::make_unique<Ui::VUKRemux>()), startFolder(QString::fromUtf8(recPath ? recPath : "")),
      autoMode(autoRemux), queueModel(new RemuxQueueModel(this)), worker(new RemuxWorker())
{
	setAcceptDrops(true);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	setWindowTitle(LocaleString("RemuxRecordings"));
	ui->label->setText(LocaleString("Remux.HelpText"));

	ui->progressBar->setVisible(false);
	// Both buttons stay off until rowCountChanged() sees the first entry.
	RemuxButton()->setEnabled(false);
	ClearAllButton()->setEnabled(false);
	if (autoMode) {
		resize(280, 40);
		ui->tableView->hide();
		ui->buttonBox->hide();
		ui->label->hide();
	}
	ui->progressBar->setMinimum(0);
	ui->progressBar->setMaximum(1000);
	ui->progressBar->setValue(0);

	ui->tableView->setModel(queueModel);
	sourceDelegate = std::make_unique<RemuxEntryPathItemDelegate>(false, startFolder);
	targetDelegate = std::make_unique<RemuxEntryPathItemDelegate>(true, startFolder);
	ui->tableView->setItemDelegateForColumn(source_column, sourceDelegate.get());
	ui->tableView->setItemDelegateForColumn(target_column, targetDelegate.get());
	QHeaderView *header = ui->tableView->horizontalHeader();
	header->setSectionResizeMode(QHeaderView::Stretch);
	header->setSectionResizeMode(0, QHeaderView::Fixed);
	ui->tableView->setEditTriggers(QAbstractItemView::CurrentChanged);
	ui->tableView->setTextElideMode(Qt::ElideMiddle);
	ui->tableView->setWordWrap(false);

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	// As a child of the dialog, the filter is deleted with it.
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	RemuxButton()->setText(LocaleString("Remux.Remux"));
	ClearFinishedButton()->setText(LocaleString("Remux.ClearFinished"));
	ClearAllButton()->setText(LocaleString("Remux.ClearAll"));
	ClearFinishedButton()->setEnabled(false);

	connect(RemuxButton(), &QPushButton::clicked, this, &VUKRemux::beginRemux);
	connect(ClearFinishedButton(), &QPushButton::clicked, this, &VUKRemux::clearFinished);
	connect(ClearAllButton(), &QPushButton::clicked, this, &VUKRemux::clearAll);
	connect(ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &VUKRemux::close);

	// With the worker in another thread, the signals to and from it are queued: jobs run over
	// there, while progress and results are handled in the dialog's thread. Qt cannot move an
	// object that has a parent, so the worker is created without one.
	worker->moveToThread(&workerThread);
	workerThread.start(QThread::InheritPriority);
	connect(worker, &RemuxWorker::updateProgress, this, &VUKRemux::updateProgress);
	// The worker has no parent to delete it, so the end of its thread does.
	connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
	connect(worker, &RemuxWorker::remuxFinished, this, &VUKRemux::remuxFinished);
	connect(this, &VUKRemux::remux, worker, &RemuxWorker::remux);
	connect(queueModel, &RemuxQueueModel::rowsInserted, this, &VUKRemux::rowCountChanged);
	connect(queueModel, &RemuxQueueModel::rowsRemoved, this, &VUKRemux::rowCountChanged);

	// With the edit trigger above, the first row's source editor opens once the dialog runs.
	QMetaObject::invokeMethod(ui->tableView, "setCurrentIndex", Qt::QueuedConnection,
				  Q_ARG(QModelIndex, queueModel->index(0, source_column)));
}

VUKRemux::~VUKRemux()
{
	// The answer is not used here, because destruction can no longer be called off.
	stopRemux();
	// A job the user chose not to stop runs to its end first.
	workerThread.quit();
	// A QThread must not be destroyed while it still runs.
	workerThread.wait();
	// The view goes after the delegates otherwise; it must not reach them meanwhile.
	ui->tableView->setItemDelegateForColumn(source_column, nullptr);
	ui->tableView->setItemDelegateForColumn(target_column, nullptr);
}

QPushButton *VUKRemux::RemuxButton() const
{
	return ui->buttonBox->button(QDialogButtonBox::Ok);
}

QPushButton *VUKRemux::ClearFinishedButton() const
{
	return ui->buttonBox->button(QDialogButtonBox::Reset);
}

QPushButton *VUKRemux::ClearAllButton() const
{
	return ui->buttonBox->button(QDialogButtonBox::RestoreDefaults);
}

void VUKRemux::rowCountChanged(const QModelIndex &, int, int)
{
	// The last row takes new entries, as dropEvent() shows by writing to rowCount() - 1. One row
	// alone is therefore an empty queue, and two rows hold one entry.
	const bool hasEntries = queueModel->rowCount() >= 2;
	RemuxButton()->setEnabled(hasEntries);
	ClearAllButton()->setEnabled(hasEntries);
	ClearFinishedButton()->setEnabled(hasEntries && queueModel->hasEntryInState(Remuxed));
}

void VUKRemux::updateProgress(float percent)
{
	// The bar counts tenths of a percent, from 0 to 1000: 45.67 percent becomes 456.
	ui->progressBar->setValue(static_cast<int>(percent * 10));
}

void VUKRemux::beginRemux()
{
	// The same button starts a batch and, while a job runs, stops it.
	if (worker->busy) {
		stopRemux();
		return;
	}
	const QList<QFileInfo> existing = queueModel->existingTargets();
	if (!existing.isEmpty()) {
		QString text = LocaleString("Remux.FileExists") + "\n\n";
		for (const QFileInfo &target : existing)
			text += target.canonicalFilePath() + "\n";
		// Any answer but Yes returns before the queue or the buttons have been touched.
		if (VUKMessageBox::question(this, LocaleString("Remux.FileExistsTitle"), text) != QMessageBox::Yes)
			return;
	}
	queueModel->startProcessing();
	ui->progressBar->setVisible(true);
	RemuxButton()->setText(LocaleString("Remux.Stop"));
	// Drops stay off until startNextJob() finds nothing queued and turns them on again.
	setAcceptDrops(false);
	startNextJob();
}

void VUKRemux::startNextJob()
{
	worker->lastPercent = 0.0f;
	const int row = queueModel->firstRowInState(Queued);
	if (row != -1) {
		// Marked before the job is sent, because remuxFinished() finds the row it belongs to by
		// this state.
		queueModel->setEntryState(row, Remuxing);
		emit remux(queueModel->entry(row).sourcePath, queueModel->entry(row).targetPath);
		return;
	}

	queueModel->setAutoMode(autoMode);
	queueModel->stopProcessing();
	if (!autoMode)
		VUKMessageBox::information(this, LocaleString("Remux.FinishedTitle"),
					   LocaleString(queueModel->hasEntryInState(RemuxFailed) ? "Remux.FinishedError"
												 : "Remux.Finished"));
	// In automatic mode the bar stays visible until the delayed close.
	ui->progressBar->setVisible(autoMode);
	RemuxButton()->setText(LocaleString("Remux.Remux"));
	ClearAllButton()->setEnabled(true);
	ClearFinishedButton()->setEnabled(queueModel->hasEntryInState(Remuxed));
	setAcceptDrops(true);
}

void VUKRemux::remuxFinished(bool success)
{
	RemuxButton()->setEnabled(true);
	const int row = queueModel->firstRowInState(Remuxing);
	// An automatic job has no row in the queue, so the search gives -1 and there is no state to
	// set.
	if (row != -1)
		queueModel->setEntryState(row, success ? Remuxed : RemuxFailed);

	if (autoMode && !autoTargetFile.isEmpty()) {
		QTimer::singleShot(auto_close_delay_ms, this, &VUKRemux::close);
		// The cast gives null without a parent or with one that is no DialogHost, and the message
		// is then left out.
		if (auto *main = dynamic_cast<DialogHost *>(parentWidget()))
			main->ShowStatusBarMessage(LocaleString("Basic.StatusBar.AutoRemuxedTo").arg(autoTargetFile));
	}
	startNextJob();
}

bool VUKRemux::stopRemux()
{
	if (!worker || !worker->busy)
		return true;
	// Holding the lock pauses the job at its next progress report while the question is open.
	QMutexLocker lock(&worker->progressMutex);
	const QMessageBox::StandardButton answer = ShowStandardBox(
		nullptr, QMessageBox::Critical, LocaleString("Remux.ExitUnfinishedTitle"),
		LocaleString("Remux.ExitUnfinished"), {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No);
	// Declining leaves busy set, and the job goes on as soon as the lock is released on return.
	if (answer != QMessageBox::Yes)
		return false;
	// Cleared while the mutex is still held, so the change is in place before the paused job can
	// go on.
	worker->busy = false;
	return true;
}

void VUKRemux::clearFinished()
{
	queueModel->removeRemuxed();
}

void VUKRemux::clearAll()
{
	queueModel->removeAll();
}

void VUKRemux::dragEnterEvent(QDragEnterEvent *event)
{
	// The queue takes no drops during a job, and a drag without URLs is not accepted.
	if (event->mimeData()->hasUrls() && !worker->busy)
		event->accept();
}

void VUKRemux::dropEvent(QDropEvent *event)
{
	QStringList paths;
	for (const QUrl &url : event->mimeData()->urls()) {
		const QString path = url.toLocalFile();
		const QFileInfo info(path);
		// Only folders are searched by file extension; a file dropped by itself is taken whatever
		// its extension.
		if (info.isDir())
			paths << recordings_below(path);
		else
			paths << info.canonicalFilePath();
	}
	// Reached, for example, when the only thing dropped is a folder without recordings.
	if (paths.isEmpty()) {
		ShowStandardBox(nullptr, QMessageBox::Information, LocaleString("Remux.NoFilesAddedTitle"),
				LocaleString("Remux.NoFilesAdded"), {QMessageBox::Ok});
		return;
	}
	if (!autoMode)
		queueModel->setData(queueModel->index(queueModel->rowCount() - 1, source_column), paths,
				    remux_path_list_role);
}

void VUKRemux::closeEvent(QCloseEvent *event)
{
	// QDialog's own handler calls reject() on a visible dialog, so stopRemux() runs a second time.
	// After a Yes it returns at once there, as busy is already false, and the question is not
	// repeated.
	if (stopRemux())
		QDialog::closeEvent(event);
	else
		event->ignore();
}

void VUKRemux::reject()
{
	// Escape comes straight here without a close event, so the running job has to be checked here
	// too.
	if (stopRemux())
		QDialog::reject();
}

void VUKRemux::startAutoRemux(const QString &source, const QString &target)
{
	if (source.isEmpty() || target.isEmpty() || !autoMode)
		return;
	ui->progressBar->setVisible(true);
	// The signal is queued to the worker's thread and the result comes back through this thread's
	// event loop. remuxFinished() therefore cannot run before autoTargetFile is set on the next
	// line.
	emit remux(source, target);
	autoTargetFile = target;
}
