// The Appearance page: the theme and its variant, previewed as they are chosen, the font scale and
// the density, which apply on save.
#include "settings/vuk-basic-settings.hpp"

#include "app/themes/high-contrast.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "ui_VUKBasicSettingsAppearance.h"

#include "libvuk/util/profiler.h"

#include <QStyle>

#include <algorithm>

namespace {

// A single constant makes sure profile_start and profile_end are given the same name.
const char *const LoadThemeListScope = "VUKBasicSettings::LoadThemeList";

// A variant stores its base theme's id as its parent, so this gives the id to look for in the
// theme box for either kind.
QString BaseThemeId(const ThemeEntry *theme)
{
	return theme->isBaseTheme ? theme->id : theme->parent;
}

QString FileBaseName(const QString &fileName)
{
	// Cuts at the last dot only: "Dark.Soft.ext" gives "Dark.Soft", and a name without a dot is
	// returned whole.
	const qsizetype dot = fileName.lastIndexOf('.');
	return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

void VUKBasicSettings::InitAppearancePage()
{
	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	// Kept as a pointer for SaveAppearance to compare with, since previews change the app's theme
	// while the dialog is open.
	savedTheme = App()->GetTheme();
	const QString currentBase = BaseThemeId(savedTheme);
	const bool highContrast = HighContrastEnabled();
	for (const auto &[id, theme] : App()->GetThemes()) {
		// A hidden base theme is still listed when it is the current one, so the box can show what
		// is in use.
		if (theme.isBaseTheme && (highContrast || theme.isVisible || id == currentBase))
			a.theme->addItem(theme.name, theme.id);
	}
	const int current = a.theme->findData(currentBase);
	if (current >= 0)
		a.theme->setCurrentIndex(current);
	a.themeVariant->setPlaceholderText(LocaleString("Basic.Settings.Appearance.General.NoVariant"));

	a.appearanceFontScale->drawTicks = true;
	connect(a.appearanceFontScale, &QSlider::valueChanged, a.appearanceFontScaleText,
		[text = a.appearanceFontScaleText](int value) { text->setText(QString::number(value)); });
	// valueChanged fires only on a change, so the label needs the slider's starting value set by
	// hand.
	a.appearanceFontScaleText->setText(QString::number(a.appearanceFontScale->value()));

	connect(App(), &VUKApp::StyleChanged, this, &VUKBasicSettings::updateAppearanceControls);
	updateAppearanceControls();
}

void VUKBasicSettings::LoadThemeList(bool reload)
{
	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	const QString currentBase = BaseThemeId(App()->GetTheme());
	const QString selectedBase = a.theme->currentData().toString();
	// Choosing a variant leaves the base theme as it was, so the variant list is kept instead of
	// rebuilt under the user's choice.
	if (reload && currentBase == selectedBase)
		return;

	// Clearing and filling would report passing selections. The former state is remembered and
	// restored, rather than simply unblocking, in case the signals were already blocked.
	const bool blocked = a.themeVariant->blockSignals(true);
	a.themeVariant->clear();
	std::vector<const ThemeEntry *> themes;
	for (const auto &[id, theme] : App()->GetThemes())
		themes.push_back(&theme);
	std::sort(themes.begin(), themes.end(), [](const ThemeEntry *left, const ThemeEntry *right) {
		return left->name.compare(right->name, Qt::CaseInsensitive) < 0;
	});

	const ThemeEntry *base = App()->GetThemeById(selectedBase);
	const QString baseFile = base ? FileBaseName(base->filename) : QString();
	QString defaultVariant;
	for (const ThemeEntry *theme : themes) {
		if (!theme->isVisible || theme->isHighContrast || theme->isBaseTheme || theme->parent != selectedBase)
			continue;
		a.themeVariant->addItem(theme->name, theme->id);
		// The variant whose file name matches the base's, extension aside, is the default one.
		if (base && FileBaseName(theme->filename) == baseFile)
			defaultVariant = theme->id;
	}

	const int current = a.themeVariant->findData(App()->GetTheme()->id);
	if (current >= 0)
		a.themeVariant->setCurrentIndex(current);
	a.themeVariant->setEnabled(a.themeVariant->count() > 0);
	a.themeVariant->blockSignals(blocked);

	// The current theme is not among these variants, as happens right after another base is
	// picked. The default variant is selected, or else the first. This runs with signals restored,
	// so a change is reported.
	if (current < 0 && a.themeVariant->count() > 0) {
		const int fallback = a.themeVariant->findData(defaultVariant);
		a.themeVariant->setCurrentIndex(fallback >= 0 ? fallback : 0);
	}
}

// Without reload this only shows the theme in use. With reload it also applies the selection as a
// preview, after LoadThemeList has settled which variant goes with the chosen base.
void VUKBasicSettings::LoadAppearanceSettings(bool reload)
{
	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	config_t *user = App()->GetUserConfig();
	loading = true;

	profile_start(LoadThemeListScope);
	LoadThemeList(reload);
	profile_end(LoadThemeListScope);

	if (reload) {
		QString id = a.theme->currentData().toString();
		// A variant takes precedence; a base theme with no variants is applied itself.
		if (a.themeVariant->currentIndex() >= 0)
			id = a.themeVariant->currentData().toString();
		App()->SetTheme(id);
	}

	a.appearanceFontScale->setValue(int(config_get_int(user, "Appearance", "FontScale")));
	// An unknown density id has no button, and the checked one is then left alone.
	if (QAbstractButton *density =
		    a.appearanceDensityButtonGroup->button(int(config_get_int(user, "Appearance", "Density"))))
		density->setChecked(true);
	updateAppearanceControls();
	loading = false;
}

void VUKBasicSettings::updateAppearanceControls()
{
	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	const ThemeEntry *theme = App()->GetTheme();
	a.appearanceFontScale->setEnabled(theme->usesFontScale);
	a.appearanceFontScaleText->setEnabled(theme->usesFontScale);
	for (QAbstractButton *button : a.appearanceDensityButtonGroup->buttons())
		button->setEnabled(theme->usesDensity);
	a.appearanceOptionsWarning->setVisible(!theme->usesFontScale || !theme->usesDensity);
	// Unpolishing and polishing makes the style evaluate the label again under the current theme.
	style()->unpolish(a.appearanceOptionsWarningLabel);
	style()->polish(a.appearanceOptionsWarningLabel);
}

void VUKBasicSettings::on_theme_activated(int)
{
	// The activated signal comes from user choices only, so the selections LoadThemeList makes in
	// code don't lead back here.
	LoadAppearanceSettings(true);
}

void VUKBasicSettings::on_themeVariant_activated(int)
{
	LoadAppearanceSettings(true);
}

// The previewed theme is already live, so the app's current theme is the one to store. SetTheme
// runs again after the writes so that the new font scale and density take effect.
void VUKBasicSettings::SaveAppearance()
{
	Ui::VUKBasicSettingsAppearance &a = *appearanceUi;
	config_t *user = App()->GetUserConfig();
	ThemeEntry *current = App()->GetTheme();
	if (current != savedTheme)
		config_set_string(user, "Appearance", "Theme", current->id.toUtf8().constData());
	config_set_int(user, "Appearance", "FontScale", a.appearanceFontScale->value());
	config_set_int(user, "Appearance", "Density", a.appearanceDensityButtonGroup->checkedId());
	App()->SetTheme(current->id);
}
