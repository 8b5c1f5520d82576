// Reading theme files: metadata entries, variable kinds and values, and what a broken entry loses.
#include "app/themes/theme-parser.hpp"

#include "libvuk/log-capture.hpp"
#include "support/frontend/temp-folder.hpp"

#include <QColor>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Wraps the entries in a variables block, so a test need only write the entries. The line feed
// before the brace keeps a line comment in the last entry from hiding the end of the block.
std::vector<ThemeVariable> parse_block(const std::string &entries)
{
	const std::string text = "@VUKThemeVars {\n" + entries + "\n}\n";
	return ParseThemeVariables(text.c_str());
}

// Keeps the order of the parser's list, so comparing the result checks order as well as names.
std::vector<std::string> names_of(const std::vector<ThemeVariable> &variables)
{
	std::vector<std::string> names;
	for (const ThemeVariable &variable : variables)
		names.push_back(variable.name.toStdString());
	return names;
}

// The value as the tests compare it: colours by name, argument lists joined by "|".
std::string value_text(const ThemeVariable &variable)
{
	// The kind decides what the variant holds: a QColor, a string list for the three expressions,
	// or a number or text. QColor::name() writes lower-case #rrggbb, which is why #1E90FF is
	// expected as #1e90ff.
	switch (variable.kind) {
	case ThemeVariable::Color:
		return variable.value.value<QColor>().name().toStdString();
	case ThemeVariable::Calc:
	case ThemeVariable::Min:
	case ThemeVariable::Max:
		return variable.value.toStringList().join("|").toStdString();
	default:
		return variable.value.toString().toStdString();
	}
}

// One entry and the variable it should give; value is in the form made by value_text, not the raw
// text of the entry.
struct ValueCase {
	const char *entry;
	const char *name;
	ThemeVariable::Kind kind;
	const char *value;
	const char *suffix;
};

} // namespace

TEST(ThemeVariablesParser, ReadsEachKindOfValue)
{
	// Colours are read as one number. #fff is 0xfff and so becomes #000fff, not white, and #ff00zz
	// stops at the first z, leaving 0xff00. Components of rgb() are joined without a limit: 300 is
	// 0x12c, so as red it loses its top bit and gives 2c, while as green that bit carries into
	// red, giving #012c01. A percent sign is dropped and the value is a plain number, and an
	// unquoted word is a string with no text.
	const ValueCase cases[] = {
		{"--a: 4px;", "a", ThemeVariable::Size, "4", "px"},
		{"--a: 1.5em;", "a", ThemeVariable::Size, "1.5", "em"},
		{"--a: 12;", "a", ThemeVariable::Number, "12", ""},
		{"--a: 0.25;", "a", ThemeVariable::Number, "0.25", ""},
		{"--a: .5px;", "a", ThemeVariable::Size, "0.5", "px"},
		{"--a: 10%;", "a", ThemeVariable::Number, "10", ""},
		{"--a: #fff;", "a", ThemeVariable::Color, "#000fff", ""},
		{"--a: #1e90ff;", "a", ThemeVariable::Color, "#1e90ff", ""},
		{"--a: #1E90FF;", "a", ThemeVariable::Color, "#1e90ff", ""},
		{"--a: #ff00zz;", "a", ThemeVariable::Color, "#00ff00", ""},
		{"--a: rgb(30, 144, 255);", "a", ThemeVariable::Color, "#1e90ff", ""},
		{"--a: rgb(300, 0, 0);", "a", ThemeVariable::Color, "#2c0000", ""},
		{"--a: rgb(0, 300, 1);", "a", ThemeVariable::Color, "#012c01", ""},
		{"--a: 'single';", "a", ThemeVariable::String, "single", ""},
		{"--a: \"Open Sans\", sans-serif;", "a", ThemeVariable::String, "Open Sans", ""},
		{"--a: bare;", "a", ThemeVariable::String, "", ""},
		{"--a: var(--b);", "a", ThemeVariable::Alias, "b", ""},
		{"--a: var( - - b );", "a", ThemeVariable::Alias, "b", ""},
		{"--a: calc(var(--spacing) * 2);", "a", ThemeVariable::Calc, "spacing|*|2", ""},
		{"--a: max(4px, var(--x));", "a", ThemeVariable::Max, "4px|,|x", ""},
		{"--a: min(1px,2px);", "a", ThemeVariable::Min, "1px|,|2px", ""},
		{"--os_win_accent: #ff0000;", "accent", ThemeVariable::Color, "#ff0000", ""},
		{"--os_win_: 1;", "os_win_", ThemeVariable::Number, "1", ""},
		{"--os_mac_accent: 1;", "os_mac_accent", ThemeVariable::Number, "1", ""},
		{"--palette_Window: #010203;", "palette_Window", ThemeVariable::Color, "#010203", ""},
	};
	for (const ValueCase &c : cases) {
		const std::vector<ThemeVariable> variables = parse_block(c.entry);
		// Ends the test before variables[0] is used on an empty list.
		ASSERT_EQ(variables.size(), 1u) << c.entry;
		const ThemeVariable &variable = variables[0];
		EXPECT_EQ(variable.name.toStdString(), c.name) << c.entry;
		EXPECT_EQ(variable.kind, c.kind) << c.entry;
		EXPECT_EQ(value_text(variable), c.value) << c.entry;
		EXPECT_EQ(variable.suffix.toStdString(), c.suffix) << c.entry;
		// None of the entries carries the !editable mark, and without it a variable is not
		// editable.
		EXPECT_FALSE(variable.editable) << c.entry;
	}
}

