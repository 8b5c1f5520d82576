// Theme variables turned into style-sheet text and palette colours: aliases, expressions with their
// exact failure lines, number text, whole pixels, block stripping and palette roles and groups.
#include "app/themes/theme-expressions.hpp"
#include "app/themes/theme-parser.hpp"
#include "app/themes/theme-style.hpp"

#include "libvuk/log-capture.hpp"

#include <QColor>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The variables of a block, by name, as a theme's application gathers them.
ThemeVariables table(const std::string &entries)
{
	// The entries go through the real parser inside a variables block, so each variable gets the
	// kind that its text earns in a theme file.
	ThemeVariables variables;
	const std::string text = "@VUKThemeVars {\n" + entries + "\n}\n";
	for (const ThemeVariable &variable : ParseThemeVariables(text.c_str()))
		variables.insert(variable.name, variable);
	return variables;
}

// Evaluates the named variable as its own kind from nesting level 0 and returns the result text. A
// name missing from the table is not caught here, so callers pass names they have put in.
std::string evaluate(const ThemeVariables &variables, const char *name)
{
	// A const reference also works if the lookup returns a temporary, which then lives as long as
	// the reference.
	const ThemeVariable &variable = variables[QString::fromLatin1(name)];
	return EvaluateCalcExpression(variables, variable, variable.kind, 0).toStdString();
}

// One block of entries, the text that --x must evaluate to, and the full ordered list of warnings
// and errors. An empty list means that the evaluation has to stay silent.
struct ExpressionCase {
	const char *entries;
	const char *result;
	std::vector<std::string> errors;
};

} // namespace

TEST(ThemeNumberText, WritesWholeNumbersBareAndOthersWithSixDecimals)
{
	// Large values must not switch to an exponent, so 1e6 comes out as 1000000, while 1.0 / 3 is
	// cut to six decimals.
	const std::pair<double, const char *> cases[] = {
		{12, "12"}, {6.5, "6.500000"}, {0.25, "0.250000"}, {-3, "-3"}, {1e6, "1000000"}, {1.0 / 3, "0.333333"},
	};
	for (const auto &[value, text] : cases)
		EXPECT_EQ(ThemeNumberText(value).toStdString(), text) << value;
}

