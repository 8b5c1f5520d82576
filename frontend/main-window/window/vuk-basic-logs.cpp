// Uploading a log file of this or the previous run to the log service, and announcing the result.
#include "main-window/vuk-basic.hpp"

#include "app/crash-handler.hpp"
#include "app/remote-text.hpp"
#include "app/time-texts.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"
#include "main-window/window/log-file-read.hpp"
#include "ui_VUKBasic.h"

#include <memory>
#include <string>

// Checks the file and the address, then leaves the transfer to a thread whose result comes back
// through logUploadFinished. Both the early failures and the final result are announced by signals
// of App().
void VUKBasic::UploadLog(const char *file, VUK::LogFileType type)
{
	// The text is freed with bfree on each way out, including the early returns.
	std::unique_ptr<char, decltype(&bfree)> text(ReadLogFile(file), &bfree);
	if (!text || !*text) {
		emit App()->logUploadFailed(type, LocaleString("LogUploadDialog.Errors.NoLogFile"));
		return;
	}
	// Without a service address the upload is switched off: nothing is sent anywhere.
	const std::string url = LogUploadURL();
	if (url.empty()) {
		emit App()->logUploadFailed(type, LocaleString("LogUploadDialog.Errors.NoService"));
		return;
	}

	ui->menuLogFiles->setEnabled(false);
	std::string body =
		std::string("VUK ") + vuk_get_version_string() + " log file uploaded at " + CurrentDateTimeString() +
		(type == VUK::LogFileType::CurrentLog ? " (Active Log)" : " (Complete Log)") + "\n\n" + text.get();

	// Replacing the pointer destroys the previous thread object, and Qt does not allow that while
	// the thread runs. The wait blocks the caller until it has ended.
	if (logUploadThread)
		logUploadThread->wait();
	logUploadThread = std::make_unique<RemoteTextThread>(url, "text/plain", std::move(body));
	// With the window as context, a result emitted on the worker thread is handled on the window's
	// thread.
	connect(logUploadThread.get(), &RemoteTextThread::Result, this,
		[this, type](const QString &response, const QString &error) {
			logUploadFinished(response, error, type);
		});
	logUploadThread->start();
}

// An empty reply counts as failure. A reply that is not JSON is still announced as finished, with
// an empty address.
void VUKBasic::logUploadFinished(const QString &text, const QString &error, VUK::LogFileType uploadType)
{
	if (text.isEmpty()) {
		emit App()->logUploadFailed(uploadType, error);
		return;
	}
	VUKDataAutoRelease reply = vuk_data_create_from_json(text.toUtf8().constData());
	const char *url = reply ? vuk_data_get_string(reply, "url") : "";
	emit App()->logUploadFinished(uploadType, QString::fromUtf8(url ? url : ""));
}
