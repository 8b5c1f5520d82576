// The mixer strip: its fader, mute and monitor buttons changing the source with undo, its widgets
// following the source's signals, the unassigned warning, lock, pin and hide, its menu and rename.
#include "mixer-fixture.hpp"

#include "common/locale-string.hpp"
#include "mixer/volume-control.hpp"
#include "mixer/volume-meter.hpp"
#include "mixer/volume-name.hpp"
#include "mixer/volume-slider.hpp"
#include "libvuk/vuk.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a mixer strip built on a core source and checks both directions: clicks and slider moves
// have to reach the source and the undo stack, and changes made in the core have to reach the
// widgets. SetUp creates the source, Make puts a strip on it, and the tests act on one side and
// read the other. Changes in the core reach the strip through queued events, so a test calls
// Deliver before it reads a widget that follows the source. Message boxes and name prompts are
// recorded by the fixture, with their answers queued beforehand.
class VolumeControlTest : public MixerHostTest {
      protected:
	void SetUp() override
	{
		MixerHostTest::SetUp();
		source = AddSource("Mic");
		// Bit 0 puts the source on the first track, so a strip starts without the Unassigned
		// status unless a test changes the mask.
		vuk_source_set_audio_mixers(source, 0x1);
	}

	// Deliver runs before the strip is handed out, so events queued during its construction cannot
	// disturb what a test sees later.
	VolumeControl &Make(bool vertical = true)
	{
		strip = new VolumeControl(source, window.get(), vertical);
		Deliver();
		return *strip;
	}

	// Finds an entry by its translated text, so the key must be the one the menu itself uses. The
	// menu has to be open already, because ContextMenu() is dereferenced here; a missing entry
	// gives null.
	QAction *MenuEntry(const char *key)
	{
		for (QAction *action : strip->ContextMenu()->actions())
			if (action->text() == LocaleString(key))
				return action;
		return nullptr;
	}

	std::string TopUndoName() const
	{
		// The newest step is at the front of the list. An empty stack gives an empty string
		// instead of reading a front that does not exist.
		const auto &items = window->UndoStack().UndoItems();
		return items.empty() ? "" : items.front().name.toStdString();
	}

	vuk_source *source = nullptr;
	// A QPointer turns null when the strip is deleted, which is how the test that removes the
	// source sees the strip go.
	QPointer<VolumeControl> strip;
};

// Works out the expected volume independently of the fader: decibels are 6 - 102 * 17^-d for a
// deflection d between 0 and 1. The top gives 6 - 102/17 = 0 dB, the bottom 6 - 102 = -96 dB, and
// the middle about 6 - 24.7 = -18.7 dB, which is then turned into a multiplier.
float volume_at_slider(int value)
{
	const double deflection = static_cast<double>(value) / VolumeControl::SliderRange;
	return vuk_db_to_mul(static_cast<float>(6.0 - 102.0 * std::pow(17.0, -deflection)));
}

// The next widget that Tab reaches.
QWidget *NextTabStop(QWidget *widget)
{
	// The focus chain is a ring, so the walk ends when it comes back to the start. Widgets with a
	// focus proxy are passed over because they hand focus on to another widget, as the meter does
	// to the slider.
	for (QWidget *next = widget->nextInFocusChain(); next && next != widget; next = next->nextInFocusChain())
		if ((next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
			return next;
	return nullptr;
}

} // namespace

TEST_F(VolumeControlTest, TheSliderSetsTheVolumeAlongTheCurveAndADragIsOneUndoStep)
{
	Make();
	// A new source has volume 1.0, which is 0 dB and so the top of the slider.
	EXPECT_EQ(strip->Slider()->value(), VolumeControl::SliderRange);
	EXPECT_EQ(strip->VolumeLabel()->text(), "0.0 dB");

	strip->Slider()->setValue(2048);
	EXPECT_NEAR(vuk_source_get_volume(source), volume_at_slider(2048), 1e-5);
	EXPECT_EQ(strip->VolumeLabel()->text(), VolumeDbText(vuk_mul_to_db(volume_at_slider(2048))));
	strip->Slider()->setValue(1024);
	EXPECT_NEAR(vuk_source_get_volume(source), volume_at_slider(1024), 1e-5);
	// Two slider moves leave one step, whose undo value is the volume before the first move and
	// whose redo value is the one after the last.
	ASSERT_EQ(window->UndoStack().UndoCount(), 1u) << "the drag's steps merge";
	EXPECT_EQ(TopUndoName(), "Volume Change on 'Mic'");

	window->UndoStack().undo();
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 1.0f);
	// The undo changed the source; the slider moves back once the queued change is delivered. That
	// move must not count as a user edit, or it would push a new step and the redo below would be
	// lost.
	Deliver();
	EXPECT_EQ(strip->Slider()->value(), VolumeControl::SliderRange) << "the slider follows the fader";
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u);
	// Redo goes straight to the last merged value and skips the one at 2048.
	window->UndoStack().redo();
	EXPECT_NEAR(vuk_source_get_volume(source), volume_at_slider(1024), 1e-5);
}

