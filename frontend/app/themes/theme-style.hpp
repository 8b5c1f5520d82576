// What Qt is given of a theme: the style sheet with its variables filled in, and the palette.
#pragma once

#include "app/themes/theme-types.hpp"

#include <QPalette>

// The file texts in chain order without their blocks, every var(--name) replaced by its value.
QString BuildThemeStyleSheet(const ThemeVariables &variables, const QStringList &fileTexts);
// The base palette with the colours of the "palette_<role>" and "palette_<role>_<group>" variables.
QPalette BuildThemePalette(const ThemeVariables &variables, const QPalette &basePalette);
