// The small dialog that types or edits one entry of an editable list, with an optional Browse
// button for a file.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class EditableItemDialog : public QDialog {
	Q_OBJECT

      public:
	EditableItemDialog(QWidget *parent, const QString &text, bool browse, const char *filter = nullptr);

	QString GetText() const;

      private:
	void OpenBrowser();

	QLineEdit *edit;
	QString filter;
};