TEST_F(VolumeControlTest, VolumeChangesFromTheCoreMoveTheSliderWithoutUndo)
{
	Make();
	// Silence has no finite decibel value, so the label needs its own text for it and the slider
	// goes to the bottom.
	vuk_source_set_volume(source, 0.0f);
	Deliver();
	EXPECT_EQ(strip->Slider()->value(), 0);
	EXPECT_EQ(strip->VolumeLabel()->text(), "-inf dB");
	vuk_source_set_volume(source, vuk_db_to_mul(-6.0f));
	Deliver();
	EXPECT_EQ(strip->VolumeLabel()->text(), "-6.0 dB");
	// The deflection is cut to a whole step, not rounded: on the curve above, -6 dB lies at
	// log(8.5)/log(17) = 0.7553, which times 4096 is 3093.9 and gives 3093.
	EXPECT_EQ(strip->Slider()->value(), static_cast<int>(vuk_fader_get_deflection(strip->Fader()) * 4096.0));
	// Neither core change may leave an undo step, although both moved the slider.
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u);
	EXPECT_EQ(strip->Slider()->accessibleName(), "Volume slider for 'Mic'");
	vuk_source_set_muted(source, true);
	Deliver();
	strip->updateText();
	EXPECT_EQ(strip->Slider()->accessibleName(), "Volume slider for 'Mic': (currently muted)");
}

// Covers the pairs of mute flag and monitoring type that the two buttons move between.
// Monitor-only counts as muted on the strip, since the output is silent, although the source's own
// mute flag is off. The buttons therefore sometimes change the type, sometimes the flag and
// sometimes both.
TEST_F(VolumeControlTest, TheButtonsTurnHearingIntoMuteAndMonitoring)
{
	struct Case {
		bool mute; // the button pressed: mute, else monitor
		bool muted;
		vuk_monitoring_type type;
		bool expectMuted;
		vuk_monitoring_type expectType;
		// One step for each property that changes. Pressing monitor in monitor-only sets the type
		// to none and mutes the source, so it takes two.
		size_t undoSteps;
	};
	// The first row reads: mute pressed on an unmuted source that is monitored and output leaves
	// it unmuted but monitor-only, so the user still hears it while the output falls silent.
	const Case cases[] = {
		{true, false, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, false, VUK_MONITORING_TYPE_MONITOR_ONLY, 1},
		{true, false, VUK_MONITORING_TYPE_NONE, true, VUK_MONITORING_TYPE_NONE, 1},
		{true, true, VUK_MONITORING_TYPE_NONE, false, VUK_MONITORING_TYPE_NONE, 1},
		{true, false, VUK_MONITORING_TYPE_MONITOR_ONLY, false, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 1},
		{false, false, VUK_MONITORING_TYPE_MONITOR_ONLY, true, VUK_MONITORING_TYPE_NONE, 2},
		{false, false, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, false, VUK_MONITORING_TYPE_NONE, 1},
		{false, true, VUK_MONITORING_TYPE_NONE, false, VUK_MONITORING_TYPE_MONITOR_ONLY, 2},
		{false, false, VUK_MONITORING_TYPE_NONE, false, VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT, 1},
	};
	Make();
	for (const Case &c : cases) {
		vuk_source_set_muted(source, c.muted);
		vuk_source_set_monitoring_type(source, c.type);
		Deliver();
		// Drops whatever earlier rows recorded, so that the count below belongs to this one click.
		window->UndoStack().clear();
		(c.mute ? strip->MuteButton() : strip->MonitorButton())->click();
		Deliver();
		// Names the row by its button and starting state, since a bare failure inside the loop
		// would not tell which case broke.
		const std::string label = std::string(c.mute ? "mute" : "monitor") + " muted " +
					  std::to_string(c.muted) + " type " + std::to_string(c.type);
		EXPECT_EQ(vuk_source_muted(source), c.expectMuted) << label;
		EXPECT_EQ(vuk_source_get_monitoring_type(source), c.expectType) << label;
		EXPECT_EQ(window->UndoStack().UndoCount(), c.undoSteps) << label;
		// The mute button and the meter's grey colours share this condition. The monitor button
		// differs in monitor-only, where both buttons are on.
		const bool muteOn = c.expectMuted || c.expectType == VUK_MONITORING_TYPE_MONITOR_ONLY;
		EXPECT_EQ(strip->MuteButton()->isChecked(), muteOn) << label;
		EXPECT_EQ(strip->MonitorButton()->isChecked(),
			  !c.expectMuted && c.expectType != VUK_MONITORING_TYPE_NONE)
			<< label;
		EXPECT_EQ(strip->Meter()->UsesDisabledColors(), muteOn) << label;
	}
}

