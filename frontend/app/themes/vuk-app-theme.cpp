// The application's theme: the start-up choice with its fallbacks, applying a theme chain, and the
// reload when a file of the applied theme is saved.
#include "app/vuk-app.hpp"

#include "app/app-paths.hpp"
#include "app/startup-tables.hpp"
#include "app/themes/high-contrast.hpp"
#include "app/themes/theme-parser.hpp"
#include "app/themes/theme-style.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"
#include "app/vuk-proxy-style.hpp"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <memory>
#include <string>

namespace {

// Chooses the start-up theme and turns a chain of theme files into one palette and one style
// sheet. InitTheme has to run first: it saves the default palette, registers the theme folders,
// discovers the themes and, if the settings ask for it, creates the watcher. SetTheme then merges
// the variables of the chain and hands them to the palette and sheet builders. With a watcher
// present, a saved file leads through themeFileChanged back into SetTheme.
const char *const defaultThemeId = "com.vukproject.Ostra.Original";
const char *const systemThemeId = "com.vukproject.System";

// Sees direct references only: an alias keeps one name as a string, while Calc, Min and Max keep a
// list of operands.
bool refers_to(const ThemeVariable &variable, const char *name)
{
	switch (variable.kind) {
	case ThemeVariable::Alias:
		return variable.value.toString() == QLatin1String(name);
	case ThemeVariable::Calc:
	case ThemeVariable::Min:
	case ThemeVariable::Max:
		return variable.value.toStringList().contains(QLatin1String(name));
	default:
		return false;
	}
}

double density_padding(int64_t density)
{
	switch (density) {
	case -2:
		return 0.25;
	case -3:
		return 2;
	case -5:
		return 6;
	default:
		return 4;
	}
}

ThemeVariable built_in_number(const char *name, const QVariant &value)
{
	ThemeVariable variable;
	variable.kind = ThemeVariable::Number;
	variable.name = QString::fromLatin1(name);
	variable.value = value;
	return variable;
}

void add_search_path(const std::string &folder)
{
	QDir::addSearchPath(QStringLiteral("theme"), QDir(QString::fromStdString(folder)).absolutePath());
}

} // namespace

// The pointer leads into the themes container and currentTheme keeps it, so an entry must not be
// erased while it is the current theme.
ThemeEntry *VUKApp::GetThemeById(const QString &id)
{
	const auto found = themes.find(id);
	return found == themes.end() ? nullptr : &found->second;
}

bool VUKApp::SetTheme(const QString &id)
{
	ThemeEntry *theme = GetThemeById(id);
	if (!theme)
		return false;

	// The order decides which value wins: dependencies first, then the theme, then the first
	// high-contrast theme that has it as parent, each replacing variables of the same name set
	// before it.
	QStringList chain = theme->dependencies;
	chain.append(theme->id);
	if (HighContrastEnabled()) {
		for (const auto &[candidate_id, candidate] : themes) {
			if (candidate.isHighContrast && candidate.parent == theme->id) {
				chain.append(candidate_id);
				break;
			}
		}
	}
	// A chain through a theme that discovery removed is refused before anything changes.
	for (const QString &link : chain)
		if (!GetThemeById(link))
			return false;

	if (themeWatcher) {
		themeWatcher->blockSignals(true);
		const QStringList watched = themeWatcher->files() + themeWatcher->directories();
		if (!watched.isEmpty())
			themeWatcher->removePaths(watched);
	}
	setStyleSheet(QString());
	currentTheme = theme;

	config_t *config = GetUserConfig();
	// The two numbers from the settings go in before the files are read, so that theme variables
	// can refer to them by name.
	ThemeVariables variables;
	variables.insert(QStringLiteral("vukFontScale"),
			 built_in_number("vukFontScale", QVariant::fromValue<qint64>(
								 config_get_int(config, "Appearance", "FontScale"))));
	variables.insert(
		QStringLiteral("vukPadding"),
		built_in_number("vukPadding", density_padding(config_get_int(config, "Appearance", "Density"))));

	QStringList watch_paths;
	QStringList texts;
	for (const QString &link : chain) {
		const ThemeEntry *entry = GetThemeById(link);
		watch_paths.append(entry->location);
		QFile file(entry->location);
		if (!file.open(QIODevice::ReadOnly))
			return false;
		const QByteArray content = file.readAll();
		for (ThemeVariable &variable : ParseThemeVariables(content.constData()))
			variables.insert(variable.name, std::move(variable));
		texts.append(QString::fromUtf8(content));
	}

	// A reference anywhere in the merged chain counts, even one inherited from a dependency, and
	// the result is kept on the chosen theme. Without the reset, a reference removed from an
	// edited file would still count.
	theme->usesFontScale = false;
	theme->usesDensity = false;
	for (const ThemeVariable &variable : std::as_const(variables)) {
		theme->usesFontScale = theme->usesFontScale || refers_to(variable, "vukFontScale");
		theme->usesDensity = theme->usesDensity || refers_to(variable, "vukPadding");
	}

	const QString sheet = BuildThemeStyleSheet(variables, texts);
	setPalette(BuildThemePalette(variables, defaultPalette));
	setStyleSheet(sheet);
	emit StyleChanged();

	// Qt stops watching a file that was removed or renamed, as when an editor saves by replacing
	// it, so the paths are added afresh each time.
	if (themeWatcher) {
		themeWatcher->addPaths(watch_paths);
		// An editor's save is a burst of notifications: they all fall in this quiet period.
		QTimer::singleShot(themeReloadQuietPeriod, this, [this]() {
			if (themeWatcher)
				themeWatcher->blockSignals(false);
		});
	}
	return true;
}

