// The transition list: the defaults, adding with proposed names and refused ones, renaming,
// removing, the duration's limits, the dock's widgets and signals, and the collection's saved form.
#include "transitions-fixture.hpp"

#include "app/startup-options.hpp"
#include "libvuk/vuk-data.h"
#include "libvuk/vuk-transition.h"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The fixture's window already has the default transitions with "Fade" current. Tests change the
// list through the dock's slots, with answers queued in advance, and check the tables, the widgets
// and the signals against each other.
class TransitionList : public TransitionsTest {
      protected:
	nlohmann::json SavedCollection()
	{
		// Saves under a file name of its own, so the collection in use keeps its file. A test can
		// later activate "saved.json" to load what was written.
		VUKSceneCollection collection = Record("Saved", "saved.json");
		window->Save(collection);
		return nlohmann::json::parse(ReadCollection("saved.json"));
	}
};

// Builds the expected defaults from the registered types, in the order they are listed, leaving
// out those with settings. The enumeration ends when the call returns false. Since
// InitDefaultTransitions makes the last one current, back() names the expected current transition.
std::vector<std::string> default_type_names()
{
	std::vector<std::string> names;
	const char *id = nullptr;
	for (size_t index = 0; vuk_enum_transition_types(index, &id); index++)
		if (!vuk_is_source_configurable(id))
			names.push_back(vuk_source_get_display_name(id));
	return names;
}

} // namespace

TEST_F(TransitionList, EachFixedTypeGivesOneDefaultAndTheLastOneBecomesCurrent)
{
	// The defaults exist from the fixture's start, so they are cleared first. The spies are
	// created afterwards and do not see the clearing.
	window->ClearSceneData();
	QSignalSpy added(window.get(), &VUKBasic::TransitionAdded);
	QSignalSpy current(window.get(), &VUKBasic::CurrentTransitionChanged);
	window->InitDefaultTransitions();

	const std::vector<std::string> expected = default_type_names();
	ASSERT_EQ(expected.size(), 2u) << "the stand-in module's cut and fade";
	EXPECT_EQ(ComboNames(), expected);
	ASSERT_EQ(added.count(), 2);
	EXPECT_EQ(added[1][0].toString().toStdString(), expected.back());
	EXPECT_EQ(CurrentTransitionName(), expected.back());
	EXPECT_EQ(OutputTransitionName(), expected.back());
	// Two transitions are added but the current one changes once, so the first is not made current
	// on the way.
	ASSERT_EQ(current.count(), 1);
	// The signal carries the uuid, not the name shown in the list.
	EXPECT_EQ(current[0][0].toString().toStdString(), window->currentTransitionUuid);
	EXPECT_EQ(window->Form()->transitions->currentText().toStdString(), expected.back());
}

TEST_F(TransitionList, ANewCollectionStartsOnTheFadeWithTheDefaultDuration)
{
	EXPECT_EQ(CurrentTransitionName(), "Fade");
	EXPECT_EQ(OutputTransitionName(), "Fade");
	EXPECT_EQ(window->transitionDuration, 300);
	EXPECT_FALSE(window->Form()->transitionRemove->isEnabled()) << "a default cannot be removed";
	EXPECT_FALSE(window->Form()->transitionProps->isEnabled());
	// isHidden reports whether the box itself was hidden, so the check does not need the window on
	// screen.
	EXPECT_FALSE(window->Form()->transitionDuration->isHidden());
	window->SetCurrentTransition(QString::fromUtf8(vuk_source_get_uuid(window->FindTransition("Cut"))));
	EXPECT_EQ(OutputTransitionName(), "Cut");
	EXPECT_TRUE(window->Form()->transitionDuration->isHidden()) << "a cut has no duration";
}

