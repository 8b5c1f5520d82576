// The texts of locale keys; a key the locale lacks comes back as itself, so it shows literally.
#pragma once

#include <QString>

// Owned by the locale table (or the caller's key) and valid while the table lives.
const char *LocaleText(const char *key);
QString LocaleString(const char *key);
