// The remux window: turns recordings into another container without re-encoding, one job at a
// time on a worker thread of its own. Interactive, it works through a queue the user fills;
// automatic, it remuxes one finished recording and closes itself.
#pragma once

#include "dialogs/remux-queue-model.hpp"
#include "dialogs/remux-worker.hpp"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <memory>

class QPushButton;
class RemuxEntryPathItemDelegate;

namespace Ui {
class VUKRemux;
}

class VUKRemux : public QDialog {
	Q_OBJECT

      public:
	VUKRemux(const char *recPath, QWidget *parent = nullptr, bool autoRemux = true);
	~VUKRemux() override;

	// The start folder of the path editors.
	const QString &StartFolder() const { return startFolder; }
	bool AutoMode() const { return autoMode; }
	RemuxQueueModel *QueueModel() const { return queueModel; }

	void startAutoRemux(const QString &source, const QString &target);

      signals:
	void remux(const QString &source, const QString &target);

      private slots:
	void rowCountChanged(const QModelIndex &parent, int first, int last);

      public slots:
	void updateProgress(float percent);
	void remuxFinished(bool success);
	void beginRemux();
	bool stopRemux();
	void clearFinished();
	void clearAll();

      protected:
	void dragEnterEvent(QDragEnterEvent *event) override;
	void dropEvent(QDropEvent *event) override;
	void closeEvent(QCloseEvent *event) override;
	void reject() override;

      private:
	void startNextJob();
	QPushButton *RemuxButton() const;
	QPushButton *ClearFinishedButton() const;
	QPushButton *ClearAllButton() const;

	std::unique_ptr<Ui::VUKRemux> ui;
	QString startFolder;
	bool autoMode;
	QPointer<RemuxQueueModel> queueModel;
	std::unique_ptr<RemuxEntryPathItemDelegate> sourceDelegate;
	std::unique_ptr<RemuxEntryPathItemDelegate> targetDelegate;
	QThread workerThread;
	QPointer<RemuxWorker> worker;
	QString autoTargetFile;
};
