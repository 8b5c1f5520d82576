// The theme file parsers over the core's C-like lexer and preprocessor. Syntax errors go to the
// parser's own error list, which is dropped with it: a broken entry only loses that entry.
#include "app/themes/theme-parser.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "libvuk/util/cf-parser.h"
#include "libvuk/util/platform.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <charconv>
#include <memory>
#include <string>

namespace {

// Turns theme text into records through two separate entries: ParseThemeMeta opens a file and
// fills a ThemeEntry, while ParseThemeVariables takes a text and returns its variables. Each owns
// its parser through a ParserHandle, which frees it on every way out and cannot be copied, as two
// owners would free it twice. The helpers between them share one state, the parser's cursor: they
// expect it on a certain token and move it on as they read. After a failed entry the cursor goes
// to the next ";" and reading continues from there.
struct ParserHandle {
	ParserHandle() { cf_parser_init(&parser); }
	~ParserHandle() { cf_parser_free(&parser); }
	ParserHandle(const ParserHandle &) = delete;
	ParserHandle &operator=(const ParserHandle &) = delete;

	cf_parser parser;
};

QString token_text(const cf_parser *p)
{
	// A token is a pointer with a length, so the length must be passed: reading up to a null byte
	// would run past its end.
	return QString::fromUtf8(p->cur_token->str.array, static_cast<qsizetype>(p->cur_token->str.len));
}

std::string token_string(const cf_parser *p)
{
	return std::string(p->cur_token->str.array, p->cur_token->str.len);
}

bool token_is_kind(const cf_parser *p, cf_token_type type)
{
	return p->cur_token->type == type;
}

// The token's literal without quotes and escapes; empty when the token is not a quoted literal.
QString literal_text(const cf_parser *p)
{
	// The buffer comes from the core's allocator and is owned here, so it has to be released with
	// bfree and not with delete.
	const std::unique_ptr<char, decltype(&bfree)> text(
		cf_literal_to_str(p->cur_token->str.array, p->cur_token->str.len), bfree);
	return text ? QString::fromUtf8(text.get()) : QString();
}

// Leaves the cursor on the block's name; other "@" blocks are passed over whole.
bool find_block(cf_parser *p, const char *name)
{
	// The first test is for a text that starts with "@": the search moves on before it compares
	// and would miss that token.
	if (!cf_token_is(p, "@") && !cf_go_to_token(p, "@", nullptr))
		return false;
	for (;;) {
		if (!cf_next_token(p))
			return false;
		if (cf_token_is(p, name))
			return true;
		if (!cf_go_to_token(p, "@", nullptr))
			return false;
	}
}

bool move_to_entry_end(cf_parser *p)
{
	// A cursor already on ";" must stay there; searching on would reach the end of the next entry
	// and lose it.
	return cf_token_is(p, ";") || cf_go_to_token(p, ";", nullptr);
}

// Digits at the token's start in the base, up to the first other character; 0 without any.
uint64_t leading_number(const cf_parser *p, int base)
{
	// The zero also stands when the number is too large for 64 bits, as from_chars then leaves the
	// value alone. "12ab" gives 12 in base 10 and 4779 in base 16.
	uint64_t value = 0;
	const strref &str = p->cur_token->str;
	std::from_chars(str.array, str.array + str.len, value, base);
	return value;
}

int random_component()
{
	// Multiplying and shifting scales the 32 random bits to 0..126 without a division: 2147483648,
	// half the range, gives 63. The product needs the 64-bit type.
	const uint64_t r = QRandomGenerator::global()->generate();
	return static_cast<int>((r * 127) >> 32);
}

// An invalid colour on failure. The value is taken as 0xRRGGBB: rgb() components are not
// limited to 0..255 and spill into each other.
QColor ParseColorValue(cf_parser *p)
{
	// The colour is drawn anew at each parse, so the same file gives different colours when it is
	// read again.
	if (cf_token_is(p, "bikeshed")) {
		const int red = random_component();
		const int green = random_component();
		const int blue = random_component();
		return QColor(red, green, blue);
	}
	if (cf_token_is(p, "#")) {
		if (!cf_next_token(p))
			return {};
		// "fff" is 0x000fff: there is no short form.
		return QColor(static_cast<QRgb>(leading_number(p, 16)));
	}

	uint64_t components[3] = {};
	// The opening name is not checked here; read_value has done that. On a wrong token these calls
	// move the cursor to the ";", where the caller picks up again.
	if (cf_next_token_should_be(p, "(", ";", nullptr) != CF_OK)
		return {};
	for (int i = 0; i < 3; i++) {
		if (i > 0 && cf_next_token_should_be(p, ",", ";", nullptr) != CF_OK)
			return {};
		if (!cf_next_token(p))
			return {};
		components[i] = leading_number(p, 10);
	}
	if (cf_next_token_should_be(p, ")", ";", nullptr) != CF_OK)
		return {};
	// rgb(255, 128, 0) gives 0xff8000. This QColor constructor ignores the alpha bits, so the
	// result is opaque.
	return QColor(static_cast<QRgb>(components[0] << 16 | components[1] << 8 | components[2]));
}

// The cursor is on "var"; on success it is on the closing ")".
bool ParseVarReference(cf_parser *p, QString &name)
{
	// The two dashes arrive as separate tokens and are dropped: var(--gap) yields "gap", the form
	// in which ParseThemeVariables stores names.
	for (const char *expected : {"(", "-", "-"})
		if (cf_next_token_should_be(p, expected, ";", nullptr) != CF_OK)
			return false;
	if (!cf_next_token(p))
		return false;
	name = token_text(p);
	if (cf_next_token_should_be(p, ")", ";", nullptr) != CF_OK)
		return false;
	return !name.isEmpty();
}

std::optional<ThemeVariable::Kind> math_kind(const cf_parser *p)
{
	if (cf_token_is(p, "calc"))
		return ThemeVariable::Calc;
	if (cf_token_is(p, "min"))
		return ThemeVariable::Min;
	if (cf_token_is(p, "max"))
		return ThemeVariable::Max;
	return std::nullopt;
}

// The cursor is on "calc", "min" or "max"; nested expressions become unnamed variables of the list.
bool ParseMathArguments(cf_parser *p, QStringList &arguments, std::vector<ThemeVariable> &variables)
{
	if (cf_next_token_should_be(p, "(", ";", nullptr) != CF_OK)
		return false;
	if (!cf_next_token(p) || cf_token_is(p, ")"))
		return false;
	for (;;) {
		if (cf_token_is(p, ";"))
			return !arguments.isEmpty();
		if (const std::optional<ThemeVariable::Kind> kind = math_kind(p)) {
			ThemeVariable nested;
			// The name shares one table with the variables of other files, where equal names
			// replace each other, so it is random. Its leading underscore also makes
			// ParseMathOperand look it up instead of reading a number.
			nested.name = QStringLiteral("__unnamed_%1").arg(QRandomGenerator::global()->generate64());
			nested.kind = *kind;
			QStringList nested_arguments;
			// The inner call ends on its own ")", which the cf_next_token below steps past before
			// the outer list goes on. It has also added its own nested variables by then, so the
			// innermost come first.
			if (!ParseMathArguments(p, nested_arguments, variables))
				return false;
			nested.value = nested_arguments;
			variables.push_back(nested);
			arguments.append(nested.name);
		} else if (cf_token_is(p, "var")) {
			QString name;
			if (!ParseVarReference(p, name))
				return false;
			arguments.append(name);
		} else {
			// Operators and commas are stored as they stand, in line with the operands:
			// calc(var(--gap) * 2) becomes "gap", "*", "2". Nothing is checked here;
			// EvaluateCalcExpression judges count and operator when the value is needed.
			arguments.append(token_text(p));
		}
		if (!cf_next_token(p))
			return false;
		if (cf_token_is(p, ")"))
			return !arguments.isEmpty();
	}
}

void read_number(const cf_parser *p, ThemeVariable &variable)
{
	// The copy supplies the terminating null that os_strtod relies on and the token lacks.
	const std::string text = token_string(p);
	variable.value = os_strtod(text.c_str());
	variable.kind = ThemeVariable::Number;
	// The suffix starts at the first character that is no digit, point or blank: "12px" becomes a
	// Size with "px", "1.5" stays a Number.
	for (size_t i = 0; i < text.size(); i++) {
		const char c = text[i];
		if ((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '\t')
			continue;
		variable.suffix = QString::fromStdString(text.substr(i));
		variable.kind = ThemeVariable::Size;
		break;
	}
}

// The cursor is on the value's first token and ends on the last token the value used.
bool read_value(cf_parser *p, ThemeVariable &variable, std::vector<ThemeVariable> &variables)
{
	if (token_is_kind(p, CFTOKEN_NUM)) {
		read_number(p, variable);
		return true;
	}
	if (cf_token_is(p, "rgb") || cf_token_is(p, "#") || cf_token_is(p, "bikeshed")) {
		const QColor color = ParseColorValue(p);
		if (!color.isValid())
			return false;
		variable.kind = ThemeVariable::Color;
		variable.value = color;
		return true;
	}
	if (cf_token_is(p, "var")) {
		QString name;
		if (!ParseVarReference(p, name))
			return false;
		variable.kind = ThemeVariable::Alias;
		variable.value = name;
		return true;
	}
	if (const std::optional<ThemeVariable::Kind> kind = math_kind(p)) {
		QStringList arguments;
		if (!ParseMathArguments(p, arguments, variables))
			return false;
		variable.kind = *kind;
		variable.value = arguments;
		return true;
	}
	// Comes last because it accepts each token the tests above did not recognise and cannot fail.
	variable.kind = ThemeVariable::String;
	variable.value = literal_text(p);
	return true;
}

bool can_be_editable(ThemeVariable::Kind kind)
{
	// The remaining kinds hold names or argument lists, so they have no value of their own to
	// edit.
	return kind == ThemeVariable::Color || kind == ThemeVariable::Size || kind == ThemeVariable::Number ||
	       kind == ThemeVariable::String;
}

// Unknown keys are ignored and a repeated key overwrites the earlier value. Only the exact text
// "true" makes a theme dark.
void set_meta_value(ThemeEntry &entry, const QString &key, const QString &value)
{
	if (key == QLatin1String("dark"))
		entry.isDark = value == QLatin1String("true");
	else if (key == QLatin1String("extends"))
		entry.extends = value;
	else if (key == QLatin1String("author"))
		entry.author = value;
	else if (key == QLatin1String("id"))
		entry.id = value;
	else if (key == QLatin1String("name"))
		entry.name = value;
}

} // namespace

std::optional<ThemeEntry> ParseThemeMeta(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly))
		return std::nullopt;
	const QByteArray content = file.readAll();

	ParserHandle handle;
	cf_parser *p = &handle.parser;
	if (!cf_parser_parse(p, content.constData(), path.toUtf8().constData()))
		return std::nullopt;
	if (!find_block(p, "VUKThemeMeta"))
		return std::nullopt;
	if (!cf_next_token(p) || !cf_token_is(p, "{"))
		return std::nullopt;

	ThemeEntry entry;
	for (;;) {
		// A text that ends inside the block makes the whole file no theme, whatever was read
		// before.
		if (!cf_next_token(p))
			return std::nullopt;
		// The closing "}" ends the block this way.
		if (!token_is_kind(p, CFTOKEN_NAME)) {
			// Leaves the loop instead of failing, because this is the normal end; the checks after
			// the loop decide whether the entry is complete.
			cf_adderror_expecting(p, "name");
			break;
		}
		const QString key = token_text(p);
		// The failed call has already moved to the ";", so the next round starts on the following
		// key.
		if (cf_next_token_should_be(p, ":", ";", nullptr) != CF_OK)
			continue;
		if (!cf_next_token(p))
			return std::nullopt;
		// Values must be quoted, true and false included; an entry with a bare word is skipped.
		if (cf_expect_token_kind(p, CFTOKEN_STRING, "value", ";") != CF_OK)
			continue;
		set_meta_value(entry, key, literal_text(p));
		if (!cf_go_to_token(p, ";", nullptr))
			return std::nullopt;
	}

	const QFileInfo info(path);
	// The kind of theme follows from the file's extension, not its content, and must be known
	// before the last check: only a base theme may leave extends empty.
	entry.isBaseTheme = info.suffix() == QLatin1String("vbt");
	entry.isHighContrast = path.endsWith(QLatin1String(".vha"));
	entry.isVisible = !path.contains(QLatin1String("System"));
	entry.location = info.absoluteFilePath();
	// Cuts at the last dot only: "Night.v2.vvt" gives "Night.v2".
	entry.filename = info.completeBaseName();
	if (entry.id.isEmpty() || entry.name.isEmpty() || (!entry.isBaseTheme && entry.extends.isEmpty()))
		return std::nullopt;
	return entry;
}

