// Lookup of form texts by their space-free key.
#include "app/vuk-translator.hpp"

#include "app/vuk-app.hpp"

QString VUKTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
	const VUKApp *app = App();
	// A null source text yields a null QString.
	if (!app || !sourceText)
		return QString::fromUtf8(sourceText);
	const QByteArray key = QByteArray(sourceText).replace(" ", "");
	const char *out = nullptr;
	// A hook may answer true yet leave the text null; the source text is then returned with its
	// spaces.
	if (app->TranslateString(key.constData(), &out) && out)
		return QString::fromUtf8(out);
	return QString::fromUtf8(sourceText);
}
