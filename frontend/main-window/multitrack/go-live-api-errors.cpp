// The answer's status: success passes, warnings ask or fall back, errors stop the start.
#include "main-window/multitrack/go-live-api-errors.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "main-window/multitrack/multitrack-video-error.hpp"
#include "main-window/multitrack/parent-thread-call.hpp"

namespace {

// Turns the status of the service's answer into either a plain return or a thrown
// MultitrackVideoError. HandleGoLiveApiErrors picks the case; where the user has a say it calls
// ConfirmGoLiveWarning, which asks on the parent's thread and throws the cancel kind unless the
// answer is Yes. The message is the service's own HTML, or a localized text when it sent none.
QString StatusHtml(const GoLiveStatus &status)
{
	return status.html_en_us ? QString::fromStdString(*status.html_en_us)
				 : LocaleString("FailedToStartStream.StatusMissingHTML");
}

// The "result" as the service wrote it: a string keeps its quotes, an absent member reads null.
QString RawResult(const nlohmann::json &rawJson)
{
	const auto status = rawJson.find("status");
	if (status == rawJson.end() || !status->is_object())
		return "null";
	const auto result = status->find("result");
	return QString::fromStdString(result == status->end() ? std::string("null") : result->dump());
}

} // namespace

void ConfirmGoLiveWarning(QWidget *parent, const QString &message)
{
	// Starts as No, so a question that is never answered counts as declined. The lambda writes it
	// by reference, so the call must have finished before the test below.
	QMessageBox::StandardButton answer = QMessageBox::No;
	auto ask = [&] {
		MessageBoxRequest request;
		request.parent = parent;
		request.icon = QMessageBox::Warning;
		request.title = LocaleString("ConfigDownload.WarningMessageTitle");
		request.textFormat = Qt::RichText;
		request.text = message + LocaleString("FailedToStartStream.WarningRetry");
		request.buttons = {{QMessageBox::Yes, QString()}, {QMessageBox::No, QString()}};
		request.escapeButton = QMessageBox::No;
		answer = GetDialogProvider().ShowMessageBox(request);
	};
	RunOnParentThread(parent, ask);

	if (answer != QMessageBox::Yes)
		throw MultitrackVideoError::cancel();
}

void HandleGoLiveApiErrors(QWidget *parent, const nlohmann::json &rawJson, const GoLiveConfig &config)
{
	// An answer without a status is accepted as it is.
	if (!config.status)
		return;
	const GoLiveStatus &status = *config.status;
	switch (status.result) {
	case GoLiveStatusResult::Success:
		return;
	case GoLiveStatusResult::Unrecognised:
		ConfirmGoLiveWarning(parent,
				     LocaleString("FailedToStartStream.WarningUnknownStatus").arg(RawResult(rawJson)));
		return;
	case GoLiveStatusResult::Warning:
		// Without encoder configurations there is nothing to go on with, so the user is not asked
		// and the warning is raised directly.
		if (config.encoder_configurations.empty())
			throw MultitrackVideoError::warning(StatusHtml(status));
		ConfirmGoLiveWarning(parent, StatusHtml(status));
		return;
	case GoLiveStatusResult::Error:
		throw MultitrackVideoError::critical(StatusHtml(status));
	}
}
