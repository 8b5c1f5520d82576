// Locale texts for widgets, from the application's table.
#include "common/locale-string.hpp"

#include "app/vuk-app.hpp"

const char *LocaleText(const char *key)
{
	return LookupText(key);
}

QString LocaleString(const char *key)
{
	return QString::fromUtf8(LocaleText(key));
}