TEST_F(VolumeControlTest, MuteAndMonitoringEditsUndoToTheirPreviousStates)
{
	Make();
	strip->MuteButton()->click();
	EXPECT_EQ(TopUndoName(), "Mute 'Mic'");
	// This click records two steps, first the monitoring type and then the unmute, so the unmute
	// is on top.
	strip->MonitorButton()->click(); // muted: monitor only and unmuted
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_MONITOR_ONLY);
	EXPECT_EQ(TopUndoName(), "Unmute 'Mic'");
	// The three undos go back through the steps in reverse: mute again, monitoring off again, then
	// the first mute taken back. Each one restores a single property.
	window->UndoStack().undo();
	EXPECT_TRUE(vuk_source_muted(source));
	window->UndoStack().undo();
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_NONE);
	window->UndoStack().undo();
	EXPECT_FALSE(vuk_source_muted(source));
}

TEST_F(VolumeControlTest, UnmutingAnUnassignedSourceWarnsUntilTheUserSaysNoMore)
{
	// The six tracks are bits 0 to 5, a mask of 0x3f. 0x40 is bit 6, so the source has a track but
	// none that counts. Both settings precede Make, so the strip has to find the status when it is
	// built.
	vuk_source_set_audio_mixers(source, 0x40); // only a track above the six
	vuk_source_set_muted(source, true);
	Make();
	EXPECT_TRUE(strip->HasStatus(VolumeControl::Unassigned));
	EXPECT_EQ(strip->CategoryLabel()->text(), "Unassigned");

	strip->setMuted(false);
	EXPECT_TRUE(dialogs->boxes.empty()) << "the warning waits for the change to return";
	// The answer to the check box must be queued before Deliver, which is when the box opens.
	// False leaves later warnings on.
	dialogs->checkBoxAnswers.push_back(false);
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information);
	EXPECT_EQ(dialogs->boxes[0].title, "Unassigned Audio Source");
	EXPECT_TRUE(dialogs->boxes[0].text.startsWith("'Mic' is not assigned to any audio tracks"));
	EXPECT_EQ(dialogs->boxes[0].checkBoxText, "Do not show again");

	// Muting again sets up another unmute, since the warning belongs to the change from muted to
	// unmuted. This time the box is ticked, which stores the flag in the user's settings.
	strip->setMuted(true);
	strip->setMuted(false);
	dialogs->checkBoxAnswers.push_back(true);
	Deliver();
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "General", "WarnedAboutUnassignedSources"));
	// The same change with the flag stored opens no box, so the count stays at two and no answer
	// is queued.
	strip->setMuted(true);
	strip->setMuted(false);
	Deliver();
	EXPECT_EQ(dialogs->boxes.size(), 2u);

	// 0x41 & 0x3f is 0x01, so one counted track is enough although the higher bit is still set.
	vuk_source_set_audio_mixers(source, 0x41);
	Deliver();
	EXPECT_FALSE(strip->HasStatus(VolumeControl::Unassigned)) << "a track of the six assigns it";
}

