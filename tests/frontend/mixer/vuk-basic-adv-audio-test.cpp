// The advanced audio properties window: which sources have rows and when, their order, decibels or
// percent, the icon column, and its opening and closing from the main window.
#include "mixer-fixture.hpp"

#include "mixer/adv-audio-ctrl.hpp"
#include "mixer/vuk-basic-adv-audio.hpp"
#include "libvuk/vuk.h"

#include "ui_VUKBasic.h"
#include "ui_VUKBasicAdvAudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opens the advanced audio window through the main window and compares its list of rows with the
// state of the sources. A source counts as active when it is in use, which AddActive arranges, and
// its audio is switched on as well. Changes made in the core reach the list after Deliver, while
// the window's own check boxes act at once. TearDown closes the window before it gives the sources
// back, so that no row is left on a source that is going away.
class AdvAudioWindowTest : public MixerTest {
      protected:
	void TearDown() override
	{
		// Deleting is harmless when the window was not opened or is already closed, because the
		// QPointer is then null.
		delete window->advAudioWindow.data();
		for (vuk_source *source : activated)
			vuk_source_dec_active(source);
		MixerTest::TearDown();
	}

	// Every activation is remembered, since it must be matched by one vuk_source_dec_active in
	// TearDown.
	vuk_source *AddActive(const char *name)
	{
		vuk_source *source = AddSource(name);
		vuk_source_inc_active(source);
		activated.push_back(source);
		return source;
	}

	VUKBasicAdvAudio &Open()
	{
		// Takes the path of the menu entry, so the main window creates the window, or keeps the
		// one it already has.
		window->on_actionAdvAudioProperties_triggered();
		return *window->advAudioWindow;
	}

	std::vector<std::string> Rows() const
	{
		std::vector<std::string> names;
		// The object name keeps the source's name from when the row was made, so a rename leaves
		// it alone; the label shows the current one.
		for (const auto &row : window->advAudioWindow->Rows())
			names.push_back(row->objectName().toStdString());
		return names;
	}

	std::vector<vuk_source *> activated;
};

// The table row that shows the widget in the name column, or -1.
int GridRowOf(QGridLayout *table, QWidget *widget)
{
	// Cells of the grid may be empty, for which itemAtPosition returns null, so the item is
	// checked before its widget.
	for (int row = 0; row < table->rowCount(); row++)
		if (QLayoutItem *item = table->itemAtPosition(row, 1); item && item->widget() == widget)
			return row;
	return -1;
}

} // namespace