// An entry reads --name: value; with an optional !editable before the ";". When the text ends
// early or a token does not fit, the variables read so far are returned, so one bad spot does not
// cost those before it.
std::vector<ThemeVariable> ParseThemeVariables(const char *text)
{
	std::vector<ThemeVariable> variables;
	ParserHandle handle;
	cf_parser *p = &handle.parser;
	if (!cf_parser_parse(p, text, nullptr))
		return variables;
	if (!find_block(p, "VUKThemeVars"))
		return variables;
	if (!cf_next_token(p) || !cf_token_is(p, "{"))
		return variables;

	for (;;) {
		// The closing "}" ends the block this way.
		if (!cf_next_token(p) || !cf_token_is(p, "-"))
			return variables;
		// As in the metadata block, failure leaves the cursor on the ";" and the next round begins
		// a new entry.
		if (cf_next_token_should_be(p, "-", ";", nullptr) != CF_OK)
			continue;
		if (!cf_next_token(p))
			return variables;
		if (!token_is_kind(p, CFTOKEN_NAME)) {
			cf_adderror_expecting(p, "key");
			return variables;
		}
		const QString key = token_text(p);
		ThemeVariable variable;
		variable.name = key;
		// "os_win_gap" is listed under the name "gap", while a key of just the prefix keeps its
		// name, as nothing would remain of it.
		const QLatin1String windows_prefix("os_win_");
		if (key.startsWith(windows_prefix) && key.size() > windows_prefix.size())
			variable.name = key.mid(windows_prefix.size());

		if (cf_next_token_should_be(p, ":", ";", nullptr) != CF_OK)
			continue;
		if (!cf_next_token(p))
			return variables;
		// Names beginning with "vuk" belong to the built-in variables.
		if (key.startsWith(QLatin1String("vuk")) || !read_value(p, variable, variables)) {
			if (!move_to_entry_end(p))
				return variables;
			continue;
		}

		// The value ended on its own last token, so one step brings the cursor to "!" or ";".
		if (!cf_next_token(p))
			return variables;
		// No recovery token is given here, since the call to move_to_entry_end below finds the ";"
		// in either case.
		if (cf_token_is(p, "!") && cf_next_token_should_be(p, "editable", nullptr, nullptr) == CF_OK) {
			// A variable that cannot be editable only loses the mark; it is still added.
			if (can_be_editable(variable.kind))
				variable.editable = true;
			else
				blog(LOG_WARNING, "Math or alias variable type cannot be editable: %s",
				     variable.name.toUtf8().constData());
		}
		variables.push_back(variable);
		if (!move_to_entry_end(p))
			return variables;
	}
}
