// The General page: what it loads and the exact keys its save writes.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"

namespace {

class GeneralPage : public SettingsTest {};

// The widget is a pointer to member, so the table can exist before any dialog does; a test binds
// it to the open page with General().*c.widget.
struct GeneralBoolCase {
	QCheckBox *Ui::VUKBasicSettingsGeneral::*widget;
	const char *section;
	const char *key;
};

// Check boxes of user.ini that load and save one key each.
const GeneralBoolCase GeneralUserBools[] = {
	{&Ui::VUKBasicSettingsGeneral::recordWhenStreaming, "BasicWindow", "RecordWhenStreaming"},
	{&Ui::VUKBasicSettingsGeneral::replayWhileStreaming, "BasicWindow", "ReplayBufferWhileStreaming"},
	{&Ui::VUKBasicSettingsGeneral::systemTrayWhenStarted, "BasicWindow", "SysTrayWhenStarted"},
	{&Ui::VUKBasicSettingsGeneral::systemTrayAlways, "BasicWindow", "SysTrayMinimizeToTray"},
	{&Ui::VUKBasicSettingsGeneral::saveProjectors, "BasicWindow", "SaveProjectors"},
	{&Ui::VUKBasicSettingsGeneral::closeProjectors, "BasicWindow", "CloseExistingProjectors"},
	{&Ui::VUKBasicSettingsGeneral::snappingEnabled, "BasicWindow", "SnappingEnabled"},
	{&Ui::VUKBasicSettingsGeneral::screenSnapping, "BasicWindow", "ScreenSnapping"},
	{&Ui::VUKBasicSettingsGeneral::centerSnapping, "BasicWindow", "CenterSnapping"},
	{&Ui::VUKBasicSettingsGeneral::sourceSnapping, "BasicWindow", "SourceSnapping"},
	{&Ui::VUKBasicSettingsGeneral::previewSafeAreas, "BasicWindow", "ShowSafeAreas"},
	{&Ui::VUKBasicSettingsGeneral::previewSpacingHelpers, "BasicWindow", "SpacingHelpersEnabled"},
	{&Ui::VUKBasicSettingsGeneral::hideProjectorCursor, "BasicWindow", "HideProjectorCursor"},
	{&Ui::VUKBasicSettingsGeneral::projectorAlwaysOnTop, "BasicWindow", "ProjectorAlwaysOnTop"},
	{&Ui::VUKBasicSettingsGeneral::automaticSearch, "General", "AutomaticCollectionSearch"},
	{&Ui::VUKBasicSettingsGeneral::doubleClickSwitch, "BasicWindow", "TransitionOnDoubleClick"},
	{&Ui::VUKBasicSettingsGeneral::studioPortraitLayout, "BasicWindow", "StudioPortraitLayout"},
	{&Ui::VUKBasicSettingsGeneral::prevProgLabelToggle, "BasicWindow", "StudioModeLabels"},
	{&Ui::VUKBasicSettingsGeneral::multiviewMouseSwitch, "BasicWindow", "MultiviewMouseSwitch"},
	{&Ui::VUKBasicSettingsGeneral::multiviewDrawNames, "BasicWindow", "MultiviewDrawNames"},
	{&Ui::VUKBasicSettingsGeneral::multiviewDrawAreas, "BasicWindow", "MultiviewDrawAreas"},
};

// Stores the opposite of each key's present value before the dialog opens. A box that ignored its
// key and kept the default would then show the wrong state.
TEST_F(GeneralPage, LoadsEachCheckBoxFromItsKey)
{
	std::vector<bool> stored;
	for (const GeneralBoolCase &c : GeneralUserBools) {
		stored.push_back(!config_get_bool(User(), c.section, c.key));
		config_set_bool(User(), c.section, c.key, stored.back());
	}
	OpenDialog();
	for (size_t i = 0; i < std::size(GeneralUserBools); i++)
		EXPECT_EQ((General().*GeneralUserBools[i].widget)->isChecked(), stored[i]) << GeneralUserBools[i].key;
	// Loading sets many widgets, and none of that may count as a change by the user.
	EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(GeneralPage, SavesEachChangedCheckBoxToItsKey)
{
	OpenDialog();
	std::vector<bool> wanted;
	for (const GeneralBoolCase &c : GeneralUserBools) {
		QCheckBox *box = General().*c.widget;
		// Some boxes are enabled only while another one is ticked. The table lists snappingEnabled
		// before its three dependents, so flipping it off here would disable them before their
		// turn.
		box->setEnabled(true);
		// Flipping the loaded state makes every box a real change, whatever its default; wanted
		// keeps the results in table order for the checks after the save.
		wanted.push_back(!box->isChecked());
		box->setChecked(wanted.back());
	}
	ClickButton(QDialogButtonBox::Apply);
	for (size_t i = 0; i < std::size(GeneralUserBools); i++) {
		const GeneralBoolCase &c = GeneralUserBools[i];
		EXPECT_EQ(config_get_bool(User(), c.section, c.key), wanted[i]) << c.key;
		// The value is checked twice, in memory above and as text in user.ini here, for example
		// "SaveProjectors=true". The second check fails if Apply sets the key without writing the
		// file.
		const std::string line = std::string(c.key) + "=" + (wanted[i] ? "true" : "false");
		EXPECT_NE(UserFile().find(line), std::string::npos) << line;
	}
}

// The keys are overwritten after loading, so the boxes no longer match them. "kept" is not a
// boolean: a save that wrote every box would replace it with true or false and show up at once.
TEST_F(GeneralPage, LeavesTheKeysOfUntouchedCheckBoxesAlone)
{
	OpenDialog();
	// Values set behind the dialog's back survive a save of other widgets.
	for (const GeneralBoolCase &c : GeneralUserBools)
		config_set_string(User(), c.section, c.key, "kept");
	// One change elsewhere on the page gives Apply something to save without touching a box from
	// the table.
	General().snapDistance->setValue(11.0);
	ClickButton(QDialogButtonBox::Apply);
	for (const GeneralBoolCase &c : GeneralUserBools)
		EXPECT_EQ(std::string(config_get_string(User(), c.section, c.key)), "kept") << c.key;
}

// Only the snap distance changes, yet the save must also write the three warning keys.
TEST_F(GeneralPage, AnyChangeOnThePageWritesAllThreeWarnings)
{
	OpenDialog();
	General().snapDistance->setValue(12.5);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_double(User(), "BasicWindow", "SnapDistance"), 12.5);
	for (const char *key : {"WarnBeforeStartingStream", "WarnBeforeStoppingStream", "WarnBeforeStoppingRecord"}) {
		// A key that was never written could read as false as well, so the test first asks for a
		// user value and only then compares it.
		EXPECT_TRUE(config_has_user_value(User(), "BasicWindow", key)) << key;
		EXPECT_FALSE(config_get_bool(User(), "BasicWindow", key)) << key;
	}
}

// The three overflow boxes are saved as a group: ticking one turns the other two keys into user
// values as well, even though their boxes were not touched.
TEST_F(GeneralPage, OneOverflowChangeWritesAllThreeOverflowKeys)
{
	OpenDialog();
	General().overflowHide->setChecked(true);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(config_get_bool(User(), "BasicWindow", "OverflowHidden"));
	EXPECT_TRUE(config_has_user_value(User(), "BasicWindow", "OverflowAlwaysVisible"));
	EXPECT_TRUE(config_has_user_value(User(), "BasicWindow", "OverflowSelectionHidden"));
}

TEST_F(GeneralPage, SafeAreasAndSpacingHelpersReachTheWindow)
{
	OpenDialog();
	// The two boxes get opposite values, so a save that swapped the window's two flags would fail
	// both checks.
	General().previewSafeAreas->setChecked(true);
	General().previewSpacingHelpers->setChecked(false);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(window->drawSafeAreas);
	EXPECT_FALSE(window->drawSpacingHelpers);
}

TEST_F(GeneralPage, StatsOnStartupGoesToTheProfile)
{
	// Set before the dialog opens so that the box loads as ticked; unticking it is then a real
	// change for Apply to save.
	config_set_bool(Profile(), "General", "OpenStatsOnStartup", true);
	OpenDialog();
	EXPECT_TRUE(General().openStatsOnStartup->isChecked());
	General().openStatsOnStartup->setChecked(false);
	ClickButton(QDialogButtonBox::Apply);
	// Looks in the profile's basic.ini, not in user.ini, where the page's other check boxes go.
	EXPECT_NE(ProfileFile().find("OpenStatsOnStartup=false"), std::string::npos);
}

// The config stores a layout's code, not its list position, and the two differ at positions 4 and
// 5. Stored code 4 must therefore select index 5, and choosing index 4 must save code 5. Code that
// treated the index as the value would fail in both directions.
TEST_F(GeneralPage, MultiviewLayoutsStoreTheirCodesInListOrder)
{
	config_set_int(User(), "BasicWindow", "MultiviewLayout", 4);
	OpenDialog();
	QComboBox *layouts = General().multiviewLayout;
	ASSERT_EQ(layouts->count(), 10);
	const int codes[] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9};
	for (int index = 0; index < 10; index++)
		EXPECT_EQ(layouts->itemData(index).toInt(), codes[index]) << index;
	EXPECT_EQ(layouts->currentIndex(), 5);
	EXPECT_EQ(layouts->currentText(),
		  LocaleString("Basic.Settings.General.MultiviewLayout.Horizontal.Extended.Top"));
	layouts->setCurrentIndex(4);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(config_get_int(User(), "BasicWindow", "MultiviewLayout"), 5);
}

