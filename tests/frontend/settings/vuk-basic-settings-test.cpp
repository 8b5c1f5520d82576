// The settings dialog's frame: its pages, Apply, OK and Cancel, the close question, the restart
// request, the log line and the output lock.
#include "settings-fixture.hpp"

#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "libvuk/log-capture.hpp"
#include "support/wait-until.hpp"

#include "libvuk/vuk.h"

#include <QKeyEvent>
#include <QStackedWidget>

namespace {

// Opens the settings dialog, edits a widget or two and leaves by a button, the close event or
// Escape, then checks what reached the user file, the profile file and the log. Message boxes are
// not shown but recorded in dialogs->boxes, and a test that closes with edits puts its reply into
// dialogs->answers beforehand. The restart request lives in startupOptions, outside the dialog, so
// a test that would leave it set clears it again.
class SettingsFrame : public SettingsTest {
      protected:
	// Changes one tracked widget of the General page as the user would.
	void ToggleWarnBeforeStreamStart()
	{
		// The box starts unchecked, so the tests look for the value true once it is saved.
		General().warnBeforeStreamStart->toggle();
		Deliver();
	}
};

TEST_F(SettingsFrame, ListsTheNinePagesInOrderAndShowsEachRowsPage)
{
	OpenDialog();
	// Both arrays are indexed by row and must stay in step with each other and with the list. The
	// page is compared by object name, so a row that opens the wrong page is noticed even when the
	// counts agree.
	const char *const pages[] = {"generalPage", "appearancePage", "streamPage", "outputPage",  "audioPage",
				     "videoPage",   "hotkeyPage",     "accessPage", "advancedPage"};
	const char *const keys[] = {
		"Basic.Settings.General", "Basic.Settings.Appearance",    "Basic.Settings.Stream",
		"Basic.Settings.Output",  "Basic.Settings.Audio",         "Basic.Settings.Video",
		"Basic.Settings.Hotkeys", "Basic.Settings.Accessibility", "Basic.Settings.Advanced"};
	// The counts are asserted before the loop because item() returns null for a row that does not
	// exist.
	ASSERT_EQ(Frame().listWidget->count(), 9);
	ASSERT_EQ(Frame().settingsPages->count(), 9);
	EXPECT_EQ(Frame().settingsPages->currentIndex(), 0);
	for (int row = 0; row < 9; row++) {
		EXPECT_EQ(Frame().listWidget->item(row)->text(), LocaleString(keys[row])) << row;
		Frame().listWidget->setCurrentRow(row);
		EXPECT_EQ(Frame().settingsPages->currentWidget()->objectName(), pages[row]) << row;
	}
	EXPECT_EQ(dialog->windowTitle(), LocaleString("Settings"));
	EXPECT_EQ(dialog->minimumSize(), QSize(700, 512));
}

TEST_F(SettingsFrame, TheIconPropertiesReplaceTheRowsIcons)
{
	OpenDialog();
	QPixmap pixmap(16, 16);
	pixmap.fill(Qt::red);
	const QIcon icon(pixmap);
	const char *const properties[] = {"generalIcon", "appearanceIcon",    "streamIcon",
					  "outputIcon",  "audioIcon",         "videoIcon",
					  "hotkeysIcon", "accessibilityIcon", "advancedIcon"};
	for (int row = 0; row < 9; row++) {
		// setProperty returns true only for a property the class declares. A misspelled name would
		// merely create a dynamic property and return false.
		ASSERT_TRUE(dialog->setProperty(properties[row], icon)) << properties[row];
		// Copies of a QIcon share their cache key, so equal keys show that the row got this very
		// icon.
		EXPECT_EQ(Frame().listWidget->item(row)->icon().cacheKey(), icon.cacheKey()) << properties[row];
	}
}

TEST_F(SettingsFrame, ClosingWithoutEditsAsksNothingAndWritesNothing)
{
	log_capture logs;
	// Writes the profile out once before it is read, so that a later difference in the file can
	// only come from the dialog.
	config_save_safe(Profile(), "tmp", nullptr);
	const std::string profileBefore = ProfileFile();
	OpenDialog();
	EXPECT_FALSE(ApplyButton()->isEnabled());
	EXPECT_FALSE(VUKBasicSettingsTestAccess::AnyChanged(*dialog)) << "loading marks nothing";
	dialog->close();
	Deliver();
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_EQ(ProfileFile(), profileBefore);
	for (const std::string &line : logs.texts(LOG_INFO))
		EXPECT_EQ(line.find("Settings changed"), std::string::npos) << line;
}

TEST_F(SettingsFrame, AChangeEnablesApplyAndApplySavesAndLogsThePages)
{
	log_capture logs;
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	// A second page is edited so that the log line has to name both, and so that one Apply has to
	// write both files: the checkbox goes to the user file and the frame rate type to the profile.
	Video().fpsType->setCurrentIndex(1);
	EXPECT_TRUE(ApplyButton()->isEnabled());

	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(ApplyButton()->isEnabled());
	EXPECT_TRUE(dialog->isVisible()) << "Apply keeps the dialog open";
	EXPECT_FALSE(VUKBasicSettingsTestAccess::AnyChanged(*dialog));
	EXPECT_NE(UserFile().find("WarnBeforeStartingStream=true"), std::string::npos);
	EXPECT_NE(ProfileFile().find("FPSType=1"), std::string::npos);
	const std::vector<std::string> info = logs.texts(LOG_INFO);
	const auto line = std::find(info.begin(), info.end(), "Settings changed (general, video)");
	ASSERT_NE(line, info.end());
	// The line after the match is read next, so it has to exist.
	ASSERT_NE(line + 1, info.end());
	EXPECT_EQ(*(line + 1), std::string(48, '-'));
}

TEST_F(SettingsFrame, OkSavesAndClosesWithoutAsking)
{
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	ClickButton(QDialogButtonBox::Ok);
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_NE(UserFile().find("WarnBeforeStartingStream=true"), std::string::npos);
}

TEST_F(SettingsFrame, CancelDiscardsWithoutAskingAndLiftsNoRestartRequest)
{
	// Set before the dialog opens, as if an earlier change had asked for it. Cancel must leave it
	// alone, unlike the answer No to the close question.
	startupOptions.restartRequested = true;
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	ClickButton(QDialogButtonBox::Cancel);
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_TRUE(dialogs->boxes.empty());
	// Asks the config in memory and not the file, so a value that was set but not yet saved would
	// be found too.
	EXPECT_FALSE(config_has_user_value(User(), "BasicWindow", "WarnBeforeStartingStream"));
	EXPECT_TRUE(startupOptions.restartRequested);
	// The flag outlives this test and would otherwise reach the next one.
	startupOptions.restartRequested = false;
}

TEST_F(SettingsFrame, ClosingWithEditsAsksAndCancelKeepsTheDialogAndTheEdits)
{
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	// The answer has to be in place before close(), which asks the question.
	dialogs->answers = {QMessageBox::Cancel};
	dialog->close();
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Basic.Settings.ConfirmTitle"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Basic.Settings.Confirm"));
	std::vector<QMessageBox::StandardButton> buttons;
	for (const auto &[button, text] : dialogs->boxes[0].buttons)
		buttons.push_back(button);
	// The order in which the buttons were added does not matter here. Sorted by their enum values
	// they come out as Yes, No, Cancel.
	std::sort(buttons.begin(), buttons.end());
	EXPECT_EQ(buttons, (std::vector{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}));
	EXPECT_TRUE(dialog->isVisible());
	EXPECT_TRUE(ApplyButton()->isEnabled());
	EXPECT_TRUE(General().warnBeforeStreamStart->isChecked());
}

