// The mixer dock: its strips following the core's sources, their order and visibility by status,
// the hidden counter, the layout switch, the options menu and the settings it follows.
#include "mixer-fixture.hpp"

#include "common/check-boxes.hpp"
#include "common/locale-string.hpp"
#include "mixer/audio-mixer.hpp"
#include "mixer/volume-control.hpp"
#include "mixer/volume-meter.hpp"
#include "support/wait-until.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the mixer dock against a full main window. Queued calls and layout passes do not run by
// themselves here, so a test changes the core or a setting, calls Settle, and then reads the
// strips through Order and Shown.
class AudioMixerTest : public MixerTest {
      protected:
	// Active counts taken by Activate are given back while the sources still exist, and the mixer
	// is deleted before the base releases the sources and the window. A test that never called
	// Make deletes a null pointer, which does nothing.
	void TearDown() override
	{
		for (vuk_source *source : activated)
			vuk_source_dec_active(source);
		delete mixer.data();
		MixerTest::TearDown();
	}

	AudioMixer &Make()
	{
		mixer = new AudioMixer(window.get());
		Settle();
		return *mixer;
	}

	// Delivers what the core queued, then runs the layout pass it asked for.
	void Settle()
	{
		Deliver();
		mixer->FlushLayout();
		// The second delivery handles whatever the layout pass itself posted, deletions included.
		Deliver();
	}

	// Raises the source's active count and remembers it, so that TearDown can lower it again once
	// for each call.
	void Activate(vuk_source *source)
	{
		vuk_source_inc_active(source);
		activated.push_back(source);
	}

	static void SetPrivate(vuk_source *source, const char *key, bool value)
	{
		// The getter returns a counted reference to the source's own settings, so the write
		// reaches the source and the holder drops the reference at the end.
		VUKDataAutoRelease settings = vuk_source_get_private_settings(source);
		vuk_data_set_bool(settings, key, value);
	}

	static QString Uuid(vuk_source *source) { return QString::fromUtf8(vuk_source_get_uuid(source)); }

	// Names the placed strips in layout order, the hidden ones included; Shown leaves those out.
	std::vector<std::string> Order() const
	{
		std::vector<std::string> names;
		for (VolumeControl *strip : mixer->PlacedStrips())
			names.push_back(strip->SourceName().toStdString());
		return names;
	}

	std::vector<std::string> Shown() const
	{
		std::vector<std::string> names;
		for (VolumeControl *strip : mixer->PlacedStrips())
			if (!strip->isHidden())
				names.push_back(strip->SourceName().toStdString());
		return names;
	}

	// Stores the value before raising the signal, because the signal carries just the section and
	// key and a listener has to look the value up. Before Make there is no mixer to settle, so the
	// setting is simply in place when the mixer is built.
	void SetUserBool(const char *key, bool value)
	{
		config_set_bool(app->GetUserConfig(), "BasicWindow", key, value);
		emit window->userSettingChanged("BasicWindow", key);
		if (mixer)
			Settle();
	}

	QPointer<AudioMixer> mixer;
	std::vector<vuk_source *> activated;
};

} // namespace

