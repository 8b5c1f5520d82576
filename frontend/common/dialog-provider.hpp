// The one seam through which every modal box, name prompt and modal window of the program is
// shown: production shows Qt's own (non-native) dialogs, tests install a provider that records each
// request and answers it.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDialog;

// A box button. Without a role it is the standard button `id` (with `text` when one is given);
// with a role it is a button of that text and role, and `id` only names it in the answer.
struct MessageBoxButton {
	QMessageBox::StandardButton id;
	QString text;
	QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
};

struct MessageBoxRequest {
	QWidget *parent = nullptr;
	QMessageBox::Icon icon = QMessageBox::NoIcon;
	QString title;
	QString text;
	Qt::TextFormat textFormat = Qt::AutoText;
	QList<MessageBoxButton> buttons;
	QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
	// NoButton leaves Escape to the toolkit's choice.
	QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
	QString informativeText;
	// With a text, a check box whose state starts from and is written back to checkBoxChecked.
	QString checkBoxText;
	bool *checkBoxChecked = nullptr;
};

struct NamePromptRequest {
	QWidget *parent = nullptr;
	QString title;
	QString text;
	QString defaultText;
	// The option form shows a check box with this text and state.
	bool withOption = false;
	QString optionText;
	bool optionChecked = false;
};

struct NamePromptAnswer {
	bool accepted = false;
	QString text; // the field's text as entered, untrimmed
	bool optionChecked = false;
};

struct FolderChooserRequest {
	QWidget *parent = nullptr;
	QString caption;
	QString startFolder;
};

struct SaveFileChooserRequest {
	QWidget *parent = nullptr;
	QString caption;
	QString startPath;
	QString filter;
};

struct OpenFilesChooserRequest {
	QWidget *parent = nullptr;
	QString caption;
	QString startFolder;
	QString filter;
};

struct OpenFileChooserRequest {
	QWidget *parent = nullptr;
	QString caption;
	QString startPath;
	QString filter;
};

struct ColorChooserRequest {
	QWidget *parent = nullptr;
	QColor initial;
	QString title;
	bool withAlpha = false;
};

struct FontChooserRequest {
	QWidget *parent = nullptr;
	QFont initial;
	QString title;
};

class DialogProvider {
      public:
	virtual ~DialogProvider() = default;
	// Shows the box modally; answers the button chosen (the escape button when it was closed).
	virtual QMessageBox::StandardButton ShowMessageBox(const MessageBoxRequest &request) = 0;
	virtual NamePromptAnswer ShowNamePrompt(const NamePromptRequest &request) = 0;
	// Runs a window of the program modally; answers its result code.
	virtual int RunDialog(QDialog &dialog) = 0;
	// An existing folder, symbolic links kept as chosen; empty when cancelled.
	virtual QString ShowFolderChooser(const FolderChooserRequest &request) = 0;
	// The platform's save-file chooser; empty when cancelled.
	virtual QString ShowSaveFileChooser(const SaveFileChooserRequest &request) = 0;
	// Existing files, in the order chosen; empty when cancelled.
	virtual QStringList ShowOpenFilesChooser(const OpenFilesChooserRequest &request) = 0;
	// One existing file; empty when cancelled.
	virtual QString ShowOpenFileChooser(const OpenFileChooserRequest &request) = 0;
	// An invalid colour when cancelled.
	virtual QColor ShowColorChooser(const ColorChooserRequest &request) = 0;
	// Nothing when cancelled.
	virtual std::optional<QFont> ShowFontChooser(const FontChooserRequest &request) = 0;
};

DialogProvider &GetDialogProvider();
// A box of standard buttons with their standard words, in the order given.
QMessageBox::StandardButton ShowStandardBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
					    const QString &text, const QList<QMessageBox::StandardButton> &buttons,
					    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// An ending session (a signal, a logout) must not wait on anyone: true rejects the boxes and modal
// windows of the production provider that are open now, as if cancelled, and answers later ones at
// once the same way (a box with its escape button, else no button); false shows them again.
void SetDialogsCancelledForShutdown(bool cancelled);
bool DialogsCancelledForShutdown();
// Replaces the provider; null puts the production provider back. Returns the previous one.
std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider);