// Whatever unrecognised value is stored, the box must fall back to the stable entry, whose visible
// text ends in a space and the translated default suffix.
TEST_F(GeneralPage, AnUnknownOrEmptyUpdateBranchShowsStable)
{
	for (const char *stored : {"", "nightly"}) {
		config_set_string(app->GetAppConfig(), "General", "UpdateBranch", stored);
		OpenDialog();
		QComboBox *channels = General().updateChannelBox;
		EXPECT_EQ(channels->currentData().toString(), "stable") << stored;
		EXPECT_TRUE(channels->currentText().endsWith(
			" " + LocaleString("Basic.Settings.General.UpdateChannelDefault")))
			<< stored;
		// Closes this round's dialog before the next one is built, so that the two never exist
		// together and the next loads the newly stored branch.
		dialog.reset();
	}
}

TEST_F(GeneralPage, ChoosingTheUpdateChannelWritesItToTheApplicationSettings)
{
	OpenDialog();
	// Marks the box as changed without picking another entry, so the selected "stable" is what the
	// save has to write. Both keys land in the application's config, not in user.ini or the
	// profile.
	General().updateChannelBox->setProperty("changed", true);
	General().enableAutoUpdates->setChecked(false);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_EQ(std::string(config_get_string(app->GetAppConfig(), "General", "UpdateBranch")), "stable");
	EXPECT_FALSE(config_get_bool(app->GetAppConfig(), "General", "EnableAutoUpdates"));
}