TEST_F(AudioMixerTest, StripsFollowTheSourcesAudioAppearingAndGoing)
{
	vuk_source *early = AddSource("Early");
	vuk_source_set_audio_active(early, false);
	Make();
	EXPECT_NE(mixer->Strip(Uuid(early)), nullptr) << "sources there at the start need no active audio";

	vuk_source *mic = AddSource("Mic");
	Settle();
	// A QPointer turns null when the strip is deleted, which is how the check after the audio
	// stops can tell a deleted strip from one merely dropped from the list.
	QPointer<VolumeControl> strip = mixer->Strip(Uuid(mic));
	ASSERT_FALSE(strip.isNull());
	QMetaObject::invokeMethod(mixer, "addSource", Q_ARG(QString, Uuid(mic)));
	EXPECT_EQ(mixer->Strip(Uuid(mic)), strip.data()) << "a second announcement adds nothing";
	EXPECT_EQ(mixer->StripEntries(), 2);

	vuk_source_set_audio_active(mic, false);
	Settle();
	EXPECT_TRUE(strip.isNull());
	EXPECT_EQ(mixer->StripEntries(), 1);
	vuk_source_set_audio_active(mic, true);
	Settle();
	EXPECT_NE(mixer->Strip(Uuid(mic)), nullptr);

	// Removal announces that the source should go, but the test still holds its reference, so the
	// UUID can be read afterwards.
	vuk_source_remove(mic);
	Settle();
	EXPECT_EQ(mixer->Strip(Uuid(mic)), nullptr);
	EXPECT_EQ(mixer->StripEntries(), 1);
	// Calls for a UUID without an entry must neither fail nor create one.
	QMetaObject::invokeMethod(mixer, "removeSource", Q_ARG(QString, QStringLiteral("no-such-uuid")));
	QMetaObject::invokeMethod(mixer, "updateControlVisibility", Q_ARG(QString, QStringLiteral("no-such-uuid")));
	EXPECT_EQ(mixer->StripEntries(), 1);
}

TEST_F(AudioMixerTest, StripsSortByWeightThenByTheirLowerCaseNames)
{
	SetUserBool("MixerShowInactive", true);
	AddSource("gamma");
	AddSource("Beta");
	AddSource("alpha");
	Make();
	// A comparison by case would put "Beta" ahead of "alpha", as capitals come before small
	// letters.
	EXPECT_EQ(Order(), (std::vector<std::string>{"alpha", "Beta", "gamma"}));

	// sources[0] is "gamma". Its new name moves it from last to first, ahead of "alpha", because
	// "aa" sorts before "al".
	vuk_source_set_name(sources[0], "Aardvark");
	Settle();
	EXPECT_EQ(Order(), (std::vector<std::string>{"Aardvark", "alpha", "Beta"}));

	// The names run against the expected order, so sorting by name alone could not produce it:
	// pinned and global comes first, then pinned, then global, then the rest by name.
	vuk_source *both = AddSource("zulu both");
	vuk_source *global = AddSource("yankee global");
	vuk_source *pinned = AddSource("xray pinned");
	SetPrivate(both, "mixer_pinned", true);
	SetPrivate(pinned, "mixer_pinned", true);
	vuk_set_output_source(1, both);
	vuk_set_output_source(2, global);
	QMetaObject::invokeMethod(mixer, "updateGlobalSources");
	Settle();
	EXPECT_EQ(Order(),
		  (std::vector<std::string>{"zulu both", "xray pinned", "yankee global", "Aardvark", "alpha", "Beta"}));
	EXPECT_TRUE(mixer->Strip(Uuid(global))->HasStatus(VolumeControl::Global));
	EXPECT_EQ(mixer->Strip(Uuid(global))->CategoryLabel()->text(), "Global");
}

TEST_F(AudioMixerTest, KeepLastSettingsMoveHiddenAndInactiveStripsBack)
{
	// The first source is hidden but active, the second inactive but not hidden, and the third
	// active and not hidden, so each setting can be seen acting on its own strip.
	vuk_source *hidden = AddSource("a hidden");
	vuk_source *quiet = AddSource("b inactive");
	vuk_source *active = AddSource("c active");
	SetPrivate(hidden, "mixer_hidden", true);
	Activate(hidden);
	Activate(active);
	Make();
	EXPECT_EQ(Order(), (std::vector<std::string>{"a hidden", "b inactive", "c active"}));
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active"}));

	SetUserBool("MixerKeepHiddenLast", true);
	// Just "a hidden" moves back. "b inactive" stays ahead of "c active" by name, since inactivity
	// does not count yet.
	EXPECT_EQ(Order(), (std::vector<std::string>{"b inactive", "c active", "a hidden"}));
	SetUserBool("MixerKeepInactiveLast", true);
	// With both settings on, the inactive strip ends up behind the hidden one, so inactivity
	// weighs more.
	EXPECT_EQ(Order(), (std::vector<std::string>{"c active", "a hidden", "b inactive"}));
	SetUserBool("MixerShowHidden", true);
	// Showing hidden strips brings back "a hidden", which is active. "b inactive" has to wait for
	// its own setting.
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active", "a hidden"}));
	SetUserBool("MixerShowInactive", true);
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active", "a hidden", "b inactive"}));
	(void)quiet;
}

