// Quick transitions: the three defaults, loading and saving with hotkeys, the buttons of studio
// mode and their menus, triggering from a hotkey, and what a renamed or removed transition does.
#include "transitions-fixture.hpp"

#include "libvuk/vuk-data.h"
#include "libvuk/vuk-hotkey.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Follows quick transitions through the places they appear: the window's records, their hotkeys,
// the buttons of studio mode and the saved collection. A test changes one of these, by loading a
// file, choosing a menu entry or making a call by name, and checks that the others agree. The
// record's id ties them together: it ends the hotkey's name and finds the record again after the
// list has changed. Buttons are read only after studio mode is turned on, and TearDown turns it
// off before the base takes the window apart.
class QuickTransitions : public TransitionsTest {
      protected:
	void TearDown() override
	{
		window->SetPreviewProgramMode(false);
		TransitionsTest::TearDown();
	}
	// The texts of the buttons between the quick-transitions row and the T-bar.
	QStringList ButtonTexts() const
	{
		QStringList texts;
		QLayout *layout = window->programOptions->layout();
		// Quick-transition buttons are told apart by their "id" property. Spacers have no widget
		// and the T-bar has no such property, so both are skipped; the cast relies on nothing but
		// buttons carrying it.
		for (int i = 0; i < layout->count(); i++)
			if (QWidget *widget = layout->itemAt(i)->widget(); widget && widget->property("id").isValid())
				texts.append(static_cast<QPushButton *>(widget)->text());
		return texts;
	}
	// Gives the description of the first hotkey with that name, or an empty string if there is
	// none. The callback can't capture, so the name and the result travel through the data
	// pointer; returning false ends the search.
	std::string HotkeyDescription(const char *name)
	{
		struct Search {
			const char *name;
			std::string description;
		} search{name, {}};
		vuk_enum_hotkeys(
			[](void *data, vuk_hotkey_id, vuk_hotkey_t *hotkey) {
				auto *found = static_cast<Search *>(data);
				if (strcmp(vuk_hotkey_get_name(hotkey), found->name) != 0)
					return true;
				found->description = vuk_hotkey_get_description(hotkey);
				return false;
			},
			&search);
		return search.description;
	}
	// Reads the file back after saving, so the checks see what was really written and not the
	// records in memory.
	std::string SavedQuickTransitions()
	{
		window->Save(Record("Quick", "quick.json"));
		return nlohmann::json::parse(ReadCollection("quick.json"))["quick_transitions"].dump();
	}
};

} // namespace

TEST_F(QuickTransitions, ANewCollectionHasCutFadeAndFadeToBlack)
{
	ASSERT_EQ(window->quickTransitions.size(), 3u);
	// Only the distance between the ids is checked, not where they start.
	const int first = window->quickTransitions[0].id;
	EXPECT_EQ(window->quickTransitions[1].id, first + 1);
	EXPECT_EQ(window->quickTransitions[2].id, first + 2);
	window->SetPreviewProgramMode(true);
	EXPECT_EQ(ButtonTexts(), (QStringList{"Cut", "Fade (300ms)", "Fade to Black (300ms)"}))
		<< "a cut has a fixed duration and shows none";
	QLayout *layout = window->programOptions->layout();
	// The T-bar is the last item but one, so new buttons have to be inserted ahead of it;
	// appending them would put them below.
	EXPECT_EQ(layout->itemAt(layout->count() - 2)->widget(), window->tBar.data()) << "buttons sit above the T-bar";
}

