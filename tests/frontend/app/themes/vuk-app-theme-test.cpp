// The theme engine of the application object: discovery and its chain checks, the start-up choice
// with its fallbacks, applying chains with the built-in variables, reloading, and the shipped themes.
#include "app/themes/theme-style.hpp"
#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/wait-until.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// The first is the default theme at start-up; the second is the last resort when the default
// cannot be loaded, and the choice for high contrast when no theme is stored.
const char *const originalId = "com.vukproject.Ostra.Original";
const char *const systemId = "com.vukproject.System";

// Puts together a whole theme file. The newline after the variables block survives when the blocks
// are cut off, so in a finished sheet the rules of such a file follow two newlines.
std::string theme_text(const std::string &meta, const std::string &variables = "", const std::string &rules = "")
{
	return "@VUKThemeMeta {\n" + meta + "\n}\n@VUKThemeVars {\n" + variables + "\n}\n" + rules;
}

// The name repeats the id. With no ancestor given the extends line is left out altogether, which
// is what makes a theme the root of its chain.
std::string meta(const std::string &id, const std::string &extends = "")
{
	std::string text = "name: '" + id + "';\nid: '" + id + "';\n";
	if (!extends.empty())
		text += "extends: '" + extends + "';\n";
	return text;
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Qt's own complaints, such as a style sheet it cannot parse.
std::vector<std::string> qt_messages;
// Qt takes a plain function pointer as its message handler, which cannot carry state, so the
// messages go to a variable outside the test.
void record_qt_message(QtMsgType, const QMessageLogContext &, const QString &message)
{
	qt_messages.push_back(message.toStdString());
}

// Starts the application on theme folders that a test may rewrite or empty. Themes are discovered
// during start-up, so files and settings that discovery or the first choice should see have to be
// written before StartAppInit.
class ThemeEngine : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		// A value inherited from the surrounding environment would change the theme chosen at
		// start-up.
		unsetenv("VUK_HIGH_CONTRAST");
		// The search prefix is process-wide; each test starts without earlier tests' folders.
		QDir::setSearchPaths("theme", {});
		// The folders of an earlier run keep the start-up's own first-run lines out of the logs.
		fs::create_directories(studio_config / ".sentinel");
		fs::create_directories(studio_config / "basic/scenes");
	}
	void TearDown() override
	{
		// The environment belongs to the whole process, so a value left behind would reach later
		// tests.
		unsetenv("VUK_HIGH_CONTRAST");
		FrontendTest::TearDown();
	}

	fs::path DataThemes() const { return run_dir / "data/vuk-studio/themes"; }
	fs::path UserThemes() const { return studio_config / "themes"; }

	// Replaces the shipped themes with these files; the two fixed themes are added unless given.
	void UseDataThemes(std::map<std::string, std::string> files)
	{
		// The shipped files are removed first, so that a test can compare the exact set of
		// discovered ids.
		fs::remove_all(DataThemes());
		// An entry that the test supplied under this file name is kept. One with empty contents is
		// then not written at all, which is how a test can leave out a fixed theme.
		files.try_emplace("Original.vbt",
				  theme_text(meta(originalId), "--a: 1px;", "original { m: var(--a); }\n"));
		files.try_emplace("System.vbt", theme_text(meta(systemId), "", "system { }\n"));
		for (const auto &[name, contents] : files)
			if (!contents.empty())
				WriteFile(DataThemes() / name, contents);
	}
	// Tests call this before the application starts, so that start-up finds the settings.
	void WriteUser(const std::string &contents) { WriteFile(studio_config / "user.ini", contents); }

	// A set makes the comparison independent of the order in which themes were discovered.
	std::set<std::string> ThemeIds() const
	{
		std::set<std::string> ids;
		for (const auto &[id, theme] : app->GetThemes())
			ids.insert(id.toStdString());
		return ids;
	}
	// Throws for an unknown id, so the test fails with the id in its message and does not
	// dereference a null pointer.
	const ThemeEntry &Theme(const char *id)
	{
		ThemeEntry *theme = app->GetThemeById(id);
		if (!theme)
			throw std::runtime_error(std::string("no theme ") + id);
		return *theme;
	}
	// Counts the StyleChanged signals from now on.
	std::shared_ptr<int> CountStyleChanges()
	{
		// The lambda shares ownership of the counter, so it stays valid both for the test and for
		// as long as the connection exists. Using the application as context ends the connection
		// with it.
		auto count = std::make_shared<int>(0);
		QObject::connect(app.get(), &VUKApp::StyleChanged, app.get(), [count]() { ++*count; });
		return count;
	}
	std::string Sheet() const { return app->styleSheet().toStdString(); }
	// Gives an empty string while no theme is applied.
	std::string CurrentId() const { return app->GetTheme() ? app->GetTheme()->id.toStdString() : ""; }
};

} // namespace