TEST(ThemeExpressions, ComputesOrFailsWithTheExactLine)
{
	// One bare number takes the suffix of the other operand, so 1.5em + 1 gives 2.500000em and
	// max(3, 5px) gives 5px. A reference is followed through aliases first: --t leads to --s,
	// which is 4px, and doubling it gives 8px. A result of exactly zero counts as a failure, as
	// 4px - 4px shows, and 1e999 overflows a double to infinity. When an inner step fails, its
	// line comes before those of the outer steps.
	const ExpressionCase cases[] = {
		{"--x: min(4px, 4px);", "4px", {}},
		{"--x: max(3, 5px);", "5px", {}},
		{"--x: min(2em, 1);", "1em", {}},
		{"--x: calc(13px / 2);", "6.500000px", {}},
		{"--x: calc(1.5em + 1);", "2.500000em", {}},
		{"--x: calc(2 * 3px);", "6px", {}},
		{"--x: calc(1 / 3);", "0.333333", {}},
		{"--x: calc(5px - 7px);", "-2px", {}},
		{"--s: 4px;\n--t: var(--s);\n--x: calc(var(--t) * 2);", "8px", {}},
		{"--x: calc(calc(2px * 3) + 1px);", "7px", {}},
		{"--x: calc(4px - 4px);",
		 "'Invalid expression'",
		 {"Invalid calc() resulted in non-normal number: 4.000000 - 4.000000 = 0.000000"}},
		{"--x: calc(1em + 2px);",
		 "'Invalid expression'",
		 {"Math operation requires suffixes to match or only one to be present! em != px"}},
		{"--x: calc(4px +);",
		 "'Invalid expression'",
		 {"Math parse had invalid number of arguments: 2 (4px, +)"}},
		{"--x: calc(4px);", "'Invalid expression'", {"Math parse had invalid number of arguments: 1 (4px)"}},
		{"--x: calc(1px + 2px + 3px);",
		 "'Invalid expression'",
		 {"Math parse had invalid number of arguments: 5 (1px, +, 2px, +, 3px)"}},
		{"--x: calc(4px % 2px);", "'Invalid expression'", {"Unknown/invalid calc() operator: %"}},
		{"--x: calc(4px , 2px);", "'Invalid expression'", {"Unknown/invalid calc() operator: ,"}},
		{"--x: min(4px + 2px);", "'Invalid expression'", {"Invalid math separator: +"}},
		{"--x: max(4px);", "'Invalid expression'", {"Math parse had invalid number of arguments: 1 (4px)"}},
		{"--s: 'text';\n--x: calc(var(--s) + 1px);",
		 "'Invalid expression'",
		 {"Math operand is not a size or number: s text 3"}},
		{"--c: #ff0000;\n--x: calc(2 * var(--c));",
		 "'Invalid expression'",
		 {"Math operand is not a size or number: c #ff0000 0"}},
		{"--x: calc(var(--missing) + 1px);",
		 "'Invalid expression'",
		 {"Variable \"missing\" (aliased by \"missing\") does not exist!",
		  "Math operand is not a size or number: missing missing 4"}},
		{"--x: calc(calc(1px - 3px) * 2);",
		 "'Invalid expression'",
		 {"Variable \"-2px\" (aliased by \"-2px\") does not exist!",
		  "Math operand is not a size or number: -2px -2px 4"}},
		{"--x: calc(calc(1px - 1px) * 2);",
		 "'Invalid expression'",
		 {"Invalid calc() resulted in non-normal number: 1.000000 - 1.000000 = 0.000000",
		  "Variable \"'Invalid expression'\" (aliased by \"'Invalid expression'\") does not exist!",
		  "Math operand is not a size or number: 'Invalid expression' 'Invalid expression' 4"}},
		{"--x: calc(1e999 * 2);",
		 "'Invalid expression'",
		 {"At least one invalid math value: op1: inf, op2: 2.000000"}},
	};
	// The table and the log capture are new for each case, so neither variables nor lines carry
	// over to the next one.
	for (const ExpressionCase &c : cases) {
		const ThemeVariables variables = table(c.entries);
		// The capture starts after parsing, so the list holds what the evaluation logs and nothing
		// from the parser.
		log_capture logs;
		EXPECT_EQ(evaluate(variables, "x"), c.result) << c.entries;
		EXPECT_EQ(logs.warnings_and_errors(), c.errors) << c.entries;
	}
}

TEST(ThemeExpressions, RefusesAKindThatIsNoExpression)
{
	const ThemeVariables variables = table("--x: 4px;");
	log_capture logs;
	// Size is not a kind of expression, so the call must hand back the shared failure text and log
	// one error, even though 4px is a valid value in itself.
	EXPECT_EQ(EvaluateCalcExpression(variables, variables["x"], ThemeVariable::Size, 0), invalidThemeExpression);
	EXPECT_EQ(logs.texts(LOG_ERROR), std::vector<std::string>{"Invalid type for math operation!"});
}

