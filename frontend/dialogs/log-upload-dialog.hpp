// The log upload window: sends one log (this run's, the previous run's or the newest crash log) to
// the log service through the main window or the crash handler, and shows the link it returns.
#pragma once

#include "app/vuk-app.hpp"

#include <QDialog>
#include <QUrl>

#include <memory>

class QTimer;

namespace Ui {
class LogUploadDialog;
}

namespace VUK {

class LogUploadDialog : public QDialog {
	Q_OBJECT

      public:
	LogUploadDialog(QWidget *parent, LogFileType uploadType);
	~LogUploadDialog() override;

	LogFileType UploadType() const { return uploadType; }

      public slots:
	void startLogUpload();
	void handleUploadSuccess(VUK::LogFileType uploadType, const QString &fileURL);
	void handleUploadFailure(VUK::LogFileType uploadType, const QString &errorMessage);
	void copyToClipBoard();
	void openAnalyzeURL();

      private:
	// Ends the waiting state of a finished upload.
	void EndWaiting();

	std::unique_ptr<Ui::LogUploadDialog> ui;
	std::unique_ptr<QTimer> progressTimer;
	LogFileType uploadType;
};

} // namespace VUK

// The log analyzer page with the log's address, every reserved character encoded, as "log_url".
QUrl LogAnalyzerURL(const QString &logUrl);