TEST_F(ThemeEngine, ShipsTheOstraFamilyTheSystemThemeAndAHighContrastTheme)
{
	// Capturing begins before the start, so complaints from discovery and from the first theme are
	// counted too.
	log_capture logs;
	StartAppInit();
	EXPECT_EQ(logs.warnings_and_errors(), std::vector<std::string>{});
	EXPECT_EQ(ThemeIds(),
		  (std::set<std::string>{originalId, "com.vukproject.Ostra.Grey", "com.vukproject.Ostra.Durnak",
					 "com.vukproject.Ostra.Light", "com.vukproject.Ostra.Classic",
					 "com.vukproject.Ostra.Pelo", "com.vukproject.Ostra.HighContrast", systemId}));
	EXPECT_EQ(CurrentId(), originalId);

	const ThemeEntry &original = Theme(originalId);
	EXPECT_TRUE(original.isBaseTheme && original.isDark && original.isVisible);
	EXPECT_TRUE(original.usesFontScale && original.usesDensity);
	const ThemeEntry &system = Theme(systemId);
	EXPECT_TRUE(system.isBaseTheme);
	EXPECT_FALSE(system.isVisible);
	// The high contrast theme is found like the others and names the base it belongs to as its
	// parent.
	const ThemeEntry &high_contrast = Theme("com.vukproject.Ostra.HighContrast");
	EXPECT_TRUE(high_contrast.isHighContrast);
	EXPECT_EQ(high_contrast.parent, originalId);
	EXPECT_FALSE(Theme("com.vukproject.Ostra.Light").isDark);
	for (const char *variant : {"Grey", "Durnak", "Light", "Classic", "Pelo"}) {
		const ThemeEntry &theme = Theme((std::string("com.vukproject.Ostra.") + variant).c_str());
		EXPECT_FALSE(theme.isBaseTheme) << variant;
		EXPECT_EQ(theme.parent, originalId) << variant;
		// These variants sit directly on the base, so the dependencies hold the same single id as
		// the parent.
		EXPECT_EQ(theme.dependencies, QStringList{originalId}) << variant;
	}

	// The application style is the proxy style under whatever the style sheet adds.
	app->setStyleSheet(QString());
	EXPECT_TRUE(app->style()->inherits("VUKProxyStyle"));
}

