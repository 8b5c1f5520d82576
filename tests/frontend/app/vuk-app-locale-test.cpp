// Locale loading: English first, then the stored language or the system's preferred one.
#include "app/shell-helpers.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Checks how the interface language is chosen and what texts result. The fixture writes a small
// locale index and two translation files, then a test sets the language environment variables or
// stores a language in user.ini before it starts the app. The later tests call the steps behind
// that choice directly: reading languages from the environment, matching one to an index entry,
// and joining both into a list. Environment changes apply to the whole process and outlast the
// test that makes them.
class AppLocale : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		const auto data = run_dir / "data/vuk-studio";
		// The order counts: pt-PT stands before pt-BR, and a bare "pt" is matched to the first of
		// them.
		WriteFile(data / "locale.ini", "[en-US]\nName=English\n[de-DE]\nName=Deutsch\n[pt-PT]\nName=Português\n"
					       "[pt-BR]\nName=Português (Brasil)\n");
		WriteFile(data / "locale/de-DE.ini", "Untitled=\"Unbenannt\"\n");
		WriteFile(data / "locale/pt-BR.ini", "Untitled=\"Sem título\"\n");
	}

	// Replaces the whole user.ini, so it has to be called before StartAppInit and drops settings
	// written there earlier.
	void StoreLanguage(const char *language)
	{
		WriteFile(studio_config / "user.ini", std::string("[General]\nLanguage=") + language + "\n");
	}
};

} // namespace

TEST_F(AppLocale, PreferredLanguageIsAddedOverEnglish)
{
	setenv("LANGUAGE", "de_DE:en_US", 1);
	log_capture logs;
	StartAppInit();
	EXPECT_EQ(app->GetLocale(), "de-DE");
	EXPECT_EQ(LocaleString("Untitled"), "Unbenannt");
	// The German file holds only Untitled, so Cancel keeps its English text.
	EXPECT_EQ(LocaleString("Cancel"), "Cancel");
	EXPECT_EQ(QLocale().name(), "de_DE");
	EXPECT_EQ(logs.texts(LOG_INFO), (std::vector<std::string>{"Using preferred locale 'de-DE'"}));
}

TEST_F(AppLocale, EnglishFirstInThePreferencesEndsTheSearch)
{
	// German is available too, but English ranks first, so nothing is loaded over it and no
	// preferred locale is logged.
	setenv("LANGUAGE", "en_US:de_DE", 1);
	log_capture logs;
	StartAppInit();
	EXPECT_EQ(app->GetLocale(), "en-US");
	EXPECT_EQ(LocaleString("Untitled"), "Untitled");
	EXPECT_TRUE(logs.texts(LOG_INFO).empty());
}

TEST_F(AppLocale, StoredLanguageIsUsedWithoutSearching)
{
	// Would select German if the environment were searched, which shows that the stored language
	// wins.
	setenv("LANGUAGE", "de_DE", 1);
	StoreLanguage("en-US");
	StartAppInit();
	EXPECT_EQ(app->GetLocale(), "en-US");
	EXPECT_EQ(LocaleString("Untitled"), "Untitled");
	StopApp();

	StoreLanguage("pt-BR");
	StartAppInit();
	EXPECT_EQ(app->GetLocale(), "pt-BR");
	EXPECT_EQ(LocaleString("Untitled"), "Sem título");
}

TEST_F(AppLocale, StoredLanguageWithoutItsFileKeepsEnglish)
{
	StoreLanguage("fr-FR");
	log_capture logs;
	StartAppInit();
	// The stored id is kept even though its file is missing; only the texts stay English.
	EXPECT_EQ(app->GetLocale(), "fr-FR");
	EXPECT_EQ(LocaleString("Untitled"), "Untitled");
	const std::vector<std::string> errors = logs.texts(LOG_ERROR);
	EXPECT_NE(std::find(errors.begin(), errors.end(), "Could not find locale file 'locale/fr-FR.ini'"),
		  errors.end());
}

TEST_F(AppLocale, MissingKeysShowTheKey)
{
	StartAppInit();
	EXPECT_EQ(LocaleString("No.Such.Key"), "No.Such.Key");
}

TEST(PreferredLanguages, ComeFromLanguageThenTheLocaleVariables)
{
	struct LanguageCase {
		const char *language;
		const char *lc_all;
		const char *lc_messages;
		const char *lang;
		std::vector<std::string> expected;
	};
	// The first row is split at the colons, loses the encoding suffix and drops C, giving de-DE
	// and fr-FR. LC_ALL comes before LC_MESSAGES, and that before LANG. A LANGUAGE of just C
	// yields nothing, so LANG is used.
	const LanguageCase cases[] = {
		{"de_DE:fr_FR.UTF-8:C", nullptr, nullptr, "en_US.UTF-8", {"de-DE", "fr-FR"}},
		{nullptr, "pt_BR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", {"pt-BR"}},
		{nullptr, nullptr, "de_DE.UTF-8@euro", "en_US.UTF-8", {"de-DE"}},
		{nullptr, nullptr, nullptr, "en_US.UTF-8", {"en-US"}},
		{nullptr, nullptr, nullptr, "C.UTF-8", {}},
		{"", nullptr, nullptr, "POSIX", {}},
		{"C", nullptr, nullptr, "fr_FR.UTF-8", {"fr-FR"}},
	};
	for (const LanguageCase &c : cases) {
		const std::pair<const char *, const char *> variables[] = {{"LANGUAGE", c.language},
									   {"LC_ALL", c.lc_all},
									   {"LC_MESSAGES", c.lc_messages},
									   {"LANG", c.lang}};
		// Null means unset, which clears what the row before or the caller's environment left
		// behind.
		for (const auto &[name, value] : variables) {
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		EXPECT_EQ(GetPreferredLanguages(), c.expected) << (c.language ? c.language : "") << " " << c.lang;
	}
	unsetenv("LANGUAGE");
	setenv("LANG", "C.UTF-8", 1);
}

TEST(PreferredLocales, MatchALeadingIdBeforeTwoLetters)
{
	const std::vector<std::pair<std::string, std::string>> locales = {
		{"en-US", "English"}, {"de-DE", "Deutsch"}, {"pt-PT", "Português"}, {"pt-BR", "Português (Brasil)"}};
	// "en-US-x" begins with a listed id and gets it. "en-GB" does not, so its first two letters
	// lead to en-US. "d" is too short for either step and gives no match.
	const std::pair<const char *, const char *> cases[] = {
		{"en-GB", "en-US"}, {"en-US", "en-US"}, {"en-US-x", "en-US"}, {"pt-BR", "pt-BR"}, {"pt", "pt-PT"},
		{"fr-FR", ""},      {"d", ""},
	};
	for (const auto &[language, match] : cases)
		EXPECT_EQ(MatchPreferredLocale(language, locales), match) << language;
}

class PreferredLocaleList : public AppLocale {};

TEST_F(PreferredLocaleList, DropsDuplicateMatches)
{
	// en_GB and en_US both match en-US, which is kept once, at its first place.
	setenv("LANGUAGE", "en_GB:en_US:pt_BR", 1);
	EXPECT_EQ(GetPreferredLocales(), (std::vector<std::string>{"en-US", "pt-BR"}));
	unsetenv("LANGUAGE");
}
