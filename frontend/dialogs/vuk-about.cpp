// The about box's frame: its name, title and size.
#include "dialogs/vuk-about.hpp"

#include "dialogs/locale-string.hpp"

VUKAbout::VUKAbout(QWidget *parent) : QDialog(parent)
{
	setObjectName("VUKAbout");
	setWindowTitle(LocaleString("About"));
	resize(840, 519);
}