TEST_F(ThemeEngine, EveryShippedThemeAppliesCleanlyAtEveryScaleAndDensity)
{
	StartAppInit();
	QWidget window;
	// The layout makes the window the parent of the widgets, which lets findChildren reach them
	// and frees them with the window.
	auto *layout = new QVBoxLayout(&window);
	for (QWidget *widget : std::initializer_list<QWidget *>{new QPushButton("push"), new QToolButton, new QComboBox,
								new QSpinBox, new QCheckBox("check"), new QSlider,
								new QListView, new QScrollBar, new QLabel("label")})
		layout->addWidget(widget);
	// Captures the path with its theme: prefix, without the url brackets, so that it can be opened
	// as it stands.
	const QRegularExpression image_reference("url\\((theme:[^)]+)\\)");

	// One combination of user settings under which each discovered theme is applied.
	struct Setting {
		int density;
		int scale;
		bool high_contrast;
	};
	// Five densities with two scales give ten settings, and the high contrast one makes eleven for
	// each theme.
	std::vector<Setting> settings;
	for (const int density : {1, -2, -3, -4, -5})
		for (const int scale : {8, 12})
			settings.push_back({density, scale, false});
	settings.push_back({1, 10, true});

	// The handler is process-wide, so the earlier one is kept and put back after the loop.
	const auto previous_handler = qInstallMessageHandler(record_qt_message);
	for (const auto &[id, theme] : app->GetThemes()) {
		for (const Setting &setting : settings) {
			const std::string label = id.toStdString() + " density " + std::to_string(setting.density) +
						  " scale " + std::to_string(setting.scale) +
						  (setting.high_contrast ? " high contrast" : "");
			// The environment and both settings have to be in place before SetTheme, which builds
			// the sheet from them.
			setenv("VUK_HIGH_CONTRAST", setting.high_contrast ? "1" : "0", 1);
			config_set_int(app->GetUserConfig(), "Appearance", "Density", setting.density);
			config_set_int(app->GetUserConfig(), "Appearance", "FontScale", setting.scale);
			// Emptied for each combination, so a complaint is reported under the label that caused
			// it.
			qt_messages.clear();
			log_capture logs;
			// The same id is applied for several settings in a row, so SetTheme has to do its work
			// again even when the theme is already the current one.
			ASSERT_TRUE(app->SetTheme(id)) << label;
			// Qt parses the application's sheet when a widget is polished.
			for (QWidget *child : window.findChildren<QWidget *>())
				child->ensurePolished();
			EXPECT_EQ(logs.warnings_and_errors(), std::vector<std::string>{}) << label;
			EXPECT_EQ(qt_messages, std::vector<std::string>{}) << label;

			const QString sheet = app->styleSheet();
			// A reference that could not be resolved stays in the sheet as typed and a failed sum
			// leaves its failure text, so these two searches find both kinds of mistake in a
			// theme.
			EXPECT_FALSE(sheet.contains("var(")) << label;
			EXPECT_FALSE(sheet.contains("Invalid expression")) << label;
			// Loading the image checks that the search prefix finds the file and also that Qt can
			// decode it.
			for (const QRegularExpressionMatch &match : image_reference.globalMatch(sheet))
				EXPECT_FALSE(QImage(match.captured(1)).isNull())
					<< label << " " << match.captured(1).toStdString();
		}
	}
	qInstallMessageHandler(previous_handler);
}

