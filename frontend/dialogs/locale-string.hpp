// The translated text of a locale key, or the key itself when the locale lacks it.
#pragma once

#include <QString>

QString LocaleString(const char *key);
