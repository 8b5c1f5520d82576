// Reading theme files: the metadata block into a ThemeEntry, the variables block into variables.
#pragma once

#include "app/themes/theme-types.hpp"

#include <optional>
#include <vector>

// Nothing when the file is not a theme: unreadable, without metadata, without an id or a name, or
// a variant that extends nothing.
std::optional<ThemeEntry> ParseThemeMeta(const QString &path);
// The variables in file order, the unnamed variables of nested expressions ahead of their users;
// empty without a variables block. Syntax errors drop entries silently.
std::vector<ThemeVariable> ParseThemeVariables(const char *text);
