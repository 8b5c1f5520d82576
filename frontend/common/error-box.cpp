// The error box, through the dialog seam.
#include "common/error-box.hpp"

#include "common/dialog-provider.hpp"

#include <cstdio>

namespace {

// The longest message shown, in bytes.
constexpr size_t max_message = 8191;

bool is_utf8_continuation(char c)
{
	return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void ErrorBox(QWidget *parent, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	ErrorBoxV(parent, format, args);
	va_end(args);
}

void ErrorBoxV(QWidget *parent, const char *format, va_list args)
{
	// A few bytes past the cut show whether a character crosses it.
	char message[max_message + 5];
	const int written = vsnprintf(message, sizeof(message), format, args);
	size_t length = written < 0 ? 0 : static_cast<size_t>(written);
	if (length > max_message) {
		// A character crossing the cut is dropped whole rather than left as a broken sequence.
		length = max_message;
		while (length > 0 && is_utf8_continuation(message[length]))
			length--;
	}

	MessageBoxRequest request;
	request.parent = parent;
	request.icon = QMessageBox::Critical;
	request.title = "Error";
	request.text = QString::fromUtf8(message, static_cast<qsizetype>(length));
	request.buttons = {{QMessageBox::Ok, {}}};
	GetDialogProvider().ShowMessageBox(request);
}