TEST_F(AdvAudioWindowTest, ActiveOnlyListsSourcesWhileTheirAudioIsActive)
{
	vuk_source *mic = AddActive("Mic");
	AddSource("Idle");
	Open();
	EXPECT_EQ(Rows(), std::vector<std::string>{"Mic"});
	EXPECT_TRUE(window->advAudioWindow->Form()->activeOnly->isChecked());

	vuk_source_set_audio_active(mic, false);
	Deliver();
	EXPECT_TRUE(Rows().empty());
	vuk_source_set_audio_active(mic, true);
	Deliver();
	EXPECT_EQ(Rows(), std::vector<std::string>{"Mic"});
	// The audio is already active, so this must not add a second row for the same source.
	vuk_source_set_audio_active(mic, true);
	Deliver();
	EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(AdvAudioWindowTest, ListingAllSourcesAddsInactiveOnesUntilActiveOnlyAgain)
{
	AddActive("Mic");
	AddSource("Idle");
	Open();
	// The rows are rebuilt during the click, so no Deliver is needed before reading them.
	window->advAudioWindow->Form()->activeOnly->setChecked(false);
	EXPECT_EQ(Rows(), (std::vector<std::string>{"Idle", "Mic"}));
	AddSource("Later");
	Deliver();
	EXPECT_EQ(Rows(), (std::vector<std::string>{"Idle", "Later", "Mic"})) << "new sources come in";

	// Idle and Later both go again, as neither is in use.
	window->advAudioWindow->Form()->activeOnly->setChecked(true);
	EXPECT_EQ(Rows(), std::vector<std::string>{"Mic"});
	EXPECT_FALSE(window->advAudioWindow->ShowInactive());
}

TEST_F(AdvAudioWindowTest, RowsSortByNameWhenAddedAndKeepTheirPlaceAfterARename)
{
	vuk_source *b = AddSource("b");
	vuk_source *a = AddSource("a");
	// With the audio off, both sources are in use but not listed, so the rows come later, in an
	// order the test controls.
	vuk_source_set_audio_active(a, false);
	vuk_source_set_audio_active(b, false);
	vuk_source_inc_active(a);
	vuk_source_inc_active(b);
	// The two were activated without AddActive, so they are entered here for TearDown to release.
	activated = {a, b};
	Open();
	EXPECT_TRUE(Rows().empty());
	// b is switched on before a, so the order a, b can come from sorting alone.
	vuk_source_set_audio_active(b, true);
	vuk_source_set_audio_active(a, true);
	Deliver();
	EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b"}));
	QGridLayout *table = window->advAudioWindow->Form()->mainLayout;
	const auto &rows = window->advAudioWindow->Rows();
	const int rowOfA = GridRowOf(table, rows[0]->NameLabel());
	const int rowOfB = GridRowOf(table, rows[1]->NameLabel());
	EXPECT_LT(rowOfA, rowOfB) << "the grid shows the list's order";

	// z would sort after b, but the row stays first: sorting happens when a row is added, not on a
	// rename.
	vuk_source_set_name(a, "z");
	Deliver();
	EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(rows[0]->NameLabel()->text(), "z");
}

TEST_F(AdvAudioWindowTest, PercentIsChosenForEveryRowAndRemembered)
{
	AddActive("Mic");
	AddActive("Desk");
	Open();
	window->advAudioWindow->Form()->usePercent->setChecked(true);
	// Page 1 of each row's stack is percent and page 0 decibels, the same numbers that the setting
	// stores.
	for (const auto &row : window->advAudioWindow->Rows())
		EXPECT_EQ(row->VolumeStack()->currentIndex(), 1);
	EXPECT_EQ(config_get_int(app->GetUserConfig(), "BasicWindow", "AdvAudioVolumeType"), 1);

	window->advAudioWindow->close();
	// A window that deletes itself on close does so through a queued event, so the pointer is null
	// after Deliver and not before.
	Deliver();
	ASSERT_TRUE(window->advAudioWindow.isNull());
	Open();
	EXPECT_TRUE(window->advAudioWindow->Form()->usePercent->isChecked());
	EXPECT_EQ(window->advAudioWindow->Rows().at(0)->VolumeStack()->currentIndex(), 1);
	window->advAudioWindow->Form()->usePercent->setChecked(false);
	EXPECT_EQ(window->advAudioWindow->Rows().at(0)->VolumeStack()->currentIndex(), 0);
	EXPECT_EQ(config_get_int(app->GetUserConfig(), "BasicWindow", "AdvAudioVolumeType"), 0);
}

TEST_F(AdvAudioWindowTest, TheIconColumnFollowsShowSourceIconsAlsoForLaterRows)
{
	config_set_bool(app->GetUserConfig(), "BasicWindow", "ShowSourceIcons", false);
	AddActive("Mic");
	Open();
	QWidget *header = window->advAudioWindow->Form()->mainLayout->itemAtPosition(0, 0)->widget();
	EXPECT_TRUE(header->isHidden());
	EXPECT_TRUE(window->advAudioWindow->Rows().at(0)->GetIconLabel()->isHidden());
	// The row is added by a direct call, to show that one made after the window opened also takes
	// over the hidden icon column.
	AddActive("Desk");
	window->advAudioWindow->AddAudioRow(activated.back());
	for (const auto &row : window->advAudioWindow->Rows())
		EXPECT_TRUE(row->GetIconLabel()->isHidden());

	// The main window's menu entry reaches the open window.
	window->Form()->toggleSourceIcons->setChecked(false);
	// The toggle signal fires just on a change, so the entry is first set to off to make sure that
	// switching it on is one.
	window->Form()->toggleSourceIcons->setChecked(true);
	EXPECT_FALSE(header->isHidden());
	for (const auto &row : window->advAudioWindow->Rows())
		EXPECT_FALSE(row->GetIconLabel()->isHidden());
}

TEST_F(AdvAudioWindowTest, OpeningAgainRaisesTheWindowAndClosingItSavesOnce)
{
	Open();
	QPointer<VUKBasicAdvAudio> first = window->advAudioWindow;
	Open();
	// The second call must find the open window; another one would list every source twice on
	// screen and leave the first without an owner.
	EXPECT_EQ(window->advAudioWindow, first);
	EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
	EXPECT_EQ(first->windowTitle(), "Advanced Audio Properties");

	// Saving is held back while this counter is above zero, so it is cleared to let the close mark
	// the collection as changed.
	window->disableSaving = 0;
	first->close();
	Deliver();
	EXPECT_TRUE(first.isNull());
	EXPECT_TRUE(window->advAudioWindow.isNull());
	EXPECT_TRUE(window->collectionDirty) << "the scene collection is saved after the window";
	// Takes the mark back, so that nothing is left to save when the fixture is torn down.
	window->collectionDirty = false;
}