TEST_F(ThemeEngine, DiscoveryChecksEveryChainAndRemovesTheBrokenOnes)
{
	// Files ending in .vbt are base themes and those ending in .vvt are variants. The set has
	// sound chains of up to three themes, a missing ancestor, a theme that extends itself, a pair
	// that extend each other, a base theme on top of a variant, a variant that extends nothing,
	// and a file with a foreign ending.
	UseDataThemes({
		{"base.vbt", theme_text(meta("t.Base"))},
		{"base2.vbt", theme_text(meta("t.Base2", "t.Base"))},
		{"var.vvt", theme_text(meta("t.Var", "t.Base"))},
		{"deep.vvt", theme_text(meta("t.Deep", "t.Var"))},
		{"onbase2.vvt", theme_text(meta("t.OnBase2", "t.Base2"))},
		{"orphan.vvt", theme_text(meta("t.Orphan", "t.Nowhere"))},
		{"self.vvt", theme_text(meta("t.Self", "t.Self"))},
		{"ping.vvt", theme_text(meta("t.Ping", "t.Pong"))},
		{"pong.vvt", theme_text(meta("t.Pong", "t.Ping"))},
		{"badbase.vbt", theme_text(meta("t.BadBase", "t.Var"))},
		{"noextends.vvt", theme_text(meta("t.NoExtends"))},
		{"ignored.txt", theme_text(meta("t.Text"))},
	});
	log_capture logs;
	StartAppInit();

	EXPECT_EQ(ThemeIds(),
		  (std::set<std::string>{originalId, systemId, "t.Base", "t.Base2", "t.Var", "t.Deep", "t.OnBase2"}));
	const std::vector<std::string> errors = logs.texts(LOG_ERROR);
	// The variant without an ancestor and the text file are left out without an error line, so
	// five errors remain for the five broken chains.
	EXPECT_EQ(errors.size(), 5u);
	for (const char *line : {"Theme \"t.Orphan\" is missing ancestor \"t.Nowhere\"!",
				 "Dependency chain of \"t.Self\" (\"t.Self\") contains recursion!",
				 "Dependency chain of \"t.Ping\" (\"t.Ping\") contains recursion!",
				 "Dependency chain of \"t.Pong\" (\"t.Pong\") contains recursion!",
				 "Ancestor \"t.Var\" of base theme \"t.BadBase\" is not a base theme!"})
		EXPECT_TRUE(contains(errors, line)) << line;

	struct ChainCase {
		const char *id;
		const char *parent;
		QStringList dependencies;
	};
	// The parent is the nearest base theme among the ancestors and not the theme named by extends:
	// t.Deep extends t.Var but has the parent t.Base. A base theme has no parent even when it
	// extends another. The dependencies run from the root towards the theme and leave out the
	// theme itself.
	const ChainCase chains[] = {
		{"t.Base", "", {}},
		{"t.Base2", "", {"t.Base"}},
		{"t.Var", "t.Base", {"t.Base"}},
		{"t.Deep", "t.Base", {"t.Base", "t.Var"}},
		{"t.OnBase2", "t.Base2", {"t.Base", "t.Base2"}},
	};
	for (const ChainCase &c : chains) {
		EXPECT_EQ(Theme(c.id).parent, c.parent) << c.id;
		EXPECT_EQ(Theme(c.id).dependencies, c.dependencies) << c.id;
	}
}

TEST_F(ThemeEngine, UserThemesJoinButNeverReplaceDataThemes)
{
	UseDataThemes({{"base.vbt", theme_text(meta("t.Base"))}});
	WriteFile(UserThemes() / "mine.vvt", theme_text(meta("t.Mine", "t.Base")));
	// Carries the id of a data theme, so it must lose against the file in the data folder.
	WriteFile(UserThemes() / "impostor.vbt", theme_text(meta("t.Base")));
	StartAppInit();
	EXPECT_TRUE(ThemeIds().count("t.Mine"));
	EXPECT_EQ(Theme("t.Mine").location.toStdString(), (UserThemes() / "mine.vvt").string());
	// The location tells which file won. Data themes are recorded with their canonical path, user
	// themes with the path as it was built.
	EXPECT_EQ(Theme("t.Base").location.toStdString(), fs::weakly_canonical(DataThemes() / "base.vbt").string());
}

TEST_F(ThemeEngine, AChainThroughARemovedThemeIsRefusedBeforeAnythingChanges)
{
	// The chain is t.Via, t.BadBase, t.Var, t.Base. Discovery removes t.BadBase for extending a
	// variant, yet t.Via itself stays in the list.
	UseDataThemes({
		{"base.vbt", theme_text(meta("t.Base"))},
		{"var.vvt", theme_text(meta("t.Var", "t.Base"))},
		{"badbase.vbt", theme_text(meta("t.BadBase", "t.Var"))},
		{"via.vvt", theme_text(meta("t.Via", "t.BadBase"))},
	});
	StartAppInit();
	// The recorded chain still names the removed theme, which is the situation that SetTheme has
	// to detect.
	ASSERT_EQ(Theme("t.Via").dependencies, (QStringList{"t.Base", "t.Var", "t.BadBase"}));
	EXPECT_FALSE(ThemeIds().count("t.BadBase"));

	// Taken before the refused calls, to show afterwards that the old theme is still fully in
	// place.
	const std::string sheet = Sheet();
	const std::shared_ptr<int> style_changes = CountStyleChanges();
	// The whole chain must be checked before the first change. Otherwise the application would be
	// left with a half-applied theme.
	EXPECT_FALSE(app->SetTheme("t.Via"));
	EXPECT_FALSE(app->SetTheme("t.Unknown"));
	EXPECT_EQ(CurrentId(), originalId);
	EXPECT_EQ(Sheet(), sheet);
	EXPECT_EQ(*style_changes, 0);
}