TEST(ThemeVariablesParser, DropsABrokenEntryAndReadsTheNext)
{
	// Each of these loses only itself. The loop puts a good entry after it, and finding "next"
	// alone shows both that nothing of the broken one is kept and that reading goes on behind it.
	const char *const broken[] = {
		"--vukPadding: 8;",  // reserved for the built-in variables
		"--vukNew: 'x';",    // the whole prefix is reserved
		"--some-name: 1;",   // the name ends at the "-", then ":" is missing
		"-x: 1;",            // a single "-"
		"--a 1;",            // no ":"
		"--a: calc();",      // an empty argument list
		"--a: calc 4px;",    // no "("
		"--a: rgb(1, 2);",   // two components
		"--a: rgb 1, 2, 3;", // no "("
		"--a: var(b);",      // no "--" in the reference
	};
	for (const char *entry : broken) {
		const std::vector<ThemeVariable> variables = parse_block(std::string(entry) + "\n--next: 2px;");
		EXPECT_EQ(names_of(variables), std::vector<std::string>{"next"}) << entry;
	}
}

TEST(ThemeVariablesParser, EndsTheBlockWhereNoNameFollowsTheDashes)
{
	// After the dashes comes a number or a quoted string, which cannot start a name. Unlike the
	// broken entries above, this ends the whole block: "c" is lost although it is well formed,
	// while "a", read before, is kept.
	EXPECT_EQ(names_of(parse_block("--a: 1;\n--2b: 3;\n--c: 4;")), std::vector<std::string>{"a"});
	EXPECT_EQ(names_of(parse_block("--a: 1;\n--'b': 3;\n--c: 4;")), std::vector<std::string>{"a"});
}

TEST(ThemeVariablesParser, KeepsALastEntryWithoutSemicolonButNotOneCutOffByTheEnd)
{
	// The closing brace is enough to finish the last entry, so "b" counts without its semicolon.
	EXPECT_EQ(names_of(ParseThemeVariables("@VUKThemeVars {\n--a: 1;\n--b: 2\n}\nQWidget { margin: 0; }")),
		  (std::vector<std::string>{"a", "b"}));
	// Here the text stops right after the value, with neither semicolon nor brace, and "b" is
	// dropped; the finished entry before it stays.
	EXPECT_EQ(names_of(ParseThemeVariables("@VUKThemeVars {\n--a: 1;\n--b: 2")), std::vector<std::string>{"a"});
}

