// A dialog provider for tests: records every box, name prompt and modal window it is asked to show
// and answers from a script, or with the box's default button (a cancelled prompt, a rejected
// window) when the script has run out.
#pragma once

#include "common/dialog-provider.hpp"

#include <QDialog>

#include <deque>
#include <functional>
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
	int RunDialog(QDialog &dialog) override;
	QString ShowFolderChooser(const FolderChooserRequest &request) override;
	QString ShowSaveFileChooser(const SaveFileChooserRequest &request) override;
	QStringList ShowOpenFilesChooser(const OpenFilesChooserRequest &request) override;
	QString ShowOpenFileChooser(const OpenFileChooserRequest &request) override;
	QColor ShowColorChooser(const ColorChooserRequest &request) override;
	std::optional<QFont> ShowFontChooser(const FontChooserRequest &request) override;

	std::vector<RecordedBox> boxes;
	std::deque<QMessageBox::StandardButton> answers;
	// Called with each box while it is up, before it is answered.
	std::function<void(const RecordedBox &)> whileBoxShows;
	// States the user leaves a box's check box in, one per box that has one.
	std::deque<bool> checkBoxAnswers;

	std::vector<NamePromptRequest> namePrompts;
	std::deque<NamePromptAnswer> nameAnswers;

	// The class names of the windows run, in order.
	std::vector<QString> dialogsRun;
	std::deque<int> dialogResults;
	// Called with each window while it "runs", to look at it or at its surroundings.
	std::function<void(QDialog &)> whileDialogRuns;
	std::vector<FolderChooserRequest> folderRequests;
	// Folders chosen, one per request; a request past the end is cancelled.
	std::deque<QString> folderAnswers;
	std::vector<SaveFileChooserRequest> saveFileRequests;
	// Files chosen, one per request; a request past the end is cancelled.
	std::deque<QString> saveFileAnswers;
	std::vector<OpenFilesChooserRequest> openFilesRequests;
	// Files chosen, one list per request; a request past the end is cancelled.
	std::deque<QStringList> openFilesAnswers;
	std::vector<OpenFileChooserRequest> openFileRequests;
	// Files chosen, one per request; a request past the end is cancelled.
	std::deque<QString> openFileAnswers;
	std::vector<ColorChooserRequest> colorRequests;
	// Colours chosen, one per request; a request past the end is cancelled.
	std::deque<QColor> colorAnswers;
	std::vector<FontChooserRequest> fontRequests;
	// Fonts chosen, one per request; a request past the end is cancelled.
	std::deque<QFont> fontAnswers;
};
