// Where a file or folder chooser opens: the place asked for when it exists, else the folder of the
// last choice, else the user's home; never the program's own folder, where a relative or empty
// path would lead.
#pragma once

#include <QString>

QString ChooserStartPath(const QString &requested);
// Remembers the folder of a choice (a chosen folder itself) for the next chooser without a usable
// place of its own; an empty choice (cancelled) changes nothing.
void RememberChosenPath(const QString &chosen, bool isFolder);