TEST_F(TransitionList, AddingProposesTheTypeNameThenTheNextFreeNumber)
{
	QSignalSpy listChanged(window.get(), &VUKBasic::TransitionAdded);
	// The answer is queued before the slot runs, because the prompt is answered inside the call.
	// Each call uses up one answer.
	dialogs->nameAnswers.push_back(NamePromptAnswer{true, "Wipe", false});
	QMetaObject::invokeMethod(window.get(), "AddTransition", Q_ARG(const char *, "test_wipe"));
	dialogs->nameAnswers.push_back(NamePromptAnswer{true, "Wipe (2)", false});
	QMetaObject::invokeMethod(window.get(), "AddTransition", Q_ARG(const char *, "test_wipe"));

	ASSERT_EQ(dialogs->namePrompts.size(), 2u);
	EXPECT_EQ(dialogs->namePrompts[0].defaultText, "Wipe");
	// "Wipe" is taken after the first call, so the second prompt proposes the number 2.
	EXPECT_EQ(dialogs->namePrompts[1].defaultText, "Wipe (2)");
	EXPECT_EQ(dialogs->namePrompts[0].title, "Transition Name");
	EXPECT_EQ(listChanged.count(), 2);
	EXPECT_EQ(CurrentTransitionName(), "Wipe (2)");
	EXPECT_EQ(OutputTransitionName(), "Wipe (2)");
	EXPECT_TRUE(window->Form()->transitionRemove->isEnabled());
	EXPECT_TRUE(window->Form()->transitionProps->isEnabled());
	EXPECT_NE(std::find(events.begin(), events.end(), 12), events.end()) << "the transition list changed";
	// Two defaults and two added wipes.
	EXPECT_EQ(window->transitionUuids.size(), 4u);
}

TEST_F(TransitionList, EmptyAndTakenNamesAreRefusedAndAskedAgain)
{
	AnswerName("");
	AnswerName("Fade");
	// The first two answers lead to a message and another prompt, this one is accepted: three
	// prompts and two boxes for one call.
	AnswerName(" Sweep ");
	QMetaObject::invokeMethod(window.get(), "AddTransition", Q_ARG(const char *, "test_wipe"));

	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].title, "Please enter a valid name");
	EXPECT_EQ(dialogs->boxes[1].title, "Name already exists");
	EXPECT_EQ(dialogs->namePrompts.size(), 3u);
	ASSERT_NE(window->FindTransition("Sweep"), nullptr) << "the name is trimmed";
	// Two defaults and one wipe; the refused names left nothing behind.
	EXPECT_EQ(window->transitionUuids.size(), 3u);
}

TEST_F(TransitionList, ACancelledPromptAddsNothing)
{
	// No answer is queued, and the prompt then counts as cancelled. It is shown once and not asked
	// again.
	QMetaObject::invokeMethod(window.get(), "AddTransition", Q_ARG(const char *, "test_wipe"));
	EXPECT_EQ(dialogs->namePrompts.size(), 1u);
	EXPECT_EQ(window->transitionUuids.size(), 2u);
	EXPECT_EQ(CurrentTransitionName(), "Fade");
}

TEST_F(TransitionList, RenamingUpdatesTheTablesAndTheDock)
{
	vuk_source *wipe = AddWipe("Wipe");
	ASSERT_NE(wipe, nullptr);
	QSignalSpy renamed(window.get(), &VUKBasic::TransitionRenamed);

	// The transition's own name is found in the list, yet must not be refused as taken. The call
	// ends without a message and without a signal.
	AnswerName("Wipe");
	QMetaObject::invokeMethod(window.get(), "RenameTransition", Q_ARG(VUKSource, VUKSource(wipe)));
	EXPECT_EQ(renamed.count(), 0) << "its own name changes nothing";
	EXPECT_TRUE(dialogs->boxes.empty());

	AnswerName("Cut");
	// "Cut" belongs to another transition and is refused, so this second answer is the one used.
	AnswerName("Slide");
	QMetaObject::invokeMethod(window.get(), "RenameTransition", Q_ARG(VUKSource, VUKSource(wipe)));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Name already exists");
	ASSERT_EQ(renamed.count(), 1);
	EXPECT_EQ(renamed[0][1].toString(), "Slide");
	// The same pointer under the new name shows that the transition was renamed in place, not
	// replaced, so whatever refers to it stays valid.
	EXPECT_EQ(window->FindTransition("Slide"), wipe);
	EXPECT_EQ(window->FindTransition("Wipe"), nullptr);
	EXPECT_EQ(window->Form()->transitions->currentText(), "Slide");
}

