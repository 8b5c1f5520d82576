// The record entries of the Profile and Scene Collection menus: names in the user's reading order,
// one checkable entry per record.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QObject;

// Sorts without regard to case, in the order of the system locale.
void SortNamesByLocale(QStringList &names);

// The keys of a map of records, sorted as the menus show them.
template <typename RecordMap> QStringList LocaleSortedNames(const RecordMap &records)
{
	QStringList names;
	for (const auto &entry : records)
		names.append(QString::fromStdString(entry.first));
	SortNamesByLocale(names);
	return names;
}

// Replaces the menu's record entries (those with a "file_name" property) by one entry per name,
// carrying the name under `nameProperty` and the record's file name under "file_name", checked for
// `current`. A name whose record `fileNameOf` does not find is skipped. Answers the entries made.
int RebuildRecordMenu(QMenu *menu, QObject *owner, const QStringList &names, const char *nameProperty,
		      const std::string &current,
		      const std::function<std::optional<QString>(const std::string &name)> &fileNameOf,
		      const std::function<void(QAction *)> &switchTo);
