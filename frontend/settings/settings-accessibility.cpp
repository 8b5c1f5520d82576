// The Accessibility page: nine interface colours (selection and audio meters) from a preset or
// picked one by one.
#include "settings/vuk-basic-settings.hpp"

#include "app/vuk-app.hpp"
#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "ui_VUKBasicSettingsAccessibility.h"

#include <QColor>
#include <QPalette>

namespace {

constexpr int DefaultPreset = 0;
constexpr int ColorBlindPreset = 1;
// Stands for the last entry of the preset list. The stored value is not that entry's index, so the
// code converts between the two in both directions.
constexpr int CustomPreset = 99;

// One overridable colour: its user.ini key, the title of its colour chooser and the two built-in
// palettes, packed red in the lowest byte.
struct A11yColor {
	const char *key;
	const char *titleKey;
	uint32_t defaultColor;
	uint32_t colorBlindColor;
};

// The row number ties everything together: a11yColors, the labels in UpdateA11yColors and the
// choose buttons follow this order, so a row can only be moved in all of them at once.
constexpr A11yColor A11yColors[9] = {
	{"SelectRed", "Basic.Settings.Accessibility.ColorOverrides.SelectRed", 0x0000FF, 0x3349F9},
	{"SelectGreen", "Basic.Settings.Accessibility.ColorOverrides.SelectGreen", 0x00FF00, 0xFF56C9},
	{"SelectBlue", "Basic.Settings.Accessibility.ColorOverrides.SelectBlue", 0xFF7F00, 0xB09B44},
	{"MixerGreen", "Basic.Settings.Accessibility.ColorOverrides.MixerGreen", 0x267F26, 0x4A1A60},
	{"MixerYellow", "Basic.Settings.Accessibility.ColorOverrides.MixerYellow", 0x267F7F, 0x1F2C97},
	{"MixerRed", "Basic.Settings.Accessibility.ColorOverrides.MixerRed", 0x26267F, 0x675B28},
	{"MixerGreenActive", "Basic.Settings.Accessibility.ColorOverrides.MixerGreenActive", 0x4CFF4C, 0x742E94},
	{"MixerYellowActive", "Basic.Settings.Accessibility.ColorOverrides.MixerYellowActive", 0x4CFFFF, 0x3349F9},
	{"MixerRedActive", "Basic.Settings.Accessibility.ColorOverrides.MixerRedActive", 0x4C4CFF, 0xBEAC63},
};

// For example, 0x3349F9 gives red 0xF9, green 0x49 and blue 0x33. The colours in the table have 0
// in the top byte and so come out fully transparent.
QColor ColorFromPacked(uint32_t packed)
{
	return QColor(int(packed & 0xff), int((packed >> 8) & 0xff), int((packed >> 16) & 0xff), int(packed >> 24));
}

uint32_t PackedFromColor(const QColor &color)
{
	return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16 |
	       uint32_t(color.alpha()) << 24;
}

void SetColorLabel(QLabel *label, uint32_t packed)
{
	QColor color = ColorFromPacked(packed);
	// The table's colours carry no alpha, so the swatch is made opaque before it is drawn.
	color.setAlpha(255);
	// Built from a single colour, the palette works out the other roles itself, which supplies a
	// text colour to go with the background.
	const QPalette palette(color);
	label->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	label->setText(color.name(QColor::HexRgb));
	label->setPalette(palette);
	label->setStyleSheet(QString("background-color: %1; color: %2;")
				     .arg(palette.color(QPalette::Window).name(QColor::HexRgb))
				     .arg(palette.color(QPalette::WindowText).name(QColor::HexRgb)));
	label->setAutoFillBackground(true);
	label->setAlignment(Qt::AlignCenter);
}

} // namespace

// Changes only the colours held by the dialog; nothing is written to the configuration here.
void VUKBasicSettings::SetDefaultA11yPalette()
{
	a11yPreset = DefaultPreset;
	for (size_t row = 0; row < a11yColors.size(); row++)
		a11yColors[row] = A11yColors[row].defaultColor;
}

// Registers the current a11yColors as defaults, so they must be filled before the call. A key that
// holds 0x0000FF as its default moves to 0x3349F9 with the colour-blind preset, while a key
// holding a different, chosen colour keeps it.
void VUKBasicSettings::SetDefaultColors()
{
	config_t *user = App()->GetUserConfig();
	for (size_t row = 0; row < a11yColors.size(); row++) {
		const char *key = A11yColors[row].key;
		// The configuration keeps a registered default as the value too; a value still equal to
		// the previous default was never chosen, so it follows the new one.
		const bool followsDefault = config_has_default_value(user, "Accessibility", key)
						    ? config_get_int(user, "Accessibility", key) ==
							      config_get_default_int(user, "Accessibility", key)
						    : !config_has_user_value(user, "Accessibility", key);
		// This must come after the comparison above, which needs the previous default.
		config_set_default_int(user, "Accessibility", key, a11yColors[row]);
		if (followsDefault)
			config_set_int(user, "Accessibility", key, a11yColors[row]);
	}
}

