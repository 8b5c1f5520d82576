// The small modal prompt for a name (scenes, filters, transitions, profiles, collections, mixer
// renames): a text, a field with a proposed name, an optional check box, OK and Cancel.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
struct NamePromptRequest;

class NameDialog : public QDialog {
	Q_OBJECT

      public:
	explicit NameDialog(QWidget *parent);

	// Answers true on OK with the entered name, without leading and trailing blanks, in name.
	static bool PromptForName(QWidget *parent, const QString &title, const QString &text, std::string &name,
				  const QString &placeHolder = QString());
	// The same with the check box shown; its final state goes to optionChecked on OK.
	static bool PromptForNameWithOption(QWidget *parent, const QString &title, const QString &text,
					    std::string &name, const QString &optionLabel, bool &optionChecked,
					    const QString &placeHolder = QString());

	// Fills the dialog for one prompt, as the two prompts above describe.
	void Prepare(const NamePromptRequest &request);
	QString Text() const;
	bool OptionChecked() const;

      private:
	QLabel *label;
	QLineEdit *userText;
	QCheckBox *checkbox;
};

// Removes trailing, then leading spaces and tabs; other white space stays.
void CleanWhitespace(std::string &text);
