// The record entries of the Profile and Scene Collection menus.
#include "main-window/collections/record-menu.hpp"

#include <QAction>
#include <QLocale>
#include <QMenu>

#include <algorithm>

// Orders record names and turns them into checkable menu entries that call back with the clicked
// action. Both names are lowered before comparing, so "alpha" comes before "Beta" despite the
// capital.
void SortNamesByLocale(QStringList &names)
{
	const QLocale locale = QLocale::system();
	std::sort(names.begin(), names.end(), [&locale](const QString &a, const QString &b) {
		return QString::localeAwareCompare(locale.toLower(a), locale.toLower(b)) < 0;
	});
}

int RebuildRecordMenu(QMenu *menu, QObject *owner, const QStringList &names, const char *nameProperty,
		      const std::string &current,
		      const std::function<std::optional<QString>(const std::string &name)> &fileNameOf,
		      const std::function<void(QAction *)> &switchTo)
{
	// actions() returns a list of its own, so removing entries from the menu does not disturb the
	// loop.
	for (QAction *action : menu->actions()) {
		// The sender of a switch is among them: it goes once its signal has returned.
		if (action->property("file_name").isValid()) {
			menu->removeAction(action);
			action->deleteLater();
		}
	}
	int added = 0;
	for (const QString &name : names) {
		const std::string key = name.toStdString();
		const std::optional<QString> fileName = fileNameOf(key);
		if (!fileName)
			continue;
		auto *action = new QAction(name, owner);
		action->setProperty(nameProperty, name);
		action->setProperty("file_name", *fileName);
		// The callback is captured by value because the connection outlives this call and its
		// reference parameters.
		QObject::connect(action, &QAction::triggered, owner, [switchTo, action] { switchTo(action); });
		action->setCheckable(true);
		// Distinct names give at most one checked entry, and a current name that is not listed
		// gives none.
		action->setChecked(key == current);
		menu->addAction(action);
		added++;
	}
	return added;
}
