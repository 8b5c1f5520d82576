// Recording and answering boxes without a modal loop.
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
			false};
	if (request.checkBoxChecked) {
		box.checkBoxShownChecked = *request.checkBoxChecked;
		if (!checkBoxAnswers.empty()) {
			*request.checkBoxChecked = checkBoxAnswers.front();
			checkBoxAnswers.pop_front();
		}
	}
	for (const MessageBoxButton &button : request.buttons)
		box.buttons.emplace_back(button.id, button.text);
	boxes.push_back(box);
	if (answers.empty())
		return request.defaultButton;
	const QMessageBox::StandardButton answer = answers.front();
	answers.pop_front();
	return answer;
}