TEST_F(QuickTransitions, LoadedIdsMoveTheCounterAndHotkeysComeBack)
{
	// Each record tests one rule: 2 and 7 are kept, 9 names an unknown transition, and 0 is not a
	// usable id. The counter becomes 8, one above the highest id kept; the dropped 9 doesn't move
	// it.
	const std::string file = ScenesFile({"Scene"}, R"("quick_transitions": [
		{"name": "Fade", "duration": 700, "id": 2, "fade_to_black": false,
		 "hotkeys": [{"key": "VUK_KEY_F7"}]},
		{"name": "Cut", "duration": 300, "id": 7, "fade_to_black": false, "hotkeys": []},
		{"name": "Gone", "duration": 300, "id": 9, "fade_to_black": false, "hotkeys": []},
		{"name": "Fade", "duration": 300, "id": 0, "fade_to_black": false, "hotkeys": []}])");
	WriteCollection("quick.json", file);
	Activate("Quick", "quick.json");
	ASSERT_EQ(window->quickTransitions.size(), 2u) << "an unknown name and id 0 are dropped";
	EXPECT_EQ(window->quickTransitionIdCounter, 8);
	EXPECT_EQ(HotkeyDescription("VUKBasic.QuickTransition.2"), "Quick Transition: Fade (700ms)");
	EXPECT_EQ(HotkeyDescription("VUKBasic.QuickTransition.7"), "Quick Transition: Cut");

	const nlohmann::json saved = nlohmann::json::parse(SavedQuickTransitions());
	ASSERT_EQ(saved.size(), 2u);
	EXPECT_EQ(saved[0]["id"], 2);
	EXPECT_EQ(saved[0]["duration"], 700);
	// The key binding must survive the round trip from file to hotkey and back.
	EXPECT_EQ(saved[0]["hotkeys"][0]["key"], "VUK_KEY_F7");

	window->SetPreviewProgramMode(true);
	// A null record makes this the menu that adds. The unique_ptr deletes it before the window
	// goes, which also takes it off its Qt parent.
	std::unique_ptr<QMenu> add(window->CreateQuickTransitionMenu(window.get(), nullptr));
	// The duration is set before the entry is triggered, because the new record takes it at that
	// moment: 1500 here, with id 8 from the counter.
	MenuDurationBox(*add)->setValue(1500);
	MenuEntry(*add, "Fade to Black")->trigger();
	ASSERT_EQ(window->quickTransitions.size(), 3u);
	EXPECT_EQ(window->quickTransitions.back().id, 8);
	EXPECT_EQ(window->quickTransitions.back().duration, 1500) << "the box's value at the choice";
	EXPECT_EQ(HotkeyDescription("VUKBasic.QuickTransition.8"), "Quick Transition: Fade to Black (1500ms)");
	EXPECT_EQ(ButtonTexts().last(), "Fade to Black (1500ms)");
}

TEST_F(QuickTransitions, AButtonsMenuChangesRemovesAndRetimesItsRecord)
{
	window->SetPreviewProgramMode(true);
	QuickTransition &fade = window->quickTransitions[1];
	// The id is copied because Remove erases the record, after which the reference is no longer
	// valid. The later checks look the record up by id.
	const int id = fade.id;
	QMenu *menu = fade.button->menu();
	ASSERT_NE(menu, nullptr);
	EXPECT_EQ(menu->actions().first()->text(), "Remove");

	// On an existing record the box works at once, with no entry chosen: 300 becomes 1000 in the
	// record and in the caption.
	MenuDurationBox(*menu)->setValue(1000);
	EXPECT_EQ(window->FindQuickTransition(id)->duration, 1000);
	EXPECT_EQ(ButtonTexts()[1], "Fade (1000ms)");
	// Swaps the transition within the same record, so the id stays and the button keeps its place.
	MenuEntry(*menu, "Cut")->trigger();
	EXPECT_EQ(window->FindQuickTransition(id)->source.Get(), window->FindTransition("Cut"));
	EXPECT_EQ(ButtonTexts()[1], "Cut");

	MenuEntry(*menu, "Remove")->trigger();
	EXPECT_EQ(window->FindQuickTransition(id), nullptr);
	EXPECT_EQ(window->quickTransitions.size(), 2u);
}