TEST_F(ThemeEngine, AppliesTheChainInOrderWithHighContrastOnlyOnTheBase)
{
	// The .vha file adds high contrast to t.Base. The files set the same variables to different
	// values, so the result shows which one came last.
	UseDataThemes({
		{"base.vbt", theme_text(meta("t.Base"), "--a: 1px;\n--b: 'base';\n--palette_window: #010101;",
					"base { m: var(--a); t: var(--b); }\n")},
		{"var.vvt", theme_text(meta("t.Var", "t.Base"), "--a: 2px;\n--palette_window: #020202;",
				       "var { m: var(--a); }\n")},
		{"contrast.vha",
		 theme_text(meta("t.Contrast", "t.Base"), "--b: 'contrast';\n--palette_window: #030303;",
			    "contrast { t: var(--b); }\n")},
	});
	StartAppInit();
	const std::shared_ptr<int> style_changes = CountStyleChanges();

	struct ChainCase {
		bool high_contrast;
		const char *id;
		std::string sheet;
		QColor window;
	};
	// Variables of the whole chain are gathered before any text is filled in, so the rule of the
	// base file shows 2px under t.Var. With high contrast on, t.Base gets the added file last, and
	// its own rule then reads contrast too. Under t.Var the addition is left out and the text
	// stays base.
	const ChainCase cases[] = {
		{false, "t.Base", "\n\nbase { m: 1px; t: base; }\n", QColor(1, 1, 1)},
		{false, "t.Var", "\n\nbase { m: 2px; t: base; }\n\n\nvar { m: 2px; }\n", QColor(2, 2, 2)},
		{true, "t.Base", "\n\nbase { m: 1px; t: contrast; }\n\n\ncontrast { t: contrast; }\n", QColor(3, 3, 3)},
		{true, "t.Var", "\n\nbase { m: 2px; t: base; }\n\n\nvar { m: 2px; }\n", QColor(2, 2, 2)},
	};
	int applied = 0;
	for (const ChainCase &c : cases) {
		setenv("VUK_HIGH_CONTRAST", c.high_contrast ? "1" : "0", 1);
		ASSERT_TRUE(app->SetTheme(c.id)) << c.id;
		// Each successful call must send the signal exactly once.
		EXPECT_EQ(*style_changes, ++applied);
		EXPECT_EQ(CurrentId(), c.id);
		EXPECT_EQ(Sheet(), c.sheet) << c.id << " " << c.high_contrast;
		EXPECT_EQ(app->palette().color(QPalette::Active, QPalette::Window), c.window) << c.id;
	}
}

