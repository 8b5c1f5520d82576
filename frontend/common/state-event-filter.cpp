// The state event filter: class words follow the widget's events; the event itself goes on.
#include "common/state-event-filter.hpp"

#include "common/style-classes.hpp"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace ondel {

// Edits class words as a widget's focus, hover, enabled and toggled states change, so that style
// sheet rules can select on them. AddStateEventFilter creates the filter and installs it; a
// button's toggled signal is also connected to updateCheckedState. Events handled in the switch
// then repolish the descendants, queue the icon tint and go on to the base class.
StateEventFilter::StateEventFilter(QObject *owner, QWidget *widget) : QObject(widget), owner(owner), widget(widget) {}

void StateEventFilter::updateCheckedState(bool checked)
{
	if (checked)
		AddClassToWidget(widget, "checked");
	else
		RemoveClassFromWidget(widget, "checked");
}

bool StateEventFilter::eventFilter(QObject *watched, QEvent *event)
{
	auto *target = qobject_cast<QWidget *>(watched);
	if (!target)
		return QObject::eventFilter(watched, event);

	switch (event->type()) {
	case QEvent::FocusIn: {
		const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
		AddClassToWidget(target, "focus");
		if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
			AddClassToWidget(target, "keyFocus");
		else
			RemoveClassFromWidget(target, "keyFocus");
		break;
	}
	case QEvent::FocusOut:
		RemoveClassFromWidget(target, "focus");
		// Focus lost to a popup leaves keyFocus in place, so the keyboard mark stays while a menu
		// is open; the next FocusIn decides afresh.
		if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
			RemoveClassFromWidget(target, "keyFocus");
			RepolishChildren(target);
		}
		break;
	case QEvent::EnabledChange:
		if (target->isEnabled())
			RemoveClassFromWidget(target, "disabled");
		else
			AddClassToWidget(target, "disabled");
		break;
	case QEvent::StyleChange:
	case QEvent::ThemeChange:
		RepolishWidget(target);
		break;
	case QEvent::HoverEnter:
		if (target->isEnabled())
			AddClassToWidget(target, "hover");
		break;
	// Removed without asking whether the widget is enabled, so one disabled under the pointer does
	// not keep the word.
	case QEvent::HoverLeave:
		RemoveClassFromWidget(target, "hover");
		break;
	default:
		return QObject::eventFilter(watched, event);
	}

	RepolishChildren(target);
	// The zero delay lets the current event finish first. The filter is the context object, so its
	// deletion along with the widget cancels the call.
	QTimer::singleShot(0, this, [target] { TintButtonIcon(target); });
	return QObject::eventFilter(watched, event);
}

} // namespace ondel

void AddStateEventFilter(QObject *owner, QWidget *widget)
{
	auto *filter = new ondel::StateEventFilter(owner, widget);
	if (auto *button = qobject_cast<QAbstractButton *>(widget))
		QObject::connect(button, &QAbstractButton::toggled, filter,
				 &ondel::StateEventFilter::updateCheckedState);
	widget->installEventFilter(filter);
}
