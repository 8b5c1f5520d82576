// Boxes with translated buttons, through the dialog seam.
#include "common/vuk-message-box.hpp"

#include "common/dialog-provider.hpp"

namespace {

// Turns the arguments of the static box functions into a request for the dialog provider. The
// question function picks its buttons from a table of ids and words and returns the answer; the
// three notices share one helper with a single OK button and return nothing.
struct ButtonWord {
	QMessageBox::StandardButton id;
	const char *word;
};

// The order in which the buttons are added.
constexpr ButtonWord button_words[] = {
	{QMessageBox::Ok, "OK"},         {QMessageBox::Open, "Open"},   {QMessageBox::Save, "Save"},
	{QMessageBox::Cancel, "Cancel"}, {QMessageBox::Close, "Close"}, {QMessageBox::Discard, "Discard"},
	{QMessageBox::Apply, "Apply"},   {QMessageBox::Reset, "Reset"}, {QMessageBox::Yes, "Yes"},
	{QMessageBox::No, "No"},         {QMessageBox::Abort, "Abort"}, {QMessageBox::Retry, "Retry"},
	{QMessageBox::Ignore, "Ignore"},
};

// Fills in what questions and notices have in common and leaves the buttons to the caller.
MessageBoxRequest make_request(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
	MessageBoxRequest request;
	request.parent = parent;
	request.icon = icon;
	request.title = title;
	request.text = text;
	return request;
}

void show_notice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
	MessageBoxRequest request = make_request(parent, icon, title, text);
	// The class name is needed because this function is outside the class, and it selects the
	// translation context.
	request.buttons = {{QMessageBox::Ok, VUKMessageBox::tr("OK"), QMessageBox::AcceptRole}};
	GetDialogProvider().ShowMessageBox(request);
}

} // namespace

QMessageBox::StandardButton VUKMessageBox::question(QWidget *parent, const QString &title, const QString &text,
						    QMessageBox::StandardButtons buttons,
						    QMessageBox::StandardButton defaultButton)
{
	MessageBoxRequest request = make_request(parent, QMessageBox::Question, title, text);
	// The table sets the order, not the caller: Yes, No and Cancel are added as Cancel, Yes, No. A
	// flag without a table entry adds no button.
	for (const ButtonWord &button : button_words)
		if (buttons.testFlag(button.id))
			request.buttons.append({button.id, tr(button.word)});
	// The default is passed on only if its button was added; NoButton matches none, which leaves
	// the request's own default unchanged.
	for (const MessageBoxButton &button : request.buttons)
		if (button.id == defaultButton)
			request.defaultButton = defaultButton;
	return GetDialogProvider().ShowMessageBox(request);
}

void VUKMessageBox::information(QWidget *parent, const QString &title, const QString &text)
{
	show_notice(parent, QMessageBox::Information, title, text);
}

void VUKMessageBox::warning(QWidget *parent, const QString &title, const QString &text)
{
	show_notice(parent, QMessageBox::Warning, title, text);
}

void VUKMessageBox::critical(QWidget *parent, const QString &title, const QString &text)
{
	show_notice(parent, QMessageBox::Critical, title, text);
}
