// The box that tells the user why multitrack video did not start.
#include "main-window/multitrack/multitrack-video-error.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"

// Builds the errors raised by a failed preparation and turns each into a dialog and a yes-or-no
// answer. The factories pair a kind with its message, which stays empty for a cancel. ShowDialog
// branches on that kind, and only a Yes to a warning's question gives true, so closing that box
// counts as a refusal.
MultitrackVideoError MultitrackVideoError::critical(QString message)
{
	return {Critical, std::move(message)};
}

MultitrackVideoError MultitrackVideoError::warning(QString message)
{
	return {Warning, std::move(message)};
}

MultitrackVideoError MultitrackVideoError::cancel()
{
	return {Cancel, QString()};
}

bool MultitrackVideoError::ShowDialog(QWidget *parent, const QString &multitrackVideoName) const
{
	if (kind == Cancel)
		return false;

	MessageBoxRequest request;
	request.parent = parent;
	request.title = LocaleString("Output.StartStreamFailed");
	// The text is read as HTML, where a bare newline shows as a space.
	request.textFormat = Qt::RichText;
	if (kind == Critical) {
		request.icon = QMessageBox::Critical;
		request.text = message;
		request.buttons = {{QMessageBox::Ok, QString()}};
		GetDialogProvider().ShowMessageBox(request);
		return false;
	}
	request.icon = QMessageBox::Warning;
	request.text =
		message + LocaleString("FailedToStartStream.WarningRetryNonMultitrackVideo").arg(multitrackVideoName);
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	return GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes;
}
