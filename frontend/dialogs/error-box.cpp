// The error box, through the dialog seam.
#include "dialogs/error-box.hpp"

#include "dialogs/dialog-provider.hpp"

#include <cstdarg>
#include <cstdio>

// Formats the message into a fixed buffer, cutting it after 8191 bytes, and shows it as UTF-8 text
// with a single OK button, returning when the dialog provider does.
void ErrorBox(QWidget *parent, const char *format, ...)
{
	char message[8192];
	va_list args;
	va_start(args, format);
	vsnprintf(message, sizeof(message), format, args);
	va_end(args);

	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Critical;
	request.title = "Error";
	request.text = QString::fromUtf8(message);
	request.buttons = {{QMessageBox::Ok, {}}};
	request.defaultButton = QMessageBox::Ok;
	GetDialogProvider().ShowMessageBox(request);
}
