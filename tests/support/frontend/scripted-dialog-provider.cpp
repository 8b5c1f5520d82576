// Recording and answering boxes, name prompts, folder and file choosers and modal windows without a
// modal loop.
#include "support/frontend/scripted-dialog-provider.hpp"

QMessageBox::StandardButton ScriptedDialogProvider::ShowMessageBox(const MessageBoxRequest &request)
{
	RecordedBox box{request.icon,
			request.title,
			request.text,
			request.textFormat,
			{},
			request.defaultButton,
			request.informativeText,
			request.checkBoxText,
			false,
			{},
			QMessageBox::NoButton};
	if (request.checkBoxChecked) {
		box.checkBoxShownChecked = *request.checkBoxChecked;
		if (!checkBoxAnswers.empty()) {
			*request.checkBoxChecked = checkBoxAnswers.front();
			checkBoxAnswers.pop_front();
		}
	}
	for (const MessageBoxButton &button : request.buttons) {
		box.buttons.emplace_back(button.id, button.text);
		box.roles.push_back(button.role);
	}
	box.escapeButton = request.escapeButton;
	boxes.push_back(box);
	if (answers.empty())
		return request.defaultButton;
	const QMessageBox::StandardButton answer = answers.front();
	answers.pop_front();
	return answer;
}

NamePromptAnswer ScriptedDialogProvider::ShowNamePrompt(const NamePromptRequest &request)
{
	namePrompts.push_back(request);
	if (nameAnswers.empty())
		return {};
	const NamePromptAnswer answer = nameAnswers.front();
	nameAnswers.pop_front();
	return answer;
}

int ScriptedDialogProvider::RunDialog(QDialog &dialog)
{
	dialogsRun.push_back(QString::fromLatin1(dialog.metaObject()->className()));
	if (whileDialogRuns)
		whileDialogRuns(dialog);
	if (dialogResults.empty())
		return QDialog::Rejected;
	const int result = dialogResults.front();
	dialogResults.pop_front();
	return result;
}

QString ScriptedDialogProvider::ShowFolderChooser(const FolderChooserRequest &request)
{
	folderRequests.push_back(request);
	if (folderAnswers.empty())
		return {};
	const QString answer = folderAnswers.front();
	folderAnswers.pop_front();
	return answer;
}

QString ScriptedDialogProvider::ShowSaveFileChooser(const SaveFileChooserRequest &request)
{
	saveFileRequests.push_back(request);
	if (saveFileAnswers.empty())
		return {};
	const QString answer = saveFileAnswers.front();
	saveFileAnswers.pop_front();
	return answer;
}

QStringList ScriptedDialogProvider::ShowOpenFilesChooser(const OpenFilesChooserRequest &request)
{
	openFilesRequests.push_back(request);
	if (openFilesAnswers.empty())
		return {};
	const QStringList answer = openFilesAnswers.front();
	openFilesAnswers.pop_front();
	return answer;
}