TEST_F(AudioMixerTest, PinnedStripsShowWhateverTheyAreAndHiddenOnesOnlyOnRequest)
{
	vuk_source *pinnedHidden = AddSource("pinned");
	// Pinned and hidden contradict each other, and pinning wins: the strip clears the stored
	// hidden flag when it is made. The source is also never activated, yet its strip shows.
	SetPrivate(pinnedHidden, "mixer_pinned", true);
	SetPrivate(pinnedHidden, "mixer_hidden", true);
	vuk_source *hidden = AddSource("hidden");
	SetPrivate(hidden, "mixer_hidden", true);
	Activate(hidden);
	Make();
	VUKDataAutoRelease settings = vuk_source_get_private_settings(pinnedHidden);
	EXPECT_FALSE(vuk_data_get_bool(settings, "mixer_hidden")) << "a pinned strip comes up unhidden";
	EXPECT_EQ(Shown(), (std::vector<std::string>{"pinned"}));
	// One and not two, because the pinned strip no longer counts as hidden.
	EXPECT_EQ(mixer->HiddenCount(), 1);
	EXPECT_EQ(mixer->ToggleHiddenButton()->text(), "Hidden (1)");
	EXPECT_TRUE(mixer->ToggleHiddenButton()->isEnabled());

	// The button changes the stored setting, and both the strips and the menu's box at index 2
	// have to follow it.
	mixer->ToggleHiddenButton()->click();
	Settle();
	EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "BasicWindow", "MixerShowHidden"));
	EXPECT_EQ(Shown(), (std::vector<std::string>{"pinned", "hidden"})) << "pinned sorts first";
	auto *box = qobject_cast<MenuCheckBox *>(
		qobject_cast<QWidgetAction *>(mixer->OptionsMenu()->actions().at(2))->defaultWidget());
	ASSERT_NE(box, nullptr);
	EXPECT_TRUE(box->isChecked()) << "the menu's box follows the setting";

	mixer->OptionsMenu()->actions().at(0)->trigger(); // Unhide All
	Settle();
	EXPECT_EQ(mixer->HiddenCount(), 0);
	EXPECT_FALSE(mixer->ToggleHiddenButton()->isEnabled());
	// The class is split and counted so that a refresh which appended "text-muted" a second time
	// would show up.
	EXPECT_EQ(mixer->ToggleHiddenButton()->property("class").toString().split(' ').count("text-muted"), 1);
	EXPECT_EQ(mixer->ToggleHiddenButton()->text(), "Hidden (0)");
}

