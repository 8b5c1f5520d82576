// Locale texts for widgets.
#include "dialogs/locale-string.hpp"

#include "app/vuk-app.hpp"

QString LocaleString(const char *key)
{
	return LookupQText(key);
}
