// The Accessibility page: presets, picked colours, the swatches and the keys the page writes.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"

#include <QPushButton>

namespace {

// Checks how the page turns its preset choice and nine packed colours into swatch texts and stored
// keys. Each test opens the dialog, in some cases after seeding the user config, acts through the
// page's widgets, and reads back the swatches, the Apply button, the config or a signal. The three
// arrays here and Swatch share one row order, so a reordering has to be made in all of them at
// once.
const char *const ColorKeys[9] = {"SelectRed", "SelectGreen",      "SelectBlue",        "MixerGreen",    "MixerYellow",
				  "MixerRed",  "MixerGreenActive", "MixerYellowActive", "MixerRedActive"};
// Red sits in the lowest byte, so 0x0000FF is pure red, and 0xFF7F00 is red 0x00, green 0x7F, blue
// 0xFF, shown as #007fff.
constexpr uint32_t DefaultColors[9] = {0x0000FF, 0x00FF00, 0xFF7F00, 0x267F26, 0x267F7F,
				       0x26267F, 0x4CFF4C, 0x4CFFFF, 0x4C4CFF};
constexpr uint32_t ColorBlindColors[9] = {0x3349F9, 0xFF56C9, 0xB09B44, 0x4A1A60, 0x1F2C97,
					  0x675B28, 0x742E94, 0x3349F9, 0xBEAC63};

class AccessibilityPage : public SettingsTest {
      protected:
	QLabel *Swatch(int row)
	{
		// The array is rebuilt at each call, so no label pointer is kept past a dialog that a test
		// resets. The row must be 0 to 8, as nothing checks it.
		QLabel *swatches[] = {A11y().color1, A11y().color2, A11y().color3, A11y().color4, A11y().color5,
				      A11y().color6, A11y().color7, A11y().color8, A11y().color9};
		return swatches[row];
	}

	// The #rrggbb name of a packed colour (red in the lowest byte).
	static QString Name(uint32_t packed)
	{
		// Bits above the lowest 24 are dropped, so an alpha value never reaches the name. 0x123456
		// gives red 0x56, green 0x34 and blue 0x12, hence #563412.
		return QColor(int(packed & 0xff), int((packed >> 8) & 0xff), int((packed >> 16) & 0xff)).name();
	}

