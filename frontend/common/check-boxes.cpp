// Menu, mute and silent check boxes.
#include "common/check-boxes.hpp"

#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidgetAction>

// Check boxes with their own click and signal rules. The menu box handles left clicks and
// highlighting itself: pointer, focus and menu signals set the highlighted flag, which paintEvent
// turns into style state. The mute box changes the order of states, and the silent box changes its
// state without telling listeners.
MenuCheckBox::MenuCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
	setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	setContentsMargins(0, 0, 0, 0);
	if (auto *menu = qobject_cast<QMenu *>(parent)) {
		connect(menu, &QMenu::hovered, this, [this](QAction *action) {
			// Another entry was hovered, perhaps by keyboard, in which case no leave event would
			// clear the highlight.
			if (action != menuAction.data()) {
				highlighted = false;
				update();
			}
		});
		// Keeps a reopened menu from showing the old highlight.
		connect(menu, &QMenu::aboutToHide, this, [this] { highlighted = false; });
	}
}

void MenuCheckBox::setAction(QWidgetAction *action)
{
	menuAction = action;
}

void MenuCheckBox::focusInEvent(QFocusEvent *event)
{
	highlighted = true;
	QCheckBox::focusInEvent(event);
}

void MenuCheckBox::enterEvent(QEnterEvent *)
{
	highlighted = true;
	update();
}

void MenuCheckBox::leaveEvent(QEvent *)
{
	highlighted = false;
	update();
}

void MenuCheckBox::mousePressEvent(QMouseEvent *event)
{
	if (event->button() != Qt::LeftButton) {
		QCheckBox::mousePressEvent(event);
		return;
	}
	pressed = true;
	event->accept();
}

void MenuCheckBox::mouseMoveEvent(QMouseEvent *event)
{
	// Leaving the box cancels the click for good; coming back with the button still held does not
	// restore it.
	if (!rect().contains(event->position().toPoint()))
		pressed = false;
	event->accept();
}

void MenuCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
	// Cleared for any button, so releasing the right button during a left press also cancels the
	// click.
	const bool wasPressed = pressed;
	pressed = false;
	if (event->button() != Qt::LeftButton) {
		QCheckBox::mouseReleaseEvent(event);
		return;
	}
	// toggle() emits toggled but not clicked.
	if (wasPressed && rect().contains(event->position().toPoint()))
		toggle();
	event->accept();
}

void MenuCheckBox::paintEvent(QPaintEvent *)
{
	QStylePainter painter(this);
	painter.setRenderHint(QPainter::SmoothPixmapTransform);
	QStyleOptionButton option;
	initStyleOption(&option);
	if (highlighted)
		option.state |= QStyle::State_MouseOver | QStyle::State_Selected;
	painter.drawControl(QStyle::CE_CheckBox, option);
}

MuteCheckBox::MuteCheckBox(QWidget *parent) : QCheckBox(parent)
{
	setTristate(true);
	setProperty("class", "indicator-mute");
}

void MuteCheckBox::nextCheckState()
{
	// The default order of a tristate box would let a click reach the partial state.
	setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void SilentUpdateCheckBox::setCheckedSilently(bool checked)
{
	// The earlier blocking state is put back, so a caller that had already blocked signals stays
	// blocked.
	const bool blocked = blockSignals(true);
	setChecked(checked);
	blockSignals(blocked);
}