TEST(ThemeVariablesParser, FindsTheBlockAmongOthers)
{
	struct BlockCase {
		const char *text;
		std::vector<std::string> names;
	};
	// The block may come before or after others, and blocks of another name add nothing, so --b is
	// not reported. A name without an opening brace gives no variables. Neither does a text with
	// an unclosed comment, even when the block before that comment is complete.
	const BlockCase cases[] = {
		{"@VUKThemeVars { --a: 1; }\n@VUKThemeMeta { id: 'x'; name: 'y'; }\n", {"a"}},
		{"@VUKThemeMeta { id: 'x'; }\n@Other { --b: 1; }\n@VUKThemeVars { --a: 1; }\n", {"a"}},
		{"/* a comment */\n// a line\n@VUKThemeVars {\n/* inner */ --a: 1; // after\n}\n", {"a"}},
		{"QWidget { color: red; }\n", {}},
		{"@VUKThemeMeta { id: 'x'; }\n", {}},
		{"@VUKThemeVars --a: 1;\n", {}},
		{"", {}},
		{"@VUKThemeVars { --a: 1; } /* open", {}},
	};
	for (const BlockCase &c : cases)
		EXPECT_EQ(names_of(ParseThemeVariables(c.text)), c.names) << c.text;
}

TEST(ThemeVariablesParser, MarksEditableEntriesAndWarnsForAliasesAndExpressions)
{
	// Must be made before parsing, since the warnings are logged while the entries are read.
	log_capture logs;
	const std::vector<ThemeVariable> variables =
		parse_block("--size: 4px !editable;\n--color: #123456 !editable;\n--alias: var(--size) !editable;\n"
			    "--sum: calc(1px + 2px) !editable;\n--other: 4px !other;\n--last: 1;");
	// All six entries are kept: a mark that is refused or unknown costs the entry its editable
	// state, not its place. The unknown "!other" does so without a warning, as the log check below
	// shows.
	ASSERT_EQ(names_of(variables), (std::vector<std::string>{"size", "color", "alias", "sum", "other", "last"}));
	EXPECT_TRUE(variables[0].editable);
	EXPECT_TRUE(variables[1].editable);
	EXPECT_FALSE(variables[2].editable);
	EXPECT_FALSE(variables[3].editable);
	EXPECT_FALSE(variables[4].editable);
	EXPECT_EQ(logs.texts(LOG_WARNING),
		  (std::vector<std::string>{"Math or alias variable type cannot be editable: alias",
					    "Math or alias variable type cannot be editable: sum"}));
}

TEST(ThemeVariablesParser, PutsNestedExpressionsAheadOfTheirUser)
{
	// Traced through: the inner calc becomes a variable with a made-up name, max becomes a second
	// one, and only then is "a" added, with those two names as its operands. Going through the
	// list from the front, one meets each operand before the expression that uses it.
	const std::vector<ThemeVariable> variables = parse_block("--a: calc(calc(4px * 2) + max(1px, 2px));");
	ASSERT_EQ(variables.size(), 3u);
	const ThemeVariable &product = variables[0];
	const ThemeVariable &maximum = variables[1];
	const ThemeVariable &sum = variables[2];
	// Made-up names are not fixed, so the test checks the prefix here and, further down, that the
	// two names differ; equal names would make both operands of the sum the same variable.
	EXPECT_TRUE(product.name.startsWith("__unnamed_"));
	EXPECT_EQ(product.kind, ThemeVariable::Calc);
	EXPECT_EQ(value_text(product), "4px|*|2");
	EXPECT_EQ(maximum.kind, ThemeVariable::Max);
	EXPECT_EQ(value_text(maximum), "1px|,|2px");
	EXPECT_NE(product.name, maximum.name);
	EXPECT_EQ(sum.name, "a");
	EXPECT_EQ(sum.value.toStringList(), (QStringList{product.name, "+", maximum.name}));
}