TEST_F(ThemeEngine, SetsTheBuiltInsFromFontScaleAndDensityAndNotesTheirUse)
{
	// The theme sets both built-in names to 99 itself. That value must not reach the sheet,
	// because the application's own values take precedence.
	UseDataThemes({
		{"base.vbt", theme_text(meta("t.Base"), "--vukPadding: 99;\n--vukFontScale: 99;",
					"p { padding: var(--vukPadding); font: var(--vukFontScale); }\n")},
		{"font.vvt", theme_text(meta("t.Font", "t.Base"), "--f: var(--vukFontScale);")},
		{"nested.vvt", theme_text(meta("t.Nested", "t.Base"), "--p: calc(calc(var(--vukPadding) * 2) + 1);")},
	});
	StartAppInit();

	// Each density with the padding it must give. The unknown density 7 gives the same 4 as
	// density 1, and a quarter is written with six decimals like other fractions.
	const std::pair<int, const char *> densities[] = {
		{1, "4"}, {-2, "0.250000"}, {-3, "2"}, {-4, "4"}, {-5, "6"}, {7, "4"},
	};
	for (const auto &[density, padding] : densities) {
		config_set_int(app->GetUserConfig(), "Appearance", "Density", density);
		config_set_int(app->GetUserConfig(), "Appearance", "FontScale", 12);
		ASSERT_TRUE(app->SetTheme("t.Base"));
		// The font scale is passed through unchanged, so 12 in the settings is 12 in the sheet.
		EXPECT_EQ(Sheet(), std::string("\n\np { padding: ") + padding + "; font: 12; }\n") << density;
	}

	// The flags tell whether variables of the theme depend on a built-in. References in the rules
	// do not count, so t.Base has neither flag although its sheet uses both.
	struct UseCase {
		const char *id;
		bool font_scale;
		bool density;
	};
	// In t.Nested the padding is used two sums deep, so the search has to look into nested
	// expressions.
	for (const UseCase &c :
	     {UseCase{"t.Base", false, false}, UseCase{"t.Font", true, false}, UseCase{"t.Nested", false, true}}) {
		ASSERT_TRUE(app->SetTheme(c.id));
		EXPECT_EQ(app->GetTheme()->usesFontScale, c.font_scale) << c.id;
		EXPECT_EQ(app->GetTheme()->usesDensity, c.density) << c.id;
	}
}

TEST_F(ThemeEngine, ChoosesTheStartThemeWithItsFallbacksAndTheOldName)
{
	// The user settings before a start, the theme that must come up, and the warnings and errors
	// expected on the way.
	struct StartCase {
		const char *user_ini;
		bool high_contrast;
		const char *applied;
		const char *stored; // Appearance/Theme afterwards; null when it has no value
		std::vector<std::string> lines;
	};
	// A stored theme that no longer exists stays in the settings although the default is applied.
	// The old name Dark becomes Classic and is stored under the new key, but it counts for nothing
	// when a theme is already stored there. An unknown old name is passed over silently and
	// nothing is stored.
	const StartCase cases[] = {
		{"", false, originalId, nullptr, {}},
		{"", true, systemId, nullptr, {}},
		{"[Appearance]\nTheme=com.vukproject.Ostra.Pelo\n",
		 false,
		 "com.vukproject.Ostra.Pelo",
		 "com.vukproject.Ostra.Pelo",
		 {}},
		{"[Appearance]\nTheme=t.Gone\n",
		 false,
		 originalId,
		 "t.Gone",
		 {"Loading theme \"t.Gone\" failed, falling back to default theme "
		  "(\"com.vukproject.Ostra.Original\")."}},
		{"[General]\nCurrentTheme3=Dark\n",
		 false,
		 "com.vukproject.Ostra.Classic",
		 "com.vukproject.Ostra.Classic",
		 {}},
		{"[General]\nCurrentTheme3=Dark\n[Appearance]\nTheme=com.vukproject.Ostra.Grey\n",
		 false,
		 "com.vukproject.Ostra.Grey",
		 "com.vukproject.Ostra.Grey",
		 {}},
		{"[General]\nCurrentTheme3=Nonsense\n", false, originalId, nullptr, {}},
	};
	for (const StartCase &c : cases) {
		// Each case writes its own settings before a complete start and stops the application at
		// the end, because the choice is made once during start-up.
		WriteUser(c.user_ini);
		setenv("VUK_HIGH_CONTRAST", c.high_contrast ? "1" : "0", 1);
		log_capture logs;
		StartAppInit();
		EXPECT_EQ(CurrentId(), c.applied) << c.user_ini;
		config_t *user = app->GetUserConfig();
		// Asks for a value set by the user, since reading the string alone could not tell a stored
		// theme from a default.
		EXPECT_EQ(config_has_user_value(user, "Appearance", "Theme"), c.stored != nullptr) << c.user_ini;
		if (c.stored) {
			EXPECT_STREQ(config_get_string(user, "Appearance", "Theme"), c.stored) << c.user_ini;
		}
		EXPECT_EQ(logs.warnings_and_errors(), c.lines) << c.user_ini;
		StopApp();
	}
}