TEST_F(SettingsFrame, AnsweringNoReloadsTheChangedPagesAndClearsTheRestartRequest)
{
	OpenDialog();
	General().language->setCurrentIndex(General().language->count() - 1);
	ToggleWarnBeforeStreamStart();
	startupOptions.restartRequested = true;
	dialogs->answers = {QMessageBox::No};
	dialog->close();
	Deliver();
	EXPECT_FALSE(dialog->isVisible());
	// The dialog is only hidden at this point, so its widgets can still be read.
	EXPECT_FALSE(General().warnBeforeStreamStart->isChecked()) << "the page was loaded again";
	EXPECT_FALSE(startupOptions.restartRequested);
	EXPECT_FALSE(config_has_user_value(User(), "BasicWindow", "WarnBeforeStartingStream"));
	// A reload that added to the list without clearing it would give 20.
	const int layouts = General().multiviewLayout->count();
	EXPECT_EQ(layouts, 10) << "the reload lists each layout once";
}

TEST_F(SettingsFrame, AnsweringYesSavesAndCloses)
{
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	dialogs->answers = {QMessageBox::Yes};
	dialog->close();
	Deliver();
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_NE(UserFile().find("WarnBeforeStartingStream=true"), std::string::npos);
}

TEST_F(SettingsFrame, EscapeTakesTheClosingPath)
{
	OpenDialog();
	ToggleWarnBeforeStreamStart();
	dialogs->answers = {QMessageBox::Cancel};
	QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
	// sendEvent delivers the key straight to the dialog before it returns, so neither the focus
	// nor another turn of the event loop is needed.
	QCoreApplication::sendEvent(dialog.get(), &escape);
	EXPECT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SettingsFrame, ApplyRequestsARestartForANewSampleRateAndNotOnceItIsBack)
{
	OpenDialog();
	Audio().sampleRate->setCurrentIndex(0);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_TRUE(startupOptions.restartRequested);
	// Entry 1 is the rate the dialog was opened with. Going back to it lifts the request although
	// it differs from the rate just saved, so the comparison is with the starting rate and not
	// with the last Apply.
	Audio().sampleRate->setCurrentIndex(1);
	ClickButton(QDialogButtonBox::Apply);
	EXPECT_FALSE(startupOptions.restartRequested);
}

TEST_F(SettingsFrame, HoldsAnOutputLockWhileItLives)
{
	EXPECT_TRUE(window->OutputsEnabled());
	OpenDialog();
	EXPECT_FALSE(window->OutputsEnabled());
	dialog.reset();
	EXPECT_TRUE(window->OutputsEnabled());
	// An enable with no disable to match it. The destroyed dialog has already given its own lock
	// back.
	window->EnableOutputs(true);
	EXPECT_TRUE(window->OutputsEnabled()) << "the count never goes below none";
}

TEST_F(SettingsFrame, TheHotkeysRowFillsItsPageOnceWithTheBusyCursorMeanwhile)
{
	OpenDialog();
	Frame().listWidget->setCurrentRow(VUKBasicSettings::HotkeysPage);
	// No events have run since the row was chosen, so the cursor must change at once while the
	// filling itself is put off.
	EXPECT_EQ(dialog->cursor().shape(), Qt::BusyCursor);
	ASSERT_TRUE(vuk_test::wait_until([&] {
		// The put-off filling runs from the event loop, so each poll has to process events or the
		// wait would run out.
		QCoreApplication::processEvents();
		return dialog->cursor().shape() != Qt::BusyCursor;
	}));
}

} // namespace