// Each entry shows the language's name and carries its locale code as data, so the selection is
// compared by code and the order by name.
TEST_F(GeneralPage, TheLanguageListHoldsTheLocalesWithTheCurrentOneSelected)
{
	OpenDialog();
	QComboBox *language = General().language;
	ASSERT_GT(language->count(), 0);
	EXPECT_EQ(language->currentData().toString().toStdString(), app->GetLocale());
	// Compares neighbours from the second entry on; equal names pass, and a list of one has
	// nothing to compare. QString::compare goes by character code here, so the order is
	// case-sensitive.
	for (int index = 1; index < language->count(); index++)
		EXPECT_LE(language->itemText(index - 1).compare(language->itemText(index)), 0) << "sorted by name";
}

// These links act as soon as a switch is toggled, so nothing is applied or saved here.
TEST_F(GeneralPage, TheFormsEnablingLinksFollowTheirSwitches)
{
	OpenDialog();
	Ui::VUKBasicSettingsGeneral &g = General();
	g.recordWhenStreaming->setChecked(true);
	EXPECT_TRUE(g.keepRecordStreamStops->isEnabled());
	// Checked in both directions, since a widget that was simply always enabled would pass the
	// first half alone.
	g.recordWhenStreaming->setChecked(false);
	EXPECT_FALSE(g.keepRecordStreamStops->isEnabled());
	g.snappingEnabled->setChecked(false);
	// The casts give the label, the spin box and the check boxes one common type, which the braced
	// list needs to be looped over.
	for (QWidget *widget : {static_cast<QWidget *>(g.label_9), static_cast<QWidget *>(g.snapDistance),
				static_cast<QWidget *>(g.screenSnapping), static_cast<QWidget *>(g.sourceSnapping),
				static_cast<QWidget *>(g.centerSnapping)})
		EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
	g.systemTrayEnabled->setChecked(true);
	EXPECT_TRUE(g.systemTrayWhenStarted->isEnabled());
	EXPECT_TRUE(g.systemTrayAlways->isEnabled());
}

} // namespace