TEST(ThemeExpressions, StopsNestingAtTenLevels)
{
	// x0 uses x1, ..., and the last one is a plain sum: levels deep counts the expressions.
	const auto chain = [](int levels) {
		// Builds a chain whose result shows its depth. With three levels, x2 is 1px + 1px = 2px,
		// x1 adds 1px for 3px and x0 gives 4px, so n levels give n + 1 pixels.
		std::string entries;
		for (int i = 0; i < levels - 1; i++)
			entries += "--x" + std::to_string(i) + ": calc(var(--x" + std::to_string(i + 1) + ") + 1px);\n";
		// The last link refers to no further variable, which ends the chain.
		entries += "--x" + std::to_string(levels - 1) + ": calc(1px + 1px);";
		return table(entries);
	};

	log_capture ten_logs;
	// Ten levels are the most that still work: 2px from the last one and 1px from each of the nine
	// above it make 11px.
	EXPECT_EQ(evaluate(chain(10), "x0"), "11px");
	EXPECT_TRUE(ten_logs.warnings_and_errors().empty());

	log_capture eleven_logs;
	EXPECT_EQ(evaluate(chain(11), "x0"), "'Invalid expression'");
	// Just the first line is compared, because the levels above the refused one can add their own
	// lines as the failure travels up.
	EXPECT_EQ(eleven_logs.texts(LOG_ERROR).front(), "Maximum recursion levels hit!");

	log_capture self_logs;
	EXPECT_EQ(evaluate(table("--x: calc(var(--x) + 1px);"), "x"), "'Invalid expression'");
	const std::vector<std::string> errors = self_logs.texts(LOG_ERROR);
	// A variable that uses itself has no natural end, so the level limit is what stops it. Each
	// level follows one reference, so the limit is hit once.
	EXPECT_EQ(std::count(errors.begin(), errors.end(), "Maximum recursion levels hit!"), 1);
}

TEST(ThemeAliases, ResolvesChainsToTheLastVariable)
{
	const ThemeVariables variables = table("--a: var(--b);\n--b: var(--c);\n--c: #102030;\n--d: 4px;");
	// This has to be a copy, because resolving overwrites the variable passed in with the one at
	// the end of the chain.
	ThemeVariable variable = variables["a"];
	EXPECT_TRUE(ResolveVariableAlias(variables, variable));
	// The name changes along with the kind and the value, so after resolving, the variable no
	// longer tells which alias it started from.
	EXPECT_EQ(variable.name, "c");
	EXPECT_EQ(variable.kind, ThemeVariable::Color);
	EXPECT_EQ(variable.value.value<QColor>(), QColor(0x10, 0x20, 0x30));

	// A variable that is no alias counts as resolved and keeps its own name.
	ThemeVariable plain = variables["d"];
	EXPECT_TRUE(ResolveVariableAlias(variables, plain));
	EXPECT_EQ(plain.name, "d");
}

TEST(ThemeAliases, FailsOnAMissingNameOrAChainThatComesBack)
{
	// The entries and the single error expected when --a is resolved.
	struct AliasCase {
		const char *entries;
		std::string error;
	};
	// The message names the target where following stops and the variable it started from. In a
	// loop that is the first target met twice: a leading to b, c and back to b reports b, and a
	// leading to b and back to a goes on to b again and also reports b.
	const AliasCase cases[] = {
		{"--a: var(--b);\n--b: var(--gone);", "Variable \"gone\" (aliased by \"a\") does not exist!"},
		{"--a: var(--b);\n--b: var(--a);", "Variable \"b\" (aliased by \"a\") does not exist!"},
		{"--a: var(--a);", "Variable \"a\" (aliased by \"a\") does not exist!"},
		{"--a: var(--b);\n--b: var(--c);\n--c: var(--b);", "Variable \"b\" (aliased by \"a\") does not exist!"},
	};
	for (const AliasCase &c : cases) {
		const ThemeVariables variables = table(c.entries);
		ThemeVariable variable = variables["a"];
		log_capture logs;
		EXPECT_FALSE(ResolveVariableAlias(variables, variable)) << c.entries;
		// A failed resolution leaves the passed variable as it was, still an alias under its first
		// name, so a caller can go on using it.
		EXPECT_EQ(variable.kind, ThemeVariable::Alias) << c.entries;
		EXPECT_EQ(variable.name, "a") << c.entries;
		EXPECT_EQ(logs.texts(LOG_ERROR), std::vector<std::string>{c.error}) << c.entries;
	}
}