TEST_F(QuickTransitions, ATriggerRunsThePresetOnlyInStudioMode)
{
	vuk_source *scene = AddScene("Other");
	QuickTransition &cut = window->quickTransitions[0];
	// The description check below needs this hotkey to exist.
	window->RegisterQuickTransitionHotkey(cut);
	window->SetCurrentScene(VUKSource(scene), true);
	vuk_source *first = AddScene("First");
	// With duplication on, the program could show a copy of the scene, and the comparison with
	// "First" by pointer would fail. It is set before studio mode starts.
	window->sceneDuplicationMode = false;
	window->SetPreviewProgramMode(true);
	// Now the preview holds "First" while the program still shows "Other", so the trigger has
	// something to change.
	window->SetCurrentScene(VUKSource(first));

	EXPECT_EQ(HotkeyDescription(("VUKBasic.QuickTransition." + std::to_string(cut.id)).c_str()),
		  "Quick Transition: Cut");
	// The watch exists before the trigger, as a cut is over almost at once and its end could be
	// missed.
	TransitionEndWatch end(window->FindTransition("Cut"));
	// As the hotkey's press does: a queued call by name.
	QMetaObject::invokeMethod(window.get(), "TriggerQuickTransition", Qt::QueuedConnection, Q_ARG(int, cut.id));
	ASSERT_TRUE(end.Wait());
	VUKSourceAutoRelease program = window->programScene.Source();
	EXPECT_EQ(program.Get(), first);
	// The preset borrows the output for one run only: the override flag drops and "Fade" is the
	// output's transition again.
	EXPECT_FALSE(window->overridingTransition);
	EXPECT_EQ(OutputTransitionName(), "Fade") << "the current transition is back";

	window->SetPreviewProgramMode(false);
	// Without a queued connection the call runs directly on this thread, so the next line can
	// check at once.
	QMetaObject::invokeMethod(window.get(), "TriggerQuickTransition", Q_ARG(int, cut.id));
	EXPECT_FALSE(window->overridingTransition) << "nothing runs outside studio mode";
}

TEST_F(QuickTransitions, ARenamedTransitionRenamesTheHotkeyAndTheButton)
{
	vuk_source *wipe = AddWipe("Wipe");
	ASSERT_NE(wipe, nullptr);
	window->SetPreviewProgramMode(true);
	std::unique_ptr<QMenu> add(window->CreateQuickTransitionMenu(window.get(), nullptr));
	MenuEntry(*add, "Wipe")->trigger();
	const int id = window->quickTransitions.back().id;
	const std::string hotkey = "VUKBasic.QuickTransition." + std::to_string(id);
	EXPECT_EQ(HotkeyDescription(hotkey.c_str()), "Quick Transition: Wipe (300ms)");

	// The answer is prepared first, because the rename below runs directly and asks for the name
	// before it returns.
	AnswerName("Slide");
	QMetaObject::invokeMethod(window.get(), "RenameTransition", Q_ARG(VUKSource, VUKSource(wipe)));
	EXPECT_EQ(HotkeyDescription(hotkey.c_str()), "Quick Transition: Slide (300ms)");
	EXPECT_EQ(ButtonTexts().last(), "Slide (300ms)");
	// Three defaults and the added one; leftover buttons from before the rebuild would make more.
	EXPECT_EQ(ButtonTexts().size(), 4) << "the rebuild made each button once";
}

TEST_F(QuickTransitions, AChoiceWhoseTransitionLeftDoesNothing)
{
	window->SetPreviewProgramMode(true);
	std::unique_ptr<QMenu> add(window->CreateQuickTransitionMenu(window.get(), nullptr));
	QAction *fade = MenuEntry(*add, "Fade");
	ASSERT_NE(fade, nullptr);
	// The entry finds its transition by this uuid when triggered, so an unknown one stands for a
	// transition removed while the menu was open. The count stays at the three defaults.
	fade->setProperty("transition_uuid", "no-such-uuid");
	fade->trigger();
	EXPECT_EQ(window->quickTransitions.size(), 3u);
}
