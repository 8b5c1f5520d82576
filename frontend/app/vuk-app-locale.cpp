// The locale texts: English first, then the stored or the system's preferred language.
#include "app/vuk-app.hpp"

#include "app/app-paths.hpp"
#include "app/shell-helpers.hpp"
#include "common/error-box.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/dstr.h"

#include <QLocale>

namespace {

void set_qt_locale(const std::string &locale)
{
	// QLocale gets the name with an underscore: "en-US" becomes "en_US".
	QString name = QString::fromStdString(locale);
	QLocale::setDefault(QLocale(name.replace('-', '_')));
}

} // namespace

bool VUKApp::InitLocale()
{
	profile_start("VUKApp::InitLocale");
	struct SectionEnd {
		~SectionEnd() { profile_end("VUKApp::InitLocale"); }
	} section_end;

	config_t *user = GetUserConfig();
	// Tells a language the user stored from a mere default; only without a stored one are the
	// system's preferences tried.
	const bool language_stored = config_has_user_value(user, "General", "Language");
	const char *stored = config_get_string(user, "General", "Language");
	// A stored but empty value also ends up as "en-US".
	const std::string language = language_stored && stored && *stored ? stored : "en-US";
	locale = language;
	set_qt_locale(locale);

	std::string english;
	if (!FindDataFile("locale/en-US.ini", english)) {
		ErrorBox(nullptr, "Failed to find locale/en-US.ini");
		return false;
	}
	// Releases the table of an earlier call before the pointer is overwritten.
	text_lookup_destroy(textLookup);
	textLookup = text_lookup_create(english.c_str());
	if (!textLookup) {
		ErrorBox(nullptr, "Failed to create locale from file '%s'", english.c_str());
		return false;
	}

	if (!language_stored) {
		// The first locale whose file is found and loads wins; one that fails is passed over.
		// Reaching "en-US" ends the search, since English is already loaded: with "de-DE" after it
		// in the list, English stays.
		for (const std::string &id : GetPreferredLocales()) {
			if (id == "en-US")
				break;
			std::string path;
			if (FindDataFile(("locale/" + id + ".ini").c_str(), path) &&
			    text_lookup_add(textLookup, path.c_str())) {
				blog(LOG_INFO, "Using preferred locale '%s'", id.c_str());
				locale = id;
				set_qt_locale(locale);
				break;
			}
		}
	} else if (astrcmpi(language.c_str(), "en-US") != 0) {
		// A stored "de-DE" leads to locale/de-DE.ini. A file that is missing or does not load is
		// only logged, and the start goes on with the English texts.
		const std::string file = "locale/" + language + ".ini";
		std::string path;
		if (!FindDataFile(file.c_str(), path))
			blog(LOG_ERROR, "Could not find locale file '%s'", file.c_str());
		else if (!text_lookup_add(textLookup, path.c_str()))
			blog(LOG_ERROR, "Failed to add locale file '%s'", path.c_str());
	}
	return true;
}
