// Boxes with translated buttons, through the dialog seam.
#include "dialogs/vuk-message-box.hpp"

#include "dialogs/dialog-provider.hpp"
#include "dialogs/locale-string.hpp"

namespace {

// Builds each box as a MessageBoxRequest and passes it to the dialog provider, which returns the
// button chosen. The three public functions differ only in icon and buttons and go through show(),
// which turns the requested button flags into translated buttons by way of one table. question()
// hands the answer back; the other two offer just OK and drop it.
struct ButtonText {
	QMessageBox::StandardButton id;
	const char *key;
};

constexpr ButtonText button_texts[] = {
	{QMessageBox::Ok, "OK"},           {QMessageBox::Yes, "Yes"},     {QMessageBox::No, "No"},
	{QMessageBox::Cancel, "Cancel"},   {QMessageBox::Close, "Close"}, {QMessageBox::Save, "Save"},
	{QMessageBox::Discard, "Discard"}, {QMessageBox::Apply, "Apply"}, {QMessageBox::Reset, "Reset"},
};

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
				 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = icon;
	request.title = title;
	request.text = text;
	// Buttons are appended in table order, whatever the order of the flags: No | Yes gives Yes,
	// then No. A flag without a table entry adds no button.
	for (const ButtonText &button : button_texts)
		if (buttons.testFlag(button.id))
			request.buttons.append({button.id, LocaleString(button.key)});
	request.defaultButton = defaultButton;
	return GetDialogProvider().ShowMessageBox(request);
}

} // namespace

namespace VUKMessageBox {

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
				     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
	return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

void information(QWidget *parent, const QString &title, const QString &text)
{
	show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
	show(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace VUKMessageBox
