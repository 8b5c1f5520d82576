// The settings dialog's frame: its name and title.
#include "settings/vuk-basic-settings.hpp"

#include "dialogs/locale-string.hpp"

VUKBasicSettings::VUKBasicSettings(QWidget *parent) : QDialog(parent)
{
	setObjectName("VUKBasicSettings");
	setWindowTitle(LocaleString("Settings"));
}
