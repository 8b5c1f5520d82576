// The one seam through which every modal box of the program is shown: production shows Qt's own
// (non-native) dialogs, tests install a provider that records each request and answers it.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <memory>

struct MessageBoxButton {
	QMessageBox::StandardButton id;
	QString text;
};

struct MessageBoxRequest {
	QWidget *parent = nullptr;
	QMessageBox::Icon icon = QMessageBox::NoIcon;
	QString title;
	QString text;
	Qt::TextFormat textFormat = Qt::AutoText;
	QList<MessageBoxButton> buttons;
	QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
	QString informativeText;
	// With a text, a check box whose state starts from and is written back to checkBoxChecked.
	QString checkBoxText;
	bool *checkBoxChecked = nullptr;
};

class DialogProvider {
      public:
	virtual ~DialogProvider() = default;
	// Shows the box modally; answers the button chosen (the escape button when it was closed).
	virtual QMessageBox::StandardButton ShowMessageBox(const MessageBoxRequest &request) = 0;
};

DialogProvider &GetDialogProvider();
// Replaces the provider; null puts the production provider back. Returns the previous one.
std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider);