TEST_F(AudioMixerTest, TheLayoutSwitchMovesEveryStripAndRenamesTheMenusKeepLastEntries)
{
	config_t *user = app->GetUserConfig();
	// Starting from the horizontal layout makes the first toggle in the loop go to vertical and
	// the second come back.
	config_set_bool(user, "BasicWindow", "VerticalVolumeControl", false);
	SetUserBool("MixerShowInactive", true);
	AddSource("b");
	AddSource("a");
	Make();
	EXPECT_EQ(mixer->StackedArea()->currentIndex(), 0) << "the first layout pass chooses the page";

	// Vertical strips stand side by side, so "last" means right there and bottom in the horizontal
	// layout. The tooltip names the layout the next toggle would give, the opposite of the current
	// one.
	const std::pair<bool, const char *> cases[] = {{true, "Basic.AudioMixer.KeepHiddenRight"},
						       {false, "Basic.AudioMixer.KeepHiddenBottom"}};
	for (const auto &[vertical, keepHidden] : cases) {
		window->toggleMixerLayout();
		Settle();
		EXPECT_EQ(config_get_bool(user, "BasicWindow", "VerticalVolumeControl"), vertical);
		EXPECT_EQ(mixer->MixerVertical(), vertical);
		EXPECT_EQ(mixer->StackedArea()->currentIndex(), vertical ? 1 : 0);
		EXPECT_EQ(mixer->ToggleLayoutAction()->toolTip(),
			  LocaleString(vertical ? "Basic.AudioMixer.Layout.Horizontal"
						: "Basic.AudioMixer.Layout.Vertical"));
		EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b"}));
		for (VolumeControl *strip : mixer->PlacedStrips())
			EXPECT_EQ(strip->vertical(), vertical);
		// Index 4 is the box for keeping hidden strips last, after Unhide All, the separator and
		// the two show boxes.
		auto *box = qobject_cast<MenuCheckBox *>(
			qobject_cast<QWidgetAction *>(mixer->OptionsMenu()->actions().at(4))->defaultWidget());
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->text(), LocaleString(keepHidden));
	}
	for (QScrollArea *strips : mixer->findChildren<QScrollArea *>())
		EXPECT_EQ(strips->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(AudioMixerTest, OptionsWriteTheirSettingsAndTheToolbarFollowsItsOwn)
{
	Make();
	QMenu *menu = mixer->OptionsMenu();
	ASSERT_EQ(menu->actions().size(), 6);
	EXPECT_EQ(menu->actions().at(0)->text(), "Unhide All");
	EXPECT_TRUE(menu->actions().at(1)->isSeparator());
	// The keys stand in the order of the menu's boxes, which begin at index 2, so box 2 + i must
	// write keys[i].
	const char *keys[] = {"MixerShowHidden", "MixerShowInactive", "MixerKeepHiddenLast", "MixerKeepInactiveLast"};
	for (int i = 0; i < 4; i++) {
		auto *box = qobject_cast<MenuCheckBox *>(
			qobject_cast<QWidgetAction *>(menu->actions().at(2 + i))->defaultWidget());
		ASSERT_NE(box, nullptr);
		box->setChecked(true);
		EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "BasicWindow", keys[i])) << keys[i];
	}
	EXPECT_EQ(mixer->OptionsButton()->menu(), menu);

	config_set_bool(app->GetUserConfig(), "BasicWindow", "ShowListboxToolbars", false);
	emit window->userSettingChanged("BasicWindow", "ShowListboxToolbars");
	EXPECT_TRUE(mixer->Toolbar()->isHidden());
}

TEST_F(AudioMixerTest, AccessibilityChangesRedrawEveryMeterWithTheOverride)
{
	AddSource("Mic");
	Make();
	VolumeControl *strip = mixer->PlacedStrips().at(0);
	config_t *user = app->GetUserConfig();
	config_set_bool(user, "Accessibility", "OverrideColors", true);
	config_set_int(user, "Accessibility", "MixerRedActive", 0x0000ee);
	// Both values are stored first and one signal then covers them. No Settle follows, so the
	// meter must have taken the colour by the time the signal returns.
	emit window->userSettingChanged("Accessibility", "SettingsChanged");
	// The stored number keeps red in its lowest byte, so 0x0000ee is a red of 0xee with no green
	// or blue.
	EXPECT_EQ(strip->Meter()->EffectiveColor(5), QColor(0xee, 0, 0));
}

TEST_F(AudioMixerTest, WithNoStripTheAreaIsOnePixelUnderTheScrollBarExtent)
{
	Make();
	const int extent = mixer->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
	// With a scroll bar extent of 16, for example, the minimum would be 15 by 15.
	EXPECT_EQ(mixer->StackedArea()->minimumSize(), QSize(extent - 1, extent - 1));
}