void VUKApp::themeFileChanged(const QString &path)
{
	if (themeWatcher)
		themeWatcher->blockSignals(true);
	blog(LOG_INFO, "Theme file \"%s\" changed, reloading...", path.toUtf8().constData());
	if (currentTheme)
		SetTheme(currentTheme->id);
}

bool VUKApp::InitTheme()
{
	// Has to be read before a theme sets its own palette, since each theme's palette is built from
	// this one.
	defaultPalette = palette();
	setStyle(new VUKProxyStyle);

	// Qt searches the folders in the order they are added, so a name present in both is found in
	// the data folder first.
	std::string data_folder;
	if (FindDataFile("themes", data_folder))
		add_search_path(data_folder);
	const std::unique_ptr<char, decltype(&bfree)> user_folder(GetAppConfigPath("vuk-studio/themes"), bfree);
	if (user_folder && *user_folder)
		add_search_path(user_folder.get());

	FindThemes();

	config_t *config = GetUserConfig();
	if (config_get_bool(config, "Appearance", "AutoReload")) {
		themeWatcher = new QFileSystemWatcher(this);
		connect(themeWatcher, &QFileSystemWatcher::fileChanged, this, &VUKApp::themeFileChanged);
	}

	// An old setting is converted only while the user has no new one, so a later choice is not
	// overwritten. The theme is read after this step, which lets a converted name take effect in
	// the same start.
	if (config_has_user_value(config, "General", "CurrentTheme3") &&
	    !config_has_user_value(config, "Appearance", "Theme")) {
		const char *old_name = config_get_string(config, "General", "CurrentTheme3");
		if (const std::optional<std::string> id = OldThemeIdentifier(old_name ? old_name : ""))
			config_set_string(config, "Appearance", "Theme", id->c_str());
	}

	const char *chosen = config_get_string(config, "Appearance", "Theme");
	QString id = QString::fromUtf8(chosen ? chosen : "");
	if (!id.isEmpty() && !GetThemeById(id)) {
		blog(LOG_WARNING, "Loading theme \"%s\" failed, falling back to default theme (\"%s\").", chosen,
		     defaultThemeId);
		id.clear();
	}
	if (id.isEmpty())
		id = QString::fromLatin1(HighContrastEnabled() ? systemThemeId : defaultThemeId);

	if (SetTheme(id))
		return true;
	blog(LOG_ERROR, "Loading default theme \"%s\" failed, falling back to system theme as last resort.",
	     id.toUtf8().constData());
	return SetTheme(QString::fromLatin1(systemThemeId));
}
