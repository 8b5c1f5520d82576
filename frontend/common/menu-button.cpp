// The rightmost 30 pixels open the menu.
#include "common/menu-button.hpp"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int menu_part_width = 30;

} // namespace

void MenuButton::keyPressEvent(QKeyEvent *event)
{
	if (menu()) {
		switch (event->key()) {
		case Qt::Key_Space:
		case Qt::Key_Down:
			showMenu();
			return;
		case Qt::Key_Return:
		case Qt::Key_Enter:
			// Return and Enter click without the press and release that Space has on a plain
			// button.
			emit clicked(false);
			return;
		}
	}
	QPushButton::keyPressEvent(event);
}

void MenuButton::mousePressEvent(QMouseEvent *event)
{
	if (!menu()) {
		QPushButton::mousePressEvent(event);
		return;
	}
	// At width 100, x = 69 only presses the button, leaving the click to the base class's release
	// handling; x = 70 opens the menu.
	if (width() - event->position().x() > menu_part_width)
		setDown(true);
	else
		showMenu();
}
