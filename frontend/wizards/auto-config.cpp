// The wizard's frame: its title, without the context-help button.
#include "wizards/auto-config.hpp"

#include "dialogs/locale-string.hpp"

AutoConfig::AutoConfig(QWidget *parent) : QWizard(parent)
{
	setWindowTitle(LocaleString("Basic.AutoConfig"));
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
