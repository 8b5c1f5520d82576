// Finding the theme files and checking how they extend each other.
#pragma once

#include "app/themes/theme-types.hpp"

#include <unordered_map>

using ThemeTable = std::unordered_map<QString, ThemeEntry>;

// Adds the themes of the folder's ".vbt", ".vvt" and ".vha" files whose ids are not in the table.
void AddThemesOfFolder(ThemeTable &themes, const QString &folder);
// Fills each theme's parent and dependencies, logging and removing those whose chain is broken.
void CheckThemeChains(ThemeTable &themes);