TEST_F(VolumeControlTest, LockPinAndHideGoToThePrivateSettingsAndReportTheStatus)
{
	Make();
	// Clears the reports from building the strip, so that the first entry comes from the lock. The
	// reference taken next sees the later ones as they are added.
	window->statusReports.clear();
	const std::vector<QString> &status = window->statusReports;
	strip->setLocked(true);
	EXPECT_FALSE(strip->Slider()->isEnabled());
	// One settings object serves the whole test: the strip's later writes show up in it without
	// fetching it again, and it is released at the end of the scope.
	VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
	EXPECT_TRUE(vuk_data_get_bool(settings, "volume_locked"));

	strip->setMixerHidden(true);
	EXPECT_TRUE(vuk_data_get_bool(settings, "mixer_hidden"));
	// A strip cannot be pinned and hidden at once, so pinning also clears the hidden setting and
	// its status bit.
	strip->setMixerPinned(true);
	EXPECT_TRUE(vuk_data_get_bool(settings, "mixer_pinned"));
	EXPECT_FALSE(vuk_data_get_bool(settings, "mixer_hidden")) << "pinning unhides";
	EXPECT_FALSE(strip->HasStatus(VolumeControl::Hidden));
	const size_t reports = status.size();
	strip->setMixerPinned(true);
	EXPECT_EQ(status.size(), reports) << "an unchanged pin reports nothing";
	// Lock, hide, pin and the unhide that comes with the pin make four status changes.
	ASSERT_GE(reports, 4u);
	EXPECT_EQ(status.at(0), strip->SourceUuid());
}

TEST_F(VolumeControlTest, TheMenuOffersWhatTheStripsStateAllows)
{
	struct Case {
		int status;
		bool pinEnabled;
		const char *hideKey;
		bool hideEnabled;
	};
	// A global source can be neither pinned nor hidden, and its entry keeps the Hide text even
	// with the Hidden bit set. A pinned strip has to be unpinned before it can be hidden.
	const Case cases[] = {
		{0, true, "Basic.AudioMixer.Hide", true},
		{VolumeControl::Global, false, "Basic.AudioMixer.Hide", false},
		{VolumeControl::Global | VolumeControl::Hidden, false, "Basic.AudioMixer.Hide", false},
		{VolumeControl::Pinned, true, "Basic.AudioMixer.Hide", false},
		{VolumeControl::Hidden, true, "Basic.AudioMixer.Unhide", true},
	};
	Make();
	for (const Case &c : cases) {
		// Writes all three bits for every row, clearing as well as setting, so nothing from the
		// row before remains.
		for (int bit : {VolumeControl::Global, VolumeControl::Pinned, VolumeControl::Hidden})
			strip->SetStatus(bit, (c.status & bit) != 0);
		strip->showContextMenu(QPoint(5, 5));
		ASSERT_NE(strip->ContextMenu(), nullptr);
		const char *pinKey =
			c.status & VolumeControl::Pinned ? "Basic.AudioMixer.Unpin" : "Basic.AudioMixer.Pin";
		ASSERT_NE(MenuEntry(pinKey), nullptr) << c.status;
		EXPECT_EQ(MenuEntry(pinKey)->isEnabled(), c.pinEnabled) << c.status;
		ASSERT_NE(MenuEntry(c.hideKey), nullptr) << c.status;
		EXPECT_EQ(MenuEntry(c.hideKey)->isEnabled(), c.hideEnabled) << c.status;
		EXPECT_FALSE(MenuEntry("Copy.Filters")->isEnabled()) << "no filters";
		EXPECT_FALSE(MenuEntry("Paste.Filters")->isEnabled()) << "nothing copied";
		// The action carries its source as a property, which its handler can read back. The entry
		// that unhides everything concerns no single source and carries none, so its property is
		// an invalid variant.
		EXPECT_EQ(MenuEntry("Properties")->property("source").value<VUKSource>().Get(), source);
		EXPECT_FALSE(MenuEntry("UnhideAll")->property("source").isValid());
		// Closes the menu before the next row changes the status, because the entries are built
		// for the state at the time of opening.
		strip->ContextMenu()->hide();
		Deliver();
	}

	QSignalSpy unhide(strip.data(), &VolumeControl::unhideAll);
	strip->showContextMenu(QPoint(5, 5));
	MenuEntry("UnhideAll")->trigger();
	EXPECT_EQ(unhide.count(), 1);
	MenuEntry("LockVolume")->trigger();
	EXPECT_FALSE(strip->Slider()->isEnabled());
}