	// Taking a reference to an array of exactly nine makes a shorter table fail to compile instead
	// of being read past its end.
	void ExpectSwatches(const uint32_t (&colors)[9], const char *what)
	{
		for (int row = 0; row < 9; row++)
			EXPECT_EQ(Swatch(row)->text(), Name(colors[row])) << what << " row " << row;
	}
};

TEST_F(AccessibilityPage, StoredPresetsSelectTheirItemAndColours)
{
	struct PresetCase {
		int stored;
		int item;
		const uint32_t (*colors)[9];
	};
	// The stored number is not the item index: 7 and -1 both land on item 2, the custom preset,
	// which shows the default colours here because no colour key is stored.
	const PresetCase cases[] = {
		{0, 0, &DefaultColors},
		{1, 1, &ColorBlindColors},
		{7, 2, &DefaultColors},
		{-1, 2, &DefaultColors},
	};
	for (const PresetCase &c : cases) {
		config_set_int(User(), "Accessibility", "ColorPreset", c.stored);
		OpenDialog();
		EXPECT_EQ(A11y().colorPreset->currentIndex(), c.item) << c.stored;
		ExpectSwatches(*c.colors, "preset");
		EXPECT_FALSE(ApplyButton()->isEnabled());
		dialog.reset();
	}
}

TEST_F(AccessibilityPage, TheCustomPresetReadsTheStoredColours)
{
	// 99 is the number the page itself saves for the custom preset.
	config_set_int(User(), "Accessibility", "ColorPreset", 99);
	config_set_int(User(), "Accessibility", "MixerRed", 0x123456);
	OpenDialog();
	EXPECT_EQ(A11y().colorPreset->currentIndex(), 2);
	EXPECT_EQ(Swatch(5)->text(), Name(0x123456));
	EXPECT_EQ(Swatch(0)->text(), Name(DefaultColors[0])) << "an unwritten key reads the default shown before";
}

TEST_F(AccessibilityPage, SwitchingToCustomAfterColourBlindKeepsItsColours)
{
	OpenDialog();
	A11y().colorPreset->setCurrentIndex(1);
	ExpectSwatches(ColorBlindColors, "colour blind");
	// No colour key is stored, so a page that read the config at this point would fall back to the
	// defaults. The colour-blind swatches must stay instead.
	A11y().colorPreset->setCurrentIndex(2);
	ExpectSwatches(ColorBlindColors, "custom after colour blind");
	EXPECT_TRUE(ApplyButton()->isEnabled());
}

TEST_F(AccessibilityPage, APickedColourSwitchesToCustomAndSavesEverything)
{
	OpenDialog();
	// The alpha of 0x80 separates two results below: the swatch drops it, while the saved key
	// keeps it.
	dialogs->colorAnswers = {QColor(0x10, 0x20, 0x30, 0x80)};
	// The override switch is off, so the button is disabled and click() would do nothing. Enabling
	// it directly leaves the switch off, which the OverrideColors check below depends on.
	A11y().choose4->setEnabled(true);
	A11y().choose4->click();
	ASSERT_EQ(dialogs->colorRequests.size(), 1u);
	EXPECT_EQ(dialogs->colorRequests[0].title,
		  LocaleString("Basic.Settings.Accessibility.ColorOverrides.MixerGreen"));
	// The dialog starts from 0x267F26 unpacked; its top byte is zero, so the initial alpha is 0.
	EXPECT_EQ(dialogs->colorRequests[0].initial, QColor(0x26, 0x7f, 0x26, 0));
	EXPECT_EQ(A11y().colorPreset->currentIndex(), 2);
	EXPECT_EQ(Swatch(3)->text(), "#102030") << "the swatch is shown opaque";
	EXPECT_EQ(Swatch(0)->text(), Name(DefaultColors[0]));
	EXPECT_TRUE(ApplyButton()->isEnabled());

	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_int(User(), "Accessibility", "ColorPreset"), 99);
	EXPECT_TRUE(config_has_user_value(User(), "Accessibility", "OverrideColors"));
	EXPECT_FALSE(config_get_bool(User(), "Accessibility", "OverrideColors"));
	// Alpha 0x80, blue 0x30, green 0x20 and red 0x10 pack to 0x80302010. That is above the signed
	// 32-bit maximum, so a narrower signed type would give a negative number.
	EXPECT_EQ(config_get_int(User(), "Accessibility", "MixerGreen"), int64_t(0x80302010));
	for (int row = 0; row < 9; row++) {
		if (row != 3) {
			EXPECT_EQ(config_get_int(User(), "Accessibility", ColorKeys[row]), int64_t(DefaultColors[row]))
				<< ColorKeys[row];
		}
	}
}

TEST_F(AccessibilityPage, ACancelledColourChoiceChangesNothing)
{
	OpenDialog();
	A11y().choose1->setEnabled(true);
	// No answer is queued in colorAnswers, and the test counts on that to act as a cancelled
	// choice.
	A11y().choose1->click();
	EXPECT_EQ(A11y().colorPreset->currentIndex(), 0);
	EXPECT_FALSE(ApplyButton()->isEnabled());
	ExpectSwatches(DefaultColors, "after cancel");
}

TEST_F(AccessibilityPage, TheOverrideSwitchTellsTheOtherWindows)
{
	std::vector<std::pair<std::string, std::string>> changes;
	// Connecting before the dialog opens means a signal sent while loading would be collected too
	// and break the exact comparison at the end.
	QObject::connect(window.get(), &VUKBasic::userSettingChanged,
			 [&](std::string category, std::string name) { changes.emplace_back(category, name); });
	OpenDialog();
	EXPECT_FALSE(A11y().choose1->isEnabled()) << "the group box disables its children while off";
	A11y().colorsGroupBox->setChecked(true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(config_get_bool(User(), "Accessibility", "OverrideColors"));
	EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"Accessibility", "SettingsChanged"}}));
}

} // namespace
