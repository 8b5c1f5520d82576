// Alias chains and calc(), min() and max() of theme variables. Every failure is logged and gives
// the quoted failure text, so a broken expression never stops a theme from being applied.
#include "app/themes/theme-expressions.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/platform.h"

#include <QSet>

#include <cmath>

namespace {

// Expressions that use themselves end here.
constexpr int max_expression_depth = 10;

QByteArray utf8(const QString &text)
{
	return text.toUtf8();
}

// The kinds whose value is a list of arguments instead of a single value.
bool is_math(ThemeVariable::Kind kind)
{
	return kind == ThemeVariable::Calc || kind == ThemeVariable::Min || kind == ThemeVariable::Max;
}

// Returns the failure text after logging, so a check can log and leave in one return statement.
QString invalid(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	blogva(LOG_ERROR, format, args);
	va_end(args);
	return invalidThemeExpression;
}

// A leading number with the rest, from the first character that is neither a digit nor ".", as
// its unit.
ThemeVariable number_operand(const QString &text)
{
	ThemeVariable operand;
	operand.name = text;
	operand.value = os_strtod(text.toUtf8().constData());
	operand.kind = ThemeVariable::Number;
	// "12.5px" stops at the "p" and becomes a Size of 12.5 with the suffix "px"; "12" runs to the
	// end and stays a Number.
	for (qsizetype i = 0; i < text.size(); i++) {
		if ((text[i] >= u'0' && text[i] <= u'9') || text[i] == u'.')
			continue;
		operand.suffix = text.mid(i);
		operand.kind = ThemeVariable::Size;
		break;
	}
	return operand;
}

} // namespace

const QString invalidThemeExpression = QStringLiteral("'Invalid expression'");

QString ThemeNumberText(double value)
{
	return value == std::ceil(value) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 6);
}

bool ResolveVariableAlias(const ThemeVariables &variables, ThemeVariable &variable)
{
	if (variable.kind != ThemeVariable::Alias)
		return true;

	QString key = variable.value.toString();
	QSet<QString> visited;
	// Each round looks up one name. For a loop such as a to b to a, the third lookup finds "a"
	// already visited and ends with the same log line as a missing name.
	for (;;) {
		const auto found = variables.constFind(key);
		if (found == variables.cend() || visited.contains(key)) {
			blog(LOG_ERROR, "Variable \"%s\" (aliased by \"%s\") does not exist!", utf8(key).constData(),
			     utf8(variable.name).constData());
			return false;
		}
		if (found->kind != ThemeVariable::Alias) {
			// The copy brings the target's name along, so a caller that still needs the alias's
			// own name must take it from elsewhere.
			variable = *found;
			return true;
		}
		visited.insert(key);
		key = found->value.toString();
	}
}

std::optional<ThemeVariable> ParseMathOperand(const ThemeVariables &variables, const QString &text, int depth)
{
	ThemeVariable operand;
	// The first character alone decides: text that begins with a digit is a literal, and
	// everything else, "-5px" or ".5" included, is looked up as a variable name.
	if (!text.isEmpty() && text[0] >= u'0' && text[0] <= u'9') {
		operand = number_operand(text);
	} else {
		operand.name = text;
		operand.kind = ThemeVariable::Alias;
		operand.value = text;
		// The result can be ignored: a failed lookup leaves the kind at Alias, which the kind test
		// below turns down.
		ResolveVariableAlias(variables, operand);
		// The value of a nested expression is read back from its text: a negative or failed
		// one is no longer a number then.
		if (is_math(operand.kind))
			return ParseMathOperand(
				variables, EvaluateCalcExpression(variables, operand, operand.kind, depth + 1), depth);
	}
	if (operand.kind != ThemeVariable::Number && operand.kind != ThemeVariable::Size) {
		blog(LOG_ERROR, "Math operand is not a size or number: %s %s %d", utf8(operand.name).constData(),
		     utf8(operand.value.toString()).constData(), static_cast<int>(operand.kind));
		return std::nullopt;
	}
	return operand;
}

// Expects the arguments as operand, operator, operand: "10px", "+", "2" under Calc give "12px".
// Operands that are expressions themselves come back here through ParseMathOperand one level
// deeper, and their failure text is then no operand, so one failure passes up through every
// enclosing expression.
QString EvaluateCalcExpression(const ThemeVariables &variables, const ThemeVariable &variable, ThemeVariable::Kind kind,
			       int depth)
{
	// Callers start at 0, so levels 0 to 9 are evaluated. Both operands are worked out before
	// either is checked, so an expression that names itself twice doubles the calls with each
	// level; raising the limit is costly.
	if (depth >= max_expression_depth)
		return invalid("Maximum recursion levels hit!");
	if (!is_math(kind))
		return invalid("Invalid type for math operation!");

	const QStringList arguments = variable.value.toStringList();
	const auto count_error = [&arguments]() {
		return invalid("Math parse had invalid number of arguments: %lld (%s)",
			       static_cast<long long>(arguments.size()), utf8(arguments.join(", ")).constData());
	};
	// The operator is read next, so two entries must exist; the exact count is tested after it,
	// which lets a wrong operator be reported as such.
	if (arguments.size() < 2)
		return count_error();
	const QString &operation = arguments[1];
	if (kind == ThemeVariable::Calc) {
		if (operation != u"+" && operation != u"-" && operation != u"*" && operation != u"/")
			return invalid("Unknown/invalid calc() operator: %s", utf8(operation).constData());
	} else if (operation != u",") {
		return invalid("Invalid math separator: %s", utf8(operation).constData());
	}
	// Longer chains are not evaluated: "1", "+", "2", "+", "3" has five entries and fails. They
	// have to be written as nested expressions.
	if (arguments.size() != 3)
		return count_error();

	const std::optional<ThemeVariable> first = ParseMathOperand(variables, arguments[0], depth);
	const std::optional<ThemeVariable> second = ParseMathOperand(variables, arguments[2], depth);
	if (!first || !second)
		return invalidThemeExpression;
	// A bare number takes the other side's unit, so 2 * 8px is 16px, while 1em + 8px cannot be
	// converted and fails.
	if (!first->suffix.isEmpty() && !second->suffix.isEmpty() && first->suffix != second->suffix)
		return invalid("Math operation requires suffixes to match or only one to be present! %s != %s",
			       utf8(first->suffix).constData(), utf8(second->suffix).constData());

	const double a = first->value.toDouble();
	const double b = second->value.toDouble();
	if (!std::isfinite(a) || !std::isfinite(b))
		return invalid("At least one invalid math value: op1: %f, op2: %f", a, b);

	double result;
	if (kind == ThemeVariable::Calc) {
		const char op = operation[0].toLatin1();
		// Division by zero needs no test of its own: it gives an infinity or NaN, neither of which
		// is a normal number.
		result = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
		// Zero is not a normal number either, so a calc that comes to nothing fails.
		if (!std::isnormal(result))
			return invalid("Invalid calc() resulted in non-normal number: %f %s %f = %f", a,
				       utf8(operation).constData(), b, result);
	} else {
		// Zero is a valid outcome here, unlike in calc: min of "0" and "5px" gives "0px".
		result = kind == ThemeVariable::Min ? std::min(a, b) : std::max(a, b);
	}
	return ThemeNumberText(result) + (first->suffix.isEmpty() ? second->suffix : first->suffix);
}