TEST(ThemeStyleSheet, ReplacesReferencesWithTheirValues)
{
	// Holds a value of each kind together with a failing sum and two aliases that point at each
	// other.
	const ThemeVariables variables = table("--color: #1E90FF;\n--alias: var(--color);\n--size: 1.5em;\n"
					       "--count: 12;\n--font: 'Open Sans';\n--sum: calc(13px / 2);\n"
					       "--bad: calc(1em + 1px);\n--loop: var(--loop2);\n--loop2: var(--loop);");
	log_capture logs;
	const QString sheet = BuildThemeStyleSheet(
		variables, {"a { color: var(--color); border-color: var(--alias); }\n"
			    "b { margin: var(--size); x: var(--count); font-family: var(--font); }\n"
			    "c { padding: var(--sum); y: var(--bad); }\n"
			    "d { z: var(--loop); w: var(--nothing); v: var( --color); u: var(--COLOR); }\n"});
	// Colours come out in lower case, strings lose their quotes, and 13px / 2 = 6.5px is rounded
	// to 7px. A failed sum is written as its failure text. References that lead nowhere stay as
	// typed, and so do those with a space inside the brackets or with other letter case. The
	// newline in front is the one put before each file.
	EXPECT_EQ(sheet.toStdString(), "\na { color: #1e90ff; border-color: #1e90ff; }\n"
				       "b { margin: 1.500000em; x: 12; font-family: Open Sans; }\n"
				       "c { padding: 7px; y: 'Invalid expression'; }\n"
				       "d { z: var(--loop); w: var(--nothing); v: var( --color); u: var(--COLOR); }\n");
	const std::vector<std::string> errors = logs.texts(LOG_ERROR);
	// The lines are searched for and not compared as a list, since both ends of the loop may be
	// reported and their order does not matter.
	EXPECT_NE(std::find(errors.begin(), errors.end(),
			    "Math operation requires suffixes to match or only one to be present! em != px"),
		  errors.end());
	EXPECT_NE(std::find(errors.begin(), errors.end(), "Variable \"loop2\" (aliased by \"loop\") does not exist!"),
		  errors.end());
}

TEST(ThemeStyleSheet, RoundsPixelsToWholeOnesAwayFromZero)
{
	// Halves tell the rounding modes apart: 2.5px must give 3px, where rounding to even would give
	// 2px, and 0px - 2.5px must give -3px and not -2px. Sizes in em keep their decimals.
	const std::pair<const char *, const char *> cases[] = {
		{"0.5px", "1px"},
		{"1.4px", "1px"},
		{"2.5px", "3px"},
		{"6.5px", "7px"},
		{"12px", "12px"},
		{"1.5em", "1.500000em"},
		{"calc(0px - 2.5px)", "-3px"},
	};
	for (const auto &[value, expected] : cases) {
		const ThemeVariables variables = table(std::string("--v: ") + value + ";");
		// The sheet is nothing but the reference, so the output is the newline before the file
		// followed by the bare value.
		EXPECT_EQ(BuildThemeStyleSheet(variables, {"var(--v)"}).toStdString(), std::string("\n") + expected)
			<< value;
	}
}

TEST(ThemeStyleSheet, CutsOffTheBlocksOfEachFileInChainOrder)
{
	// The table says 2px while the block in the base file says 1px, which shows that values come
	// from the table and not from the text being cut.
	const ThemeVariables variables = table("--a: 2px;");
	// Text before and between the blocks goes too: a file's output starts right after its last
	// block, whichever block that is. The newline behind that closing brace stays, which gives two
	// newlines before base and variant but one before plain.
	const QString base =
		"before\n@VUKThemeMeta {\nid: 'b';\n}\n@VUKThemeVars {\n--a: 1px;\n}\nbase { m: var(--a); }";
	const QString swapped = "@VUKThemeVars {\n--a: 2px;\n}\nbetween\n@VUKThemeMeta {\nid: 'v';\n}\nvariant { }";
	const QString plain = "plain { }";
	EXPECT_EQ(BuildThemeStyleSheet(variables, {base, swapped, plain}).toStdString(),
		  "\n\nbase { m: 2px; }\n\nvariant { }\nplain { }");
	// A block without its closing brace is not cut, and the text is kept whole.
	EXPECT_EQ(BuildThemeStyleSheet(variables, {"@VUKThemeMeta { id: 'x';"}).toStdString(),
		  "\n@VUKThemeMeta { id: 'x';");
}

