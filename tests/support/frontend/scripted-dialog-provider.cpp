// Recording and answering boxes, name prompts, folder and file choosers and modal windows without a
// modal loop.
#include "support/frontend/scripted-dialog-provider.hpp"

// Plays the user's part for code that opens dialogs. Each call first stores its request, then
// takes the front of the queue for that kind of dialog, so a test fills the queues beforehand and
// reads the records afterwards. Message boxes and windows also call a hook between the two steps.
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
	// Null means the box has no check box, so no scripted state is used up. The state shown is
	// saved before the answer overwrites it; without a scripted state the caller's value stays as
	// it was.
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
	// The hook gets the local copy, which stays valid if the hook shows another box and boxes
	// grows. As answers is read afterwards, the hook can still queue the answer to this box.
	if (whileBoxShows)
		whileBoxShows(box);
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
	// Only the returned number comes from the script; the dialog's own result is not set here.
	if (dialogResults.empty())
		return QDialog::Rejected;
	const int result = dialogResults.front();
	dialogResults.pop_front();
	return result;
}

namespace {

// Records the request and answers the next scripted answer, or the cancelled answer when none is left.
template <typename Request, typename Answer, typename Result = Answer>
Result RecordAndAnswer(std::vector<Request> &requests, std::deque<Answer> &answers, const Request &request)
{
	requests.push_back(request);
	if (answers.empty())
		return Result{};
	// Copied out before pop_front destroys the element.
	Result answer = answers.front();
	answers.pop_front();
	return answer;
}

} // namespace

QString ScriptedDialogProvider::ShowFolderChooser(const FolderChooserRequest &request)
{
	return RecordAndAnswer(folderRequests, folderAnswers, request);
}

QString ScriptedDialogProvider::ShowSaveFileChooser(const SaveFileChooserRequest &request)
{
	return RecordAndAnswer(saveFileRequests, saveFileAnswers, request);
}

QStringList ScriptedDialogProvider::ShowOpenFilesChooser(const OpenFilesChooserRequest &request)
{
	return RecordAndAnswer(openFilesRequests, openFilesAnswers, request);
}

QString ScriptedDialogProvider::ShowOpenFileChooser(const OpenFileChooserRequest &request)
{
	return RecordAndAnswer(openFileRequests, openFileAnswers, request);
}

QColor ScriptedDialogProvider::ShowColorChooser(const ColorChooserRequest &request)
{
	return RecordAndAnswer(colorRequests, colorAnswers, request);
}

std::optional<QFont> ScriptedDialogProvider::ShowFontChooser(const FontChooserRequest &request)
{
	// The separate result type lets an empty queue give an empty optional; a default QFont would
	// look like a chosen font.
	return RecordAndAnswer<FontChooserRequest, QFont, std::optional<QFont>>(fontRequests, fontAnswers, request);
}