TEST_F(VolumeControlTest, RenamingAsksAgainAfterAnEmptyOrTakenNameAndRecordsOneUndo)
{
	AddSource("Desk");
	Make();
	// The prompts take these answers in order: the empty name and the taken one each open a
	// message box and ask again, and the third is accepted. That makes three prompts and two
	// boxes.
	dialogs->nameAnswers = {{true, "", false}, {true, "Desk", false}, {true, "Voice", false}};
	strip->showContextMenu(QPoint(5, 5));
	MenuEntry("Rename")->trigger();
	EXPECT_TRUE(dialogs->namePrompts.empty()) << "the prompt waits for the menu to close";
	Deliver();
	ASSERT_EQ(dialogs->namePrompts.size(), 3u);
	EXPECT_EQ(dialogs->namePrompts[0].title, "Rename Audio Source");
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "Mic");
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].title, "Please enter a valid name");
	EXPECT_EQ(dialogs->boxes[1].title, "Name already exists");
	EXPECT_STREQ(vuk_source_get_name(source), "Voice");
	// The step is named after the new name, not the one it replaced.
	EXPECT_EQ(TopUndoName(), "Rename 'Voice'");
	// The rename happened during the first Deliver; a second one brings its signal to the name
	// button and the accessible names.
	Deliver();
	EXPECT_EQ(strip->NameButton()->text(), "Voice") << "the name button follows the rename";
	EXPECT_EQ(strip->SourceName(), "Voice");
	EXPECT_EQ(strip->MuteButton()->accessibleName(), "Mute Voice");

	window->UndoStack().undo();
	EXPECT_STREQ(vuk_source_get_name(source), "Mic");
	// Clears the undone rename, so that the zero below speaks for the next prompt alone.
	window->UndoStack().clear();
	dialogs->nameAnswers = {{true, "Mic", false}};
	strip->showContextMenu(QPoint(5, 5));
	MenuEntry("Rename")->trigger();
	Deliver();
	EXPECT_EQ(window->UndoStack().UndoCount(), 0u) << "the unchanged name records nothing";
}

TEST_F(VolumeControlTest, TheStripGoesWithItsSourceAndFollowsTheProfile)
{
	Make();
	// Writing the setting does not reach the strip by itself; the window's notification makes it
	// read the value again.
	config_set_double(window->Config(), "Audio", "MeterDecayRate", 8.57);
	window->NotifyProfileSettingChanged("Audio", "MeterDecayRate");
	EXPECT_DOUBLE_EQ(strip->Meter()->PeakFallRate(), 8.57);
	config_set_uint(window->Config(), "Audio", "PeakMeterType", 1);
	window->NotifyProfileSettingChanged("Audio", "PeakMeterType");
	EXPECT_EQ(strip->Meter()->WarningDb(), -13.0);
	// The true peak type set before left the threshold at -13, so a return to -20 shows that the
	// unknown value is handled and not just ignored.
	config_set_uint(window->Config(), "Audio", "PeakMeterType", 7);
	window->NotifyProfileSettingChanged("Audio", "PeakMeterType");
	EXPECT_EQ(strip->Meter()->WarningDb(), -20.0) << "an unknown type is sample peak";

	vuk_source_remove(source);
	Deliver();
	EXPECT_TRUE(strip.isNull());
}