TEST_F(ThemeEngine, FallsBackToTheSystemThemeAndFailsWithoutIt)
{
	// This one file holds the default theme, which the stored Grey extends as well, so both the
	// first choice and the fallback fail.
	fs::remove(DataThemes() / "Ostra.vbt");
	WriteUser("[Appearance]\nTheme=com.vukproject.Ostra.Grey\n");
	log_capture logs;
	StartAppInit();
	EXPECT_EQ(CurrentId(), systemId);
	const std::vector<std::string> lines = logs.warnings_and_errors();
	// Single lines are looked up because the other themes built on the missing one log their own
	// errors.
	EXPECT_TRUE(contains(lines, "Theme \"com.vukproject.Ostra.Grey\" is missing ancestor "
				    "\"com.vukproject.Ostra.Original\"!"));
	EXPECT_TRUE(contains(lines, "Loading theme \"com.vukproject.Ostra.Grey\" failed, falling back to default "
				    "theme (\"com.vukproject.Ostra.Original\")."));
	EXPECT_TRUE(contains(lines, "Loading default theme \"com.vukproject.Ostra.Original\" failed, falling back "
				    "to system theme as last resort."));
	StopApp();

	fs::remove(DataThemes() / "System.vbt");
	// Start and initialisation are separate calls here, so that the exception can be expected from
	// AppInit alone.
	StartApp();
	EXPECT_THROW(app->AppInit(), const char *);
	// No theme may be left set after the failed start.
	EXPECT_EQ(app->GetTheme(), nullptr);
}

TEST_F(ThemeEngine, AChainFileThatCannotBeReadLeavesNoSheetAndAnIdleWatcher)
{
	UseDataThemes({
		{"base.vbt", theme_text(meta("t.Base"), "--palette_window: #010101;", "base { }\n")},
		{"var.vvt", theme_text(meta("t.Var", "t.Base"), "--palette_window: #020202;", "var { }\n")},
	});
	// With AutoReload on, start-up creates the file watcher that this test looks at.
	WriteUser("[Appearance]\nAutoReload=true\nTheme=t.Base\n");
	StartAppInit();
	QFileSystemWatcher *watcher = app->GetThemeWatcher();
	ASSERT_NE(watcher, nullptr);
	// Only the files of the applied chain are watched, not all those discovered.
	EXPECT_EQ(watcher->files(), QStringList{Theme("t.Base").location});

	// Deleted after discovery, so t.Var is still listed and its chain passes the check; the
	// failure comes later, when the file is read.
	fs::remove(DataThemes() / "var.vvt");
	const std::shared_ptr<int> style_changes = CountStyleChanges();
	EXPECT_FALSE(app->SetTheme("t.Var"));
	// Unlike a refused chain, a file that cannot be read fails after the change has begun: the new
	// theme is already current and the sheet is empty.
	EXPECT_EQ(CurrentId(), "t.Var");
	EXPECT_EQ(Sheet(), "");
	// The palette is still the one of t.Base, because the new one was never applied.
	EXPECT_EQ(app->palette().color(QPalette::Active, QPalette::Window), QColor(1, 1, 1));
	// With no files to watch and its signals blocked, the watcher cannot start a reload of the
	// broken theme.
	EXPECT_TRUE(watcher->files().isEmpty());
	EXPECT_TRUE(watcher->signalsBlocked());
	EXPECT_EQ(*style_changes, 0);
}

