// The what's-new window's frame: its title, size and the page it is for; it deletes itself when
// closed.
#include "dialogs/vuk-whats-new.hpp"

VUKWhatsNew::VUKWhatsNew(QWidget *parent, const std::string &pageUrl)
    : QDialog(parent), url(QString::fromStdString(pageUrl))
{
	setWindowTitle("What's New");
	setAttribute(Qt::WA_DeleteOnClose, true);
	resize(700, 600);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
