// Hotkey injection for the settings dialog, with Escape let through.
#include "settings/settings-event-filter.hpp"

#include "app/shortcut-filter.hpp"
#include "common/vuk-event-filter.hpp"

#include <QKeyEvent>

SettingsEventFilter::SettingsEventFilter(QObject *parent) : QObject(parent), shortcutFilter(CreateShortcutFilter()) {}

SettingsEventFilter::~SettingsEventFilter() = default;

bool SettingsEventFilter::eventFilter(QObject *watched, QEvent *event)
{
	const QEvent::Type type = event->type();
	if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
	    static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
		return false;
	// The inner filter is not installed anywhere; its answer is asked for through QObject's public
	// entry.
	QObject *inner = shortcutFilter.get();
	return inner->eventFilter(watched, event);
}