TEST_F(ThemeEngine, ReloadsOnceForSavesWithinTheQuietPeriod)
{
	const std::string base = theme_text(meta("t.Base"), "--a: 1px;", "base { m: var(--a); }\n");
	UseDataThemes({{"base.vbt", base}});
	WriteUser("[Appearance]\nAutoReload=true\nTheme=t.Base\n");
	StartApp();
	// Must come before AppInit, which applies the first theme and so starts a quiet period. With
	// zero length it ends as soon as events are processed.
	app->SetThemeReloadQuietPeriod(std::chrono::milliseconds(0));
	app->AppInit();
	QFileSystemWatcher *watcher = app->GetThemeWatcher();
	ASSERT_NE(watcher, nullptr);
	const QString path = Theme("t.Base").location;
	// The watcher ignores changes while its signals are blocked, so a save made before this point
	// could be missed.
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return !watcher->signalsBlocked();
	}));

	// Long enough that every later save falls within it, however slow the machine.
	app->SetThemeReloadQuietPeriod(std::chrono::hours(1));
	log_capture logs;
	const std::string reload_line = "Theme file \"" + path.toStdString() + "\" changed, reloading...";
	// Counts the log lines for this file, which gives the number of reloads so far.
	const auto reloads = [&]() {
		const std::vector<std::string> lines = logs.texts(LOG_INFO);
		return std::count(lines.begin(), lines.end(), reload_line);
	};
	// The first save comes after the quiet period has ended, so it must cause a reload, and that
	// reload starts the hour-long period.
	WriteFile(DataThemes() / "base.vbt", base + "first { }\n");
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return reloads() == 1;
	}));
	EXPECT_NE(Sheet().find("first { }"), std::string::npos);
	EXPECT_TRUE(watcher->signalsBlocked());
	// The file must still be watched after the reload, or later saves could not be noticed.
	EXPECT_EQ(watcher->files(), QStringList{path});

	// A second, independent watcher shows when the system has reported the saves. Without it, an
	// unchanged count could simply mean that the notice had not arrived yet.
	QFileSystemWatcher probe({path});
	int probe_changes = 0;
	QObject::connect(&probe, &QFileSystemWatcher::fileChanged, [&probe_changes]() { probe_changes++; });
	WriteFile(DataThemes() / "base.vbt", base + "second { }\n");
	WriteFile(DataThemes() / "base.vbt", base + "third { }\n");
	ASSERT_TRUE(vuk_test::wait_until([&]() {
		QCoreApplication::processEvents();
		return probe_changes > 0;
	}));
	// Gives the application's own watcher further turns of the event loop to act on the same
	// notice, if it were going to.
	for (int i = 0; i < 10; i++)
		QCoreApplication::processEvents();
	EXPECT_EQ(reloads(), 1);
	// The sheet keeps the state of the first save, so the later ones were not loaded by some other
	// way either.
	EXPECT_EQ(Sheet().find("third"), std::string::npos);
}

TEST_F(ThemeEngine, WatchesNothingWithoutAutoReload)
{
	StartAppInit();
	// AutoReload is not set here, and without it no watcher is created at all.
	EXPECT_EQ(app->GetThemeWatcher(), nullptr);
}

TEST_F(ThemeEngine, LooksUpThemedImagesInTheDataThenTheUserThemeFolder)
{
	// Written before the start, into a folder name of its own, so this picture can be found only
	// through the user's theme folder.
	WriteFile(UserThemes() / "Mine/picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
						     "height=\"4\"><rect width=\"4\" height=\"4\"/></svg>");
	StartAppInit();
	// The order matters, since Qt searches the folders in turn: for a file present in both, the
	// one in the data folder is used.
	EXPECT_EQ(QDir::searchPaths("theme"),
		  (QStringList{QString::fromStdString(fs::weakly_canonical(DataThemes()).string()),
			       QString::fromStdString(UserThemes().string())}));
	EXPECT_TRUE(QFile::exists("theme:Dark/no_sources.svg"));
	EXPECT_FALSE(QImage("theme:Light/no_sources.svg").isNull());
	// The data folder has no such file, so this lookup succeeds through the second search path.
	EXPECT_TRUE(QFile::exists("theme:Mine/picture.svg"));
}
