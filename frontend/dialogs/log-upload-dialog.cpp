// The log upload window's pages: confirm, success with the link, failure with a retry; the
// progress text and wait cursor appear only for an upload that takes longer than a second.
#include "dialogs/log-upload-dialog.hpp"

#include "app/crash-handler.hpp"
#include "app/log-files.hpp"
#include "app/shortcut-filter.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-event-filter.hpp"
#include "common/dialog-host.hpp"

#include "ui_LogUploadDialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Takes one log from the confirm page to a result page. The constructor wires the buttons and the
// application's two result signals, then startLogUpload enters the waiting state and hands the log
// to the parent window or the crash handler. No result is returned there: it arrives as a signal,
// whose handler calls EndWaiting before it shows the success or failure page. The enum values are
// used as page indexes of the stacked widget, so their order must match the form's.
enum LogUploadPage { ConfirmPage, SucceededPage, FailedPage };

// An upload that ends sooner shows no progress at all.
constexpr int progress_delay_ms = 1000;

// No crash log is known at all.
constexpr int no_crash_log = 1;
// A newer crash log than the remembered one was found.
constexpr int newer_crash_log = 3;

} // namespace

// The link is itself an address, so a bare "&" in it would end the log_url value early. Encoded,
// "a/b?c" becomes "log_url=a%2Fb%3Fc".
QUrl LogAnalyzerURL(const QString &logUrl)
{
	QUrl url(QStringLiteral(VUK_WEBSITE_URL "/tools/analyzer"));
	url.setQuery("log_url=" + QString::fromLatin1(QUrl::toPercentEncoding(logUrl)), QUrl::StrictMode);
	return url;
}

namespace VUK {

LogUploadDialog::LogUploadDialog(QWidget *parent, LogFileType type)
    : QDialog(parent), ui(std::make_unique<Ui::LogUploadDialog>()), progressTimer(std::make_unique<QTimer>(this)),
      uploadType(type)
{
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	setWindowTitle(LocaleString("LogUploadDialog.Title"));
	ui->stackedWidget->setCurrentIndex(ConfirmPage);
	ui->privacyNotice->setText(LocaleString("LogUploadDialog.Labels.PrivacyNotice"));

	if (uploadType == LogFileType::LastCrashLog) {
		ui->analyzeURL->hide();
		ui->description->setText(LocaleString("LogUploadDialog.Labels.Description.CrashLog"));
	}

	connect(ui->confirmUploadButton, &QPushButton::clicked, this, &LogUploadDialog::startLogUpload);
	connect(ui->retryButton, &QPushButton::clicked, this, &LogUploadDialog::startLogUpload);
	connect(ui->copyURL, &QPushButton::clicked, this, &LogUploadDialog::copyToClipBoard);
	connect(ui->analyzeURL, &QPushButton::clicked, this, &LogUploadDialog::openAnalyzeURL);
	connect(ui->closeButton, &QPushButton::clicked, this, &LogUploadDialog::reject);
	connect(ui->retryCloseButton, &QPushButton::clicked, this, &LogUploadDialog::reject);
	connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &LogUploadDialog::accept);
	connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &LogUploadDialog::reject);
	// These connections must stand before the crash log check below, because that check can start
	// an upload from within the constructor and its result would otherwise find no handler.
	connect(App(), &VUKApp::logUploadFinished, this, &LogUploadDialog::handleUploadSuccess);
	connect(App(), &VUKApp::logUploadFailed, this, &LogUploadDialog::handleUploadFailure);

	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);

	if (uploadType == LogFileType::LastCrashLog) {
		CrashHandler *crashes = App()->GetCrashHandler();
		// A newer crash log waits on the confirm page even if an address is stored, since that
		// address belongs to an earlier log.
		const int known = crashes ? crashes->updateLastCrashLog() : no_crash_log;
		// A crash log already uploaded comes straight back with its stored address.
		if (known == no_crash_log ||
		    (known != newer_crash_log && crashes && !crashes->GetLastCrashLogURL().empty()))
			startLogUpload();
	}
}

// Defined here because unique_ptr needs the complete Ui and QTimer types to delete them. The timer
// also has the dialog as its parent; deleting it now takes it off the parent's child list, and its
// timeout, which uses ui, can no longer run.
LogUploadDialog::~LogUploadDialog()
{
	progressTimer.reset();
}

void LogUploadDialog::startLogUpload()
{
	if (uploadType == LogFileType::NoLog)
		return;
	ui->confirmUploadButton->setEnabled(false);
	// A retry comes through here again; without dropping the previous connection, each attempt
	// would add one more timeout handler.
	progressTimer->disconnect();
	connect(progressTimer.get(), &QTimer::timeout, this, [this] {
		ui->uploadProgress->setText(LocaleString("LogUploadDialog.Labels.Progress"));
		setCursor(Qt::WaitCursor);
	});
	progressTimer->setSingleShot(true);
	progressTimer->start(progress_delay_ms);

	// The main window that runs this dialog reads and sends the program's logs.
	auto *main = dynamic_cast<DialogHost *>(parentWidget());
	switch (uploadType) {
	case LogFileType::CurrentLog:
		if (main)
			main->UploadLog(currentLogFile.c_str(), uploadType);
		break;
	case LogFileType::LastLog:
		if (main)
			main->UploadLog(lastLogFile.c_str(), uploadType);
		break;
	case LogFileType::LastCrashLog:
		if (CrashHandler *crashes = App()->GetCrashHandler())
			crashes->uploadLastCrashLog();
		break;
	case LogFileType::NoLog:
		break;
	}
}

// Both result handlers call this first. Stopping the timer matters for a quick upload: a timeout
// after the result would bring back the progress text and the wait cursor with nothing left to
// remove them.
void LogUploadDialog::EndWaiting()
{
	progressTimer->stop();
	unsetCursor();
	ui->confirmUploadButton->setEnabled(true);
	ui->uploadProgress->setText(QString());
}

void LogUploadDialog::handleUploadSuccess(LogFileType, const QString &fileURL)
{
	EndWaiting();
	ui->urlEdit->setText(fileURL);
	ui->stackedWidget->setCurrentIndex(SucceededPage);
}

void LogUploadDialog::handleUploadFailure(LogFileType, const QString &errorMessage)
{
	EndWaiting();
	ui->uploadErrorMessage->setText(LocaleString("LogUploadDialog.Errors.Template").arg(errorMessage));
	ui->stackedWidget->setCurrentIndex(FailedPage);
}

void LogUploadDialog::copyToClipBoard()
{
	QGuiApplication::clipboard()->setText(ui->urlEdit->text(), QClipboard::Clipboard);
}

void LogUploadDialog::openAnalyzeURL()
{
	QDesktopServices::openUrl(LogAnalyzerURL(ui->urlEdit->text()));
}

} // namespace VUK