TEST(ThemeVariablesParser, DrawsBikeshedColoursBelowHalfIntensity)
{
	// The colour is drawn at random, so one pass proves little; fifty draws make a component
	// outside the range likely to be noticed. The comparison is strict, so 126 is the highest
	// value allowed.
	for (int i = 0; i < 50; i++) {
		const std::vector<ThemeVariable> variables = parse_block("--a: bikeshed;\n--b: 1;");
		ASSERT_EQ(names_of(variables), (std::vector<std::string>{"a", "b"}));
		const QColor color = variables[0].value.value<QColor>();
		EXPECT_EQ(variables[0].kind, ThemeVariable::Color);
		EXPECT_LT(color.red(), 127);
		EXPECT_LT(color.green(), 127);
		EXPECT_LT(color.blue(), 127);
	}
}

namespace {

// ThemeMeta tests need real files, because the name and suffix of a file decide part of the result
// along with its contents.
class ThemeMetaParser : public ::testing::Test {
      protected:
	// Makes any folders in the name, replaces a file already there and returns the path in the
	// form that ParseThemeMeta takes. Binary mode keeps the line ends as written.
	QString Write(const std::string &name, const std::string &contents)
	{
		const fs::path path = folder.path / name;
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << contents;
		return QString::fromStdString(path.string());
	}

	TempFolder folder{"vuk-theme-meta"};
};

} // namespace

TEST_F(ThemeMetaParser, ReadsTheMetadataAndTheFileFacts)
{
	const QString path = Write("themes/Mine.Blue.vvt", "@VUKThemeMeta {\n"
							   "    name: 'Blue';\n"
							   "    id: \"org.example.Blue\";\n"
							   "    author: 'Someone \\'quoted\\'';\n"
							   "    extends: 'org.example.Base';\n"
							   "    dark: 'true';\n"
							   "    unknown: 'ignored';\n"
							   "}\n");
	const std::optional<ThemeEntry> theme = ParseThemeMeta(path);
	ASSERT_TRUE(theme);
	EXPECT_EQ(theme->id, "org.example.Blue");
	EXPECT_EQ(theme->name, "Blue");
	// The backslashes in the file only protect the quotes inside the string and are gone from the
	// value.
	EXPECT_EQ(theme->author, "Someone 'quoted'");
	EXPECT_EQ(theme->extends, "org.example.Base");
	EXPECT_TRUE(theme->isDark);
	EXPECT_TRUE(theme->isVisible);
	EXPECT_FALSE(theme->isBaseTheme);
	EXPECT_FALSE(theme->isHighContrast);
	EXPECT_EQ(theme->location, path);
	// Only the last suffix is removed, so a name may itself contain a dot: Mine.Blue.vvt gives
	// Mine.Blue.
	EXPECT_EQ(theme->filename, "Mine.Blue");
	// Reading one file records what it extends but does not look for that theme, so parent and
	// dependencies stay empty.
	EXPECT_TRUE(theme->parent.isEmpty());
	EXPECT_TRUE(theme->dependencies.isEmpty());
	EXPECT_FALSE(theme->usesFontScale);
	EXPECT_FALSE(theme->usesDensity);
}