TEST_F(TransitionList, RemovingTakesTheLastTransitionAndItsQuickTransitions)
{
	vuk_source *wipe = AddWipe("Wipe");
	ASSERT_NE(wipe, nullptr);
	// Copied before the removal, since the text belongs to the transition and may go with it.
	const std::string uuid = vuk_source_get_uuid(wipe);
	// A quick transition that uses the wipe, added to the three defaults. It has to disappear with
	// the wipe.
	window->quickTransitions.emplace_back(wipe, 500, window->quickTransitionIdCounter++, false);
	const int keptId = window->quickTransitions.front().id;
	QSignalSpy removed(window.get(), &VUKBasic::TransitionRemoved);

	// The question is answered with No first, to show that the slot asks before it touches the
	// list.
	dialogs->answers.push_back(QMessageBox::No);
	QMetaObject::invokeMethod(window.get(), "on_transitionRemove_clicked");
	EXPECT_EQ(removed.count(), 0);

	dialogs->answers.push_back(QMessageBox::Yes);
	QMetaObject::invokeMethod(window.get(), "on_transitionRemove_clicked");
	ASSERT_EQ(removed.count(), 1);
	EXPECT_EQ(removed[0][0].toString().toStdString(), uuid);
	EXPECT_EQ(window->transitionsByUuid.count(uuid), 0u);
	EXPECT_EQ(OutputTransitionName(), default_type_names().back());
	// The last transition in the list was the current one, so its removal has to make another
	// current and put it on the channel.
	EXPECT_EQ(CurrentTransitionName(), default_type_names().back());
	ASSERT_EQ(window->quickTransitions.size(), 3u) << "only the defaults stay";
	EXPECT_EQ(window->quickTransitions.front().id, keptId);
	EXPECT_EQ(ComboNames(), default_type_names());

	// Emptied of the two earlier questions, so a box found afterwards could come only from the
	// call below. The current transition is now a default.
	dialogs->boxes.clear();
	QMetaObject::invokeMethod(window.get(), "on_transitionRemove_clicked");
	EXPECT_TRUE(dialogs->boxes.empty()) << "a default is not even asked about";
}

TEST_F(TransitionList, TheDurationStaysWithinItsLimits)
{
	struct DurationCase {
		int asked;
		int stored;
	};
	// The limits are 50 and 20000: 10 is raised to 50 and 30000 lowered to 20000, while 1250 and
	// the limit 50 itself are kept.
	const DurationCase cases[] = {{10, 50}, {30000, 20000}, {1250, 1250}, {50, 50}};
	for (const DurationCase &c : cases) {
		window->SetTransitionDuration(c.asked);
		EXPECT_EQ(window->transitionDuration, c.stored) << c.asked;
		EXPECT_EQ(window->Form()->transitionDuration->value(), c.stored) << c.asked;
	}
	QSignalSpy changed(window.get(), &VUKBasic::TransitionDurationChanged);
	events.clear();
	// The loop ended on 50, so this asks for the value already stored, and neither signal nor
	// event may follow.
	window->SetTransitionDuration(50);
	EXPECT_EQ(changed.count(), 0) << "the stored value again";
	EXPECT_TRUE(events.empty());
	window->Form()->transitionDuration->setValue(700);
	EXPECT_EQ(window->transitionDuration, 700) << "the dock's box sets it";
	// The whole list is compared, so a change made in the box is reported once and does not come
	// back from the window as a second event.
	EXPECT_EQ(events, std::vector<int>{29});
}

