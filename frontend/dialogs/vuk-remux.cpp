// The remux window's frame: its title, size and the mode fixed at construction.
#include "dialogs/vuk-remux.hpp"

#include "dialogs/locale-string.hpp"

VUKRemux::VUKRemux(const char *recPath, QWidget *parent, bool autoRemux)
    : QDialog(parent), startFolder(QString::fromUtf8(recPath ? recPath : "")), autoMode(autoRemux)
{
	setObjectName("VUKRemux");
	setWindowTitle(LocaleString("RemuxRecordings"));
	resize(850, 400);
	setSizeGripEnabled(true);
}
