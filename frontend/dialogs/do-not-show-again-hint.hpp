// A hint box over the main window with a check box against further hints; ticking it sets the
// user configuration's "General" flag that silences the hint.
#pragma once

#include <QString>

void ShowDoNotShowAgainHint(const char *generalFlag, const QString &title, const QString &text);