TEST_F(TransitionList, TheCollectionKeepsTheAddedTransitionsAndTheCurrentOne)
{
	vuk_source *wipe = AddWipe("Wipe");
	ASSERT_NE(wipe, nullptr);
	window->SetTransitionDuration(900);
	const nlohmann::json saved = SavedCollection();
	ASSERT_EQ(saved["transitions"].size(), 1u) << "defaults are never written";
	EXPECT_EQ(saved["transitions"][0]["name"], "Wipe");
	EXPECT_EQ(saved["transitions"][0]["id"], "test_wipe");
	EXPECT_TRUE(saved["transitions"][0]["settings"].is_object());
	EXPECT_EQ(saved["current_transition"], "Wipe");
	EXPECT_EQ(saved["transition_duration"], 900);

	// Loading the saved file replaces the transitions, so the wipe pointer from above is not used
	// again and the checks go by name.
	Activate("Saved", "saved.json");
	EXPECT_EQ(CurrentTransitionName(), "Wipe");
	EXPECT_EQ(OutputTransitionName(), "Wipe");
	EXPECT_EQ(window->transitionDuration, 900);
	// Two defaults created on loading and the one wipe read from the file.
	EXPECT_EQ(ComboNames().size(), 3u);
}

TEST_F(TransitionList, AQuickTransitionOnTheChannelIsSavedAsCurrent)
{
	// Puts the cut on the channel without making it current. The two names now differ, which shows
	// that saving goes by the channel.
	window->OverrideTransition(VUKSource(window->FindTransition("Cut")));
	EXPECT_EQ(CurrentTransitionName(), "Fade");
	EXPECT_EQ(SavedCollection()["current_transition"], "Cut");
}

TEST_F(TransitionList, AnUnknownTypeIsDroppedOrKeptForAFullRun)
{
	const std::string file =
		ScenesFile({"Scene"}, R"("transitions": [{"name": "Gone", "id": "missing_type", "settings": {"a": 1}}],
		"current_transition": "Gone")");
	WriteCollection("unknown.json", file);
	Activate("Unknown", "unknown.json");
	EXPECT_EQ(CurrentTransitionName(), "Fade") << "a missing current transition means the fade";
	// SavedCollection writes to "saved.json", so "unknown.json" still holds the entry when it is
	// activated again below.
	EXPECT_TRUE(SavedCollection()["transitions"].empty());

	// In safe mode a type that cannot be created is kept as data and written back, so a later full
	// run can still load it. The second activation reads the file again under this option.
	startupOptions.safeMode = true;
	Activate("Unknown", "unknown.json");
	const nlohmann::json kept = SavedCollection()["transitions"];
	// The option is global. It is reset before the first ASSERT, because a failing one leaves the
	// test and would pass safe mode on to the next.
	startupOptions.safeMode = false;
	ASSERT_EQ(kept.size(), 1u);
	EXPECT_EQ(kept[0]["name"], "Gone");
	// The settings are kept along with the name, although no transition could be created from
	// them.
	EXPECT_EQ(kept[0]["settings"]["a"], 1);
}

TEST_F(TransitionList, ClearingTheSceneDataEmptiesTheDock)
{
	AddWipe("Wipe");
	QSignalSpy cleared(window.get(), &VUKBasic::TransitionsCleared);
	// A single call has to empty the combo box, both lookups and the quick transitions. One left
	// behind would refer to a transition that is gone.
	window->ClearSceneData();
	EXPECT_EQ(cleared.count(), 1);
	EXPECT_TRUE(ComboNames().empty());
	EXPECT_TRUE(window->transitionsByUuid.empty());
	EXPECT_TRUE(window->currentTransitionUuid.empty());
	EXPECT_TRUE(window->quickTransitions.empty());
	VUKSourceAutoRelease channel = vuk_get_output_source(0);
	// The channel is emptied too, since a transition still on it would be kept alive after its
	// collection.
	EXPECT_EQ(channel.Get(), nullptr);
}