TEST_F(AudioMixerTest, AStripWhoseSourceWentIsSkippedAndLoggedUntilItsRemovalArrives)
{
	Make();
	// Created without AddSource, because the test drops the last reference itself and
	// ReleaseSources would otherwise release the source a second time.
	vuk_source *passing = vuk_source_create("mixer_test_audio", "Passing", nullptr, nullptr);
	Settle();
	ASSERT_NE(mixer->Strip(Uuid(passing)), nullptr);
	// Copied now, since the source pointer must not be used once the reference is gone.
	const QString uuid = Uuid(passing);
	vuk_source_release(passing);
	log_capture log;
	// The layout is run without delivering queued calls, so the strip's entry is still there while
	// its source is not. This is the gap in which sorting has to skip the strip.
	QMetaObject::invokeMethod(mixer, "queueLayoutUpdate");
	mixer->FlushLayout();
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Tried to sort VolumeControl for 'Passing' but source is null"),
		  lines.end());
	// The core frees sources on its destruction thread; the removal follows from there.
	ASSERT_TRUE(vuk_test::wait_until([&] {
		Settle();
		return mixer->StripEntries() == 0;
	})) << "the destroy's removal erases the entry";

	QMetaObject::invokeMethod(mixer, "addSource", Q_ARG(QString, QStringLiteral("no-such-uuid")));
	EXPECT_EQ(mixer->StripEntries(), 1) << "a strip is made even when the source is gone";
	Settle();
	// The strip is gone but its entry stays: Strip returns null while StripEntries still counts 1.
	// It takes removeSource to erase the entry.
	EXPECT_EQ(mixer->Strip(QStringLiteral("no-such-uuid")), nullptr) << "and deletes itself";
	EXPECT_EQ(mixer->StripEntries(), 1);
	QMetaObject::invokeMethod(mixer, "removeSource", Q_ARG(QString, QStringLiteral("no-such-uuid")));
	EXPECT_EQ(mixer->StripEntries(), 0);
}

TEST_F(AudioMixerTest, StripsInTheStudioModePreviewShowAndSortAheadOfOtherInactiveOnes)
{
	window->disableSaving = 0;
	vuk_source *outside = AddSource("a outside");
	vuk_source *previewed = AddSource("b previewed");
	Activate(AddSource("c active"));
	Make();
	// With inactive strips last and inactive ones not shown, just "c active" is visible, which
	// leaves the preview to make the difference below.
	SetUserBool("MixerKeepInactiveLast", true);
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active"}));

	vuk_scene *scene = vuk_scene_create("Preview");
	vuk_sceneitem *item = vuk_scene_add(scene, previewed);
	// The scene and the studio mode flag are set by hand before the event, so that they are in
	// place when the mixer reacts to it.
	window->currentScene = scene;
	window->previewProgramMode = true;
	window->OnEvent(VUK_FRONTEND_EVENT_STUDIO_MODE_ENABLED);
	Settle();
	EXPECT_EQ(mixer->PreviewSources(), QSet<QString>{Uuid(previewed)});
	// By name "a outside" would come before "b previewed"; the lighter weight of the preview
	// reverses them.
	EXPECT_EQ(Order(), (std::vector<std::string>{"c active", "b previewed", "a outside"})) << "+40 against +50";
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active", "b previewed"})) << "shown while inactive";
	EXPECT_EQ(mixer->Strip(Uuid(previewed))->CategoryLabel()->text(), "Preview");

	vuk_sceneitem_set_visible(item, false);
	Settle();
	EXPECT_TRUE(mixer->PreviewSources().isEmpty()) << "a hidden item leaves the preview";
	EXPECT_EQ(Shown(), (std::vector<std::string>{"c active"}));

	vuk_sceneitem_set_visible(item, true);
	Settle();
	EXPECT_EQ(mixer->PreviewSources(), QSet<QString>{Uuid(previewed)});
	// Once the exit event has passed, leaving studio mode must not clear the preview set, so the
	// source is still listed.
	window->OnEvent(VUK_FRONTEND_EVENT_EXIT);
	window->previewProgramMode = false;
	window->OnEvent(VUK_FRONTEND_EVENT_STUDIO_MODE_DISABLED);
	Settle();
	EXPECT_EQ(mixer->PreviewSources(), QSet<QString>{Uuid(previewed)}) << "after the exit event no event arrives";
	// The window lets go of the scene before the test gives up its own reference.
	window->currentScene = nullptr;
	vuk_scene_release(scene);
	(void)outside;
}
