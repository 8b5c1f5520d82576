// The log upload window's frame: its name, title, size and the kind of log it sends.
#include "dialogs/log-upload-dialog.hpp"

#include "dialogs/locale-string.hpp"

namespace VUK {

LogUploadDialog::LogUploadDialog(QWidget *parent, LogFileType type) : QDialog(parent), uploadType(type)
{
	setObjectName("LogUploadDialog");
	setWindowTitle(LocaleString("LogUploadDialog.Title"));
	resize(600, 140);
}

} // namespace VUK
