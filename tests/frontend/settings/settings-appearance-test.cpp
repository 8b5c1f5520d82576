// The Appearance page over the shipped themes: the lists, the live preview of a chosen theme, its
// restoring on Cancel and the keys OK writes.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"

namespace {

// Runs the Appearance page against the real shipped themes, named by their ids. The tests ask the
// application which theme is in force, so they see what was applied and not just what a box shows.
// Choosing a variant takes effect immediately as a preview; Cancel returns to the theme that was
// active when the dialog opened, while OK keeps the new one and writes the keys.
const char *const OriginalTheme = "com.vukproject.Ostra.Original";
const char *const LightTheme = "com.vukproject.Ostra.Light";
const char *const GreyTheme = "com.vukproject.Ostra.Grey";
const char *const SystemTheme = "com.vukproject.System";

class AppearancePage : public SettingsTest {
      protected:
	QString CurrentThemeId() const { return app->GetTheme()->id; }

	// Picks a variant as the user would: the index changes, then the box reports the choice.
	void ChooseVariant(const char *id)
	{
		QComboBox *variants = Appearance().themeVariant;
		const int index = variants->findData(QString(id));
		// ASSERT leaves this helper only, so the calling test goes on after a missing variant and
		// fails at its own checks.
		ASSERT_GE(index, 0) << id;
		variants->setCurrentIndex(index);
		// QComboBox sends activated() for a choice by the user but not for setCurrentIndex(), so
		// it has to be emitted by hand for the page to react.
		emit variants->activated(index);
		Deliver();
	}
};

TEST_F(AppearancePage, ListsTheVisibleBaseThemesAndTheVariantsOfTheCurrentOne)
{
	ASSERT_EQ(CurrentThemeId(), OriginalTheme);
	OpenDialog();
	QComboBox *themes = Appearance().theme;
	EXPECT_EQ(themes->currentData().toString(), OriginalTheme);
	// findData() returns -1 for an entry that is not in the list.
	EXPECT_LT(themes->findData(QString(SystemTheme)), 0) << "the system theme only while in use";

	QStringList variants;
	for (int index = 0; index < Appearance().themeVariant->count(); index++)
		variants << Appearance().themeVariant->itemData(index).toString();
	// Looking for single ids rather than comparing the whole list leaves room for further
	// variants.
	EXPECT_TRUE(variants.contains(LightTheme));
	EXPECT_TRUE(variants.contains(GreyTheme));
	EXPECT_FALSE(variants.contains("com.vukproject.Ostra.HighContrast")) << "high contrast is no variant";
	EXPECT_TRUE(Appearance().themeVariant->isEnabled());
	EXPECT_TRUE(Appearance().appearanceOptionsWarning->isHidden())
		<< "the shipped theme uses both font scale and density";
}

TEST_F(AppearancePage, AChosenVariantAppliesAtOnceAndCancelPutsTheOldThemeBack)
{
	OpenDialog();
	ChooseVariant(LightTheme);
	EXPECT_EQ(CurrentThemeId(), LightTheme);
	EXPECT_TRUE(ApplyButton()->isEnabled());
	ClickButton(QDialogButtonBox::Cancel);
	EXPECT_EQ(CurrentThemeId(), OriginalTheme);
	// The preview must not touch the config, or a cancelled choice would come back at the next
	// start.
	EXPECT_FALSE(config_has_user_value(User(), "Appearance", "Theme"));
}

TEST_F(AppearancePage, OkKeepsTheChosenThemeAndWritesItWithScaleAndDensity)
{
	OpenDialog();
	ChooseVariant(GreyTheme);
	Appearance().appearanceFontScale->setValue(12);
	EXPECT_EQ(Appearance().appearanceFontScaleText->text(), "12") << "the number follows the slider at once";
	Appearance().appearanceDensity2->setChecked(true);
	ClickButton(QDialogButtonBox::Ok);
	EXPECT_EQ(CurrentThemeId(), GreyTheme);
	EXPECT_EQ(std::string(config_get_string(User(), "Appearance", "Theme")), GreyTheme);
	EXPECT_EQ(config_get_int(User(), "Appearance", "FontScale"), 12);
	// The density is saved as a negative number, not as the button's position: button 1 stands for
	// -2, button 2 for -3 and button 4 for -5.
	EXPECT_EQ(config_get_int(User(), "Appearance", "Density"), -3);
	EXPECT_NE(UserFile().find("FontScale=12"), std::string::npos);
}

TEST_F(AppearancePage, SavingWithTheOpeningThemeLeavesTheThemeKeyAlone)
{
	OpenDialog();
	// A density change gives Apply something to save while the theme stays as it was.
	Appearance().appearanceDensity4->setChecked(true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(config_has_user_value(User(), "Appearance", "Theme"));
	EXPECT_EQ(config_get_int(User(), "Appearance", "Density"), -5);
	// The scale was not changed, so this reads the default of 10.
	EXPECT_EQ(config_get_int(User(), "Appearance", "FontScale"), 10);
}

TEST_F(AppearancePage, LoadsTheStoredScaleAndDensity)
{
	config_set_int(User(), "Appearance", "FontScale", 8);
	config_set_int(User(), "Appearance", "Density", -2);
	OpenDialog();
	EXPECT_EQ(Appearance().appearanceFontScale->value(), 8);
	EXPECT_EQ(Appearance().appearanceFontScaleText->text(), "8");
	EXPECT_TRUE(Appearance().appearanceDensity1->isChecked());
	EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(AppearancePage, TheSystemThemeHasNoVariantsAndShowsThePlaceholder)
{
	// The theme must be in use before the dialog opens, since that is what gets it into the list.
	ASSERT_TRUE(app->SetTheme(SystemTheme));
	OpenDialog();
	EXPECT_EQ(Appearance().theme->currentData().toString(), SystemTheme);
	EXPECT_EQ(Appearance().themeVariant->count(), 0);
	EXPECT_FALSE(Appearance().themeVariant->isEnabled());
	EXPECT_EQ(Appearance().themeVariant->placeholderText(),
		  LocaleString("Basic.Settings.Appearance.General.NoVariant"));
}

} // namespace
