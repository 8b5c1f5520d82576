// A dialog provider for tests: records every box and name prompt it is asked to show and answers
// from a script, or with the box's default button (a cancelled prompt) when the script has run out.
#pragma once

#include "dialogs/dialog-provider.hpp"

#include <deque>
#include <vector>

struct RecordedBox {
	QMessageBox::Icon icon;
	QString title;
	QString text;
	Qt::TextFormat textFormat;
	std::vector<std::pair<QMessageBox::StandardButton, QString>> buttons;
	QMessageBox::StandardButton defaultButton;
	QString informativeText;
	QString checkBoxText;
	bool checkBoxShownChecked = false;
	std::vector<QMessageBox::ButtonRole> roles; // one per button
	QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

class ScriptedDialogProvider final : public DialogProvider {
      public:
	QMessageBox::StandardButton ShowMessageBox(const MessageBoxRequest &request) override;
	NamePromptAnswer ShowNamePrompt(const NamePromptRequest &request) override;
	QString ShowFolderChooser(const FolderChooserRequest &request) override;

	std::vector<RecordedBox> boxes;
	std::deque<QMessageBox::StandardButton> answers;
	// States the user leaves a box's check box in, one per box that has one.
	std::deque<bool> checkBoxAnswers;

	std::vector<NamePromptRequest> namePrompts;
	std::deque<NamePromptAnswer> nameAnswers;

	std::vector<FolderChooserRequest> folderRequests;
	// Folders chosen, one per request; a request past the end is cancelled.
	std::deque<QString> folderAnswers;
};