TEST_F(ThemeMetaParser, TellsWhichFilesAreThemes)
{
	// The flags default to false, so a row for a file that is refused can end after is_theme.
	struct MetaCase {
		const char *file;
		const char *meta;
		bool is_theme;
		bool base = false;
		bool high_contrast = false;
		bool visible = false;
		bool dark = false;
	};
	// The suffix sets the rules and is case-sensitive. A .vbt is a base theme and stands alone;
	// .vvt and .vha need "extends", so b and e are refused while c and d pass. Name and id must
	// both be there, and an empty name is refused. Only "System" with a capital is hidden, and
	// only the exact text 'true' means dark.
	const MetaCase cases[] = {
		{"a.vbt", "name: 'A'; id: 'a';", true, true, false, true, false},
		{"b.vvt", "name: 'B'; id: 'b';", false},
		{"c.vvt", "name: 'C'; id: 'c'; extends: 'a';", true, false, false, true, false},
		{"d.vha", "name: 'D'; id: 'd'; extends: 'a';", true, false, true, true, false},
		{"e.vha", "name: 'E'; id: 'e';", false},
		{"System.vbt", "name: 'S'; id: 's'; dark: 'true';", true, true, false, false, true},
		{"system.vbt", "name: 'S'; id: 's'; dark: 'True';", true, true, false, true, false},
		{"f.VBT", "name: 'F'; id: 'f';", false},
		{"g.vbt", "name: 'G';", false},
		{"h.vbt", "id: 'h';", false},
		{"i.vbt", "name: ''; id: 'i';", false},
		{"j.vbt", "name: 'J'; id: bare; id: 'j';", true, true, false, true, false},
		{"k.vbt", "name: 'K'; id 'x'; id: 'k';", true, true, false, true, false},
		{"l.vbt", "name: 'L'; id: 'old'; id: 'l';", true, true, false, true, false},
	};
	for (const MetaCase &c : cases) {
		const QString path = Write(c.file, std::string("@VUKThemeMeta {\n") + c.meta + "\n}\n");
		const std::optional<ThemeEntry> theme = ParseThemeMeta(path);
		ASSERT_EQ(theme.has_value(), c.is_theme) << c.file;
		// Refused files have no entry to compare; going on would read through an empty optional.
		if (!theme)
			continue;
		EXPECT_EQ(theme->isBaseTheme, c.base) << c.file;
		EXPECT_EQ(theme->isHighContrast, c.high_contrast) << c.file;
		EXPECT_EQ(theme->isVisible, c.visible) << c.file;
		EXPECT_EQ(theme->isDark, c.dark) << c.file;
	}
	// The loop does not compare ids, so two rows are parsed again for theirs. In j the unquoted id
	// is dropped and the later one is used; in l both are valid and the last one wins.
	EXPECT_EQ(ParseThemeMeta(Write("j.vbt", "@VUKThemeMeta { name: 'J'; id: bare; id: 'j'; }"))->id, "j");
	EXPECT_EQ(ParseThemeMeta(Write("l.vbt", "@VUKThemeMeta { name: 'L'; id: 'old'; id: 'l'; }"))->id, "l");
}

TEST_F(ThemeMetaParser, ReadsTheMetadataWhereverTheBlockStands)
{
	// Neither the ordinary style rule nor the variables block in front stops the search for the
	// metadata.
	const std::optional<ThemeEntry> theme =
		ParseThemeMeta(Write("late.vbt", "QWidget { color: red; }\n@VUKThemeVars {\n--a: 1px;\n}\n"
						 "@VUKThemeMeta {\nname: 'Late';\nid: 'late';\n}\n"));
	ASSERT_TRUE(theme);
	EXPECT_EQ(theme->id, "late");
}

TEST_F(ThemeMetaParser, RefusesWhatCannotBeReadOrLexed)
{
	EXPECT_FALSE(ParseThemeMeta(QString::fromStdString((folder.path / "missing.vbt").string())));
	EXPECT_FALSE(ParseThemeMeta(Write("empty.vbt", "")));
	// The metadata is complete here, yet the unclosed comment behind it makes the whole file
	// unusable.
	EXPECT_FALSE(ParseThemeMeta(Write("open.vbt", "@VUKThemeMeta { name: 'A'; id: 'a'; }\n/* never closed")));
	EXPECT_FALSE(ParseThemeMeta(Write("nometa.vbt", "@VUKThemeVars { --a: 1; }")));
	// Without the opening brace the entries do not count as a block, although name and id are both
	// written correctly.
	EXPECT_FALSE(ParseThemeMeta(Write("nobrace.vbt", "@VUKThemeMeta name: 'A'; id: 'a';")));
}
