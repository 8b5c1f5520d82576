// Theme discovery: data themes first, so a user file cannot replace a theme of the program.
#include "app/themes/theme-discovery.hpp"

#include "app/app-paths.hpp"
#include "app/themes/theme-parser.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"

#include <QDir>

#include <string>
#include <vector>

namespace {

// Builds the table of themes by id, then works out how each extends the others. FindThemes loads
// the program's data folder and then the user's folder, and the first theme to claim an id keeps
// it. The chains are checked after both folders are in, because a theme may extend one from the
// other folder. fill_chain follows the extends ids through the shared table and writes to the
// checked theme alone.
QByteArray theme_name_utf8(const QString &text)
{
	return text.toUtf8();
}

// Walks from the theme's direct ancestor to its root; false, after logging, on a broken chain.
bool fill_chain(const ThemeTable &themes, ThemeEntry &theme)
{
	QString key = theme.extends;
	while (!key.isEmpty()) {
		const auto found = themes.find(key);
		if (found == themes.end()) {
			blog(LOG_ERROR, "Theme \"%s\" is missing ancestor \"%s\"!",
			     theme_name_utf8(theme.id).constData(), theme_name_utf8(key).constData());
			return false;
		}
		const ThemeEntry &ancestor = found->second;
		if (theme.isBaseTheme && !ancestor.isBaseTheme) {
			blog(LOG_ERROR, "Ancestor \"%s\" of base theme \"%s\" is not a base theme!",
			     theme_name_utf8(ancestor.id).constData(), theme_name_utf8(theme.id).constData());
			return false;
		}
		// The first test finds a loop back to the theme itself, the second a loop further up: with
		// A extending B, B extending C and C extending B, the walk never returns to A and would
		// not end.
		if (ancestor.id == theme.id || theme.dependencies.contains(ancestor.id)) {
			blog(LOG_ERROR, "Dependency chain of \"%s\" (\"%s\") contains recursion!",
			     theme_name_utf8(theme.id).constData(), theme_name_utf8(ancestor.id).constData());
			return false;
		}
		// Only the first base theme on the way up becomes the parent; base themes get none.
		if (!theme.isBaseTheme && ancestor.isBaseTheme && theme.parent.isEmpty())
			theme.parent = ancestor.id;
		// Prepending puts the root first: when A extends B and B extends C, A ends with C, B. The
		// theme itself is not in its own list.
		theme.dependencies.prepend(ancestor.id);
		key = ancestor.extends;
	}
	return true;
}

} // namespace

void AddThemesOfFolder(ThemeTable &themes, const QString &folder)
{
	const QStringList filters = {QStringLiteral("*.vbt"), QStringLiteral("*.vvt"), QStringLiteral("*.vha")};
	const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files);
	for (const QFileInfo &file : files) {
		std::optional<ThemeEntry> theme = ParseThemeMeta(file.filePath());
		if (theme && !themes.contains(theme->id))
			themes.emplace(theme->id, std::move(*theme));
	}
}

// Expects entries with empty dependencies: names left from an earlier check would be taken for
// recursion and the theme removed.
void CheckThemeChains(ThemeTable &themes)
{
	// Ids are collected first because erasing inside the loop would invalidate its iterator.
	std::vector<QString> invalid;
	for (auto &[id, theme] : themes)
		if (!fill_chain(themes, theme))
			invalid.push_back(id);
	for (const QString &id : invalid)
		themes.erase(id);
}

void VUKApp::FindThemes()
{
	std::string folder;
	FindDataFile("themes/", folder);
	AddThemesOfFolder(themes, QString::fromStdString(folder));
	AddThemesOfFolder(themes, QString::fromStdString(userConfigLocation.string()) + "/vuk-studio/themes");
	CheckThemeChains(themes);
}
