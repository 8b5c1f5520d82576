// Resolving theme variables: alias chains and the values of calc(), min() and max().
#pragma once

#include "app/themes/theme-types.hpp"

#include <optional>

// What a failed expression becomes: a quoted string, neither a length nor a colour.
extern const QString invalidThemeExpression;

// A number in fixed notation: whole numbers without decimals, others with six ("6.500000").
QString ThemeNumberText(double value);
// Replaces an alias by a copy of the variable its chain ends at; false, leaving it, when a name of
// the chain is missing or the chain comes back to a name it passed.
bool ResolveVariableAlias(const ThemeVariables &variables, ThemeVariable &variable);
// One argument of an expression as a Number or a Size; nothing when it is neither.
std::optional<ThemeVariable> ParseMathOperand(const ThemeVariables &variables, const QString &text, int depth);
// The text of the expression's value with its unit, or invalidThemeExpression.
QString EvaluateCalcExpression(const ThemeVariables &variables, const ThemeVariable &variable, ThemeVariable::Kind kind,
			       int depth);