TEST_F(VolumeControlTest, TheLayoutsPutTheFaderBesideOrUnderTheMeter)
{
	Make(true);
	EXPECT_EQ(strip->Slider()->orientation(), Qt::Vertical);
	EXPECT_EQ(strip->maximumWidth(), 110);
	EXPECT_TRUE(strip->Meter()->Vertical());
	// A click or Tab aimed at the meter lands on the slider, so the meter is no tab stop of its
	// own.
	EXPECT_EQ(strip->Meter()->focusProxy(), strip->Slider());
	EXPECT_EQ(NextTabStop(strip->NameButton()), strip->Slider());
	EXPECT_EQ(NextTabStop(strip->Slider()), strip->MuteButton());
	EXPECT_EQ(NextTabStop(strip->MuteButton()), strip->MonitorButton());

	// Switching the layout also reorders the tab stops: the slider comes second in the vertical
	// strip and last in the horizontal one.
	strip->setLayoutVertical(false);
	EXPECT_EQ(strip->Slider()->orientation(), Qt::Horizontal);
	// QWIDGETSIZE_MAX is Qt's value for no limit, so the 110 pixels of the vertical strip must be
	// lifted.
	EXPECT_EQ(strip->maximumWidth(), QWIDGETSIZE_MAX);
	EXPECT_FALSE(strip->Meter()->Vertical());
	EXPECT_EQ(NextTabStop(strip->NameButton()), strip->MuteButton());
	EXPECT_EQ(NextTabStop(strip->MuteButton()), strip->MonitorButton());
	EXPECT_EQ(NextTabStop(strip->MonitorButton()), strip->Slider());
	// The frame of the old layout must be gone from the strip's children at once, since no Deliver
	// comes between the switch and this check.
	EXPECT_EQ(strip->findChildren<QFrame *>("volMeterFrame").size(), 1);
	EXPECT_EQ(strip->LastWidget(), strip->Slider());
}

TEST_F(VolumeControlTest, AMenuFromTheNameButtonAtTheScreensFootOpensAboveItInsideTheScreen)
{
	// A strip of its own window, at the bottom right corner of the screen.
	VolumeControl alone(source, nullptr, false);
	const QRect screen = alone.screen()->availableGeometry();
	alone.resize(300, 60);
	// At 300 pixels wide and 100 from the right edge, the strip reaches well past the screen, and
	// there is no room for a menu below it. This leaves strip unset, so MenuEntry cannot be used
	// here.
	alone.move(screen.right() - 100, screen.bottom() - 60);
	alone.show();
	alone.showContextMenu(QPoint(0, 0));
	QMenu *menu = alone.ContextMenu();
	ASSERT_NE(menu, nullptr);
	const QPoint buttonTop = alone.NameButton()->mapToGlobal(QPoint(0, 0));
	EXPECT_LE(menu->geometry().bottom(), buttonTop.y()) << "above the button";
	EXPECT_LE(menu->geometry().right(), screen.right()) << "moved left to stay inside";
	menu->hide();
	Deliver();
}

TEST_F(VolumeControlTest, FilterEntriesOpenWhenThereIsSomethingToCopyOrPaste)
{
	// The smallest filter type that can be registered. It has no state, so create returns the
	// filter itself as its data and destroy frees nothing.
	vuk_source_info filterType = {};
	filterType.id = "mixer_test_filter";
	filterType.type = VUK_SOURCE_TYPE_FILTER;
	filterType.output_flags = VUK_SOURCE_AUDIO;
	filterType.get_name = [](void *) { return "Mixer test filter"; };
	filterType.create = [](vuk_data *, vuk_source *filter) -> void * { return filter; };
	filterType.destroy = [](void *) {};
	vuk_register_source(&filterType);
	VUKSourceAutoRelease filter = vuk_source_create_private("mixer_test_filter", "Gain", nullptr);
	vuk_source_filter_add(source, filter);
	vuk_source *other = AddSource("Desk");
	// Stands in for an earlier Copy Filters on Desk. The getter hands out a new weak reference,
	// which the temporary releases at the end of the statement.
	window->copyFiltersSource = VUKWeakSourceAutoRelease(vuk_source_get_weak_source(other)).Get();
	Make();
	strip->showContextMenu(QPoint(5, 5));
	EXPECT_TRUE(MenuEntry("Copy.Filters")->isEnabled());
	EXPECT_TRUE(MenuEntry("Paste.Filters")->isEnabled());
	strip->ContextMenu()->hide();
	Deliver();
	// Takes the filter off while the test still holds its own reference, which is released at the
	// end of the scope.
	vuk_source_filter_remove(source, filter);
}