// With presetChangedOnly the caller has already set a11yPreset, and the stored preset and override
// switch are not read, since they would undo the user's selection.
void VUKBasicSettings::LoadA11ySettings(bool presetChangedOnly)
{
	config_t *user = App()->GetUserConfig();
	loading = true;
	if (!presetChangedOnly) {
		a11yPreset = int(config_get_int(user, "Accessibility", "ColorPreset"));
		QComboBox *presets = a11yUi->colorPreset;
		const int last = presets->count() - 1;
		// Without the block, selecting an entry would run on_colorPreset_currentIndexChanged,
		// which sets a11yPreset again and loads a second time.
		const bool blocked = presets->blockSignals(true);
		// A stored preset below the last index selects its own entry; 99 and any other value
		// select the last one. In a list of three entries, 0 and 1 map to themselves and 99 to
		// index 2.
		presets->setCurrentIndex(a11yPreset >= 0 && a11yPreset < last ? a11yPreset : last);
		presets->blockSignals(blocked);
		a11yUi->colorsGroupBox->setChecked(config_get_bool(user, "Accessibility", "OverrideColors"));
	}

	// A preset value that is neither built in nor custom matches no branch, so the colours stay as
	// they were and only the labels are redrawn.
	if (a11yPreset == DefaultPreset || a11yPreset == ColorBlindPreset) {
		for (size_t row = 0; row < a11yColors.size(); row++)
			a11yColors[row] = a11yPreset == DefaultPreset ? A11yColors[row].defaultColor
								      : A11yColors[row].colorBlindColor;
		SetDefaultColors();
	} else if (a11yPreset == CustomPreset) {
		// Keys never written read as the colours shown until now.
		SetDefaultColors();
		for (size_t row = 0; row < a11yColors.size(); row++)
			a11yColors[row] = uint32_t(config_get_int(user, "Accessibility", A11yColors[row].key));
	}
	UpdateA11yColors();
	loading = false;
}

void VUKBasicSettings::UpdateA11yColors()
{
	// The labels must stand in the order of the table rows, as the loop pairs them by index.
	QLabel *labels[] = {a11yUi->color1, a11yUi->color2, a11yUi->color3, a11yUi->color4, a11yUi->color5,
			    a11yUi->color6, a11yUi->color7, a11yUi->color8, a11yUi->color9};
	for (size_t row = 0; row < a11yColors.size(); row++)
		SetColorLabel(labels[row], a11yColors[row]);
}

void VUKBasicSettings::on_colorPreset_currentIndexChanged(int idx)
{
	a11yPreset = idx == a11yUi->colorPreset->count() - 1 ? CustomPreset : idx;
	LoadA11ySettings(true);
}

// The row must be within 0 to 8, as it is not checked here. If the chooser returns an invalid
// colour, both the colours and the preset stay as they are.
void VUKBasicSettings::ChooseColor(int row)
{
	ColorChooserRequest request;
	request.parent = this;
	request.initial = ColorFromPacked(a11yColors[size_t(row)]);
	request.title = LocaleString(A11yColors[row].titleKey);
	const QColor color = GetDialogProvider().ShowColorChooser(request);
	if (!color.isValid())
		return;
	a11yColors[size_t(row)] = PackedFromColor(color);
	a11yPreset = CustomPreset;
	QComboBox *presets = a11yUi->colorPreset;
	// Blocked because the slot would load the custom colours from the configuration and overwrite
	// the one just picked.
	const bool blocked = presets->blockSignals(true);
	presets->setCurrentIndex(presets->count() - 1);
	presets->blockSignals(blocked);
	A11yChanged();
	UpdateA11yColors();
}

// Button numbers start at 1 and table rows at 0, so each of these slots passes its number less
// one.
void VUKBasicSettings::on_choose1_clicked()
{
	ChooseColor(0);
}

void VUKBasicSettings::on_choose2_clicked()
{
	ChooseColor(1);
}

void VUKBasicSettings::on_choose3_clicked()
{
	ChooseColor(2);
}

void VUKBasicSettings::on_choose4_clicked()
{
	ChooseColor(3);
}

void VUKBasicSettings::on_choose5_clicked()
{
	ChooseColor(4);
}

void VUKBasicSettings::on_choose6_clicked()
{
	ChooseColor(5);
}

void VUKBasicSettings::on_choose7_clicked()
{
	ChooseColor(6);
}

void VUKBasicSettings::on_choose8_clicked()
{
	ChooseColor(7);
}

void VUKBasicSettings::on_choose9_clicked()
{
	ChooseColor(8);
}

void VUKBasicSettings::SaveA11ySettings()
{
	config_t *user = App()->GetUserConfig();
	config_set_bool(user, "Accessibility", "OverrideColors", a11yUi->colorsGroupBox->isChecked());
	config_set_int(user, "Accessibility", "ColorPreset", a11yPreset);
	// All nine colours are written for the built-in presets too, so the stored values match what
	// the page shows.
	for (size_t row = 0; row < a11yColors.size(); row++)
		config_set_int(user, "Accessibility", A11yColors[row].key, a11yColors[row]);
	// Sent last, so that whoever reacts to it reads the complete new set.
	main->NotifyUserSettingChanged("Accessibility", "SettingsChanged");
}