TEST(ThemePalette, SetsRolesOfAllGroupsOrOfOne)
{
	// Black everywhere makes a changed role easy to see. This constructor has no argument for the
	// link colour, so that role is compared with the base palette below and not with black.
	const QPalette base(Qt::black, Qt::black, Qt::black, Qt::black, Qt::black, Qt::black, Qt::black, Qt::black,
			    Qt::black);
	// A name is the prefix, a role and optionally a group. Role and group ignore letter case, the
	// prefix does not, so --Palette_light sets nothing. Without a group the colour goes to all
	// three groups, and NORMAL means the active one. Values that are no colour, and names with a
	// fourth part, are passed over.
	const ThemeVariables variables =
		table("--red: #ff0000;\n--palette_window: #102030;\n--palette_windowtext_disabled: #405060;\n"
		      "--palette_Highlight: var(--red);\n--palette_text_NORMAL: #0000ff;\n"
		      "--palette_base: 'text';\n--palette_button: 4px;\n--Palette_light: #ffffff;\n"
		      "--palette_window_disabled_extra: #ffffff;\n--palette_link: var(--nothing);");
	log_capture logs;
	const QPalette palette = BuildThemePalette(variables, base);

	for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
		EXPECT_EQ(palette.color(group, QPalette::Window), QColor(0x10, 0x20, 0x30)) << group;
		EXPECT_EQ(palette.color(group, QPalette::Highlight), QColor(Qt::red)) << group;
		EXPECT_EQ(palette.color(group, QPalette::Base), QColor(Qt::black)) << group;
		EXPECT_EQ(palette.color(group, QPalette::Button), QColor(Qt::black)) << group;
		EXPECT_EQ(palette.color(group, QPalette::Light), QColor(Qt::black)) << group;
		EXPECT_EQ(palette.color(group, QPalette::Link), base.color(group, QPalette::Link)) << group;
	}
	EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(0x40, 0x50, 0x60));
	EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
	EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(Qt::blue));
	EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
	// Only warnings are compared here, so an error line about the alias to a missing variable
	// would not fail the test.
	EXPECT_EQ(logs.texts(LOG_WARNING), std::vector<std::string>{});
}

TEST(ThemePalette, WarnsOfUnknownRolesAndGroupsAndSkipsThem)
{
	// One palette entry and the single warning it must cause.
	struct PaletteCase {
		const char *entry;
		std::string warning;
	};
	// The warning repeats the role or group as typed, even when it is empty. In the third case the
	// role is valid, and the unknown group must not be taken to mean all groups.
	const PaletteCase cases[] = {
		{"--palette_frobnicate: #ffffff;", "Palette role \"frobnicate\" is not valid!"},
		{"--palette_: #ffffff;", "Palette role \"\" is not valid!"},
		{"--palette_window_Sideways: #ffffff;", "Palette group \"Sideways\" is not valid!"},
		// The count of the enumeration is no colour role; setting it would write past the roles.
		{"--palette_NColorRoles: #ffffff;", "Palette role \"NColorRoles\" is not valid!"},
	};
	const QPalette base(Qt::black);
	for (const PaletteCase &c : cases) {
		log_capture logs;
		const QPalette palette = BuildThemePalette(table(c.entry), base);
		EXPECT_EQ(logs.texts(LOG_WARNING), std::vector<std::string>{c.warning}) << c.entry;
		// The window colour shows that the entry with the unknown group was dropped as a whole.
		EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window),
			  base.color(QPalette::Active, QPalette::Window))
			<< c.entry;
	}
}
