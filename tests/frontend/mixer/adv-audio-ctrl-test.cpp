// An advanced audio row: what it shows of its source, every edit with the exact value the source
// reads back and its undo action, and the core's changes that it follows without feeding back.
#include "mixer-fixture.hpp"

#include "libvuk/log-capture.hpp"
#include "mixer/adv-audio-ctrl.hpp"
#include "libvuk/vuk-audio-controls.h"
#include "libvuk/vuk.h"

#include <QGridLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// Each test works on one source named "Mic" and one row in a grid whose row 0 is already taken by
// a header. SetUp stops short of building the row: a test first gives the source its starting
// values and then calls Make, so the test can tell what a new row reads from what it follows
// later.
class AdvAudioRowTest : public MixerHostTest {
      protected:
	void SetUp() override
	{
		MixerHostTest::SetUp();
		host = new QWidget(window.get());
		grid = new QGridLayout(host);
		grid->addWidget(new QLabel("header"), 0, 0);
		source = AddSource("Mic");
	}
	void TearDown() override
	{
		// The row goes first because it points at the source and sits in the grid, and the base
		// TearDown releases the source and destroys the window that owns the grid's widget.
		row.reset();
		MixerHostTest::TearDown();
	}

	VUKAdvAudioCtrl &Make()
	{
		row = std::make_unique<VUKAdvAudioCtrl>(grid, source);
		row->PlaceInGrid(grid);
		return *row;
	}

	size_t Undos() const { return window->UndoStack().UndoCount(); }
	// Gives the name of the front item, or an empty string when there is none. The edit loop
	// clears the history before each edit, so there the front item is that edit's own action.
	std::string TopUndoName() const
	{
		const auto &items = window->UndoStack().UndoItems();
		return items.empty() ? "" : items.front().name.toStdString();
	}

	QWidget *host = nullptr;
	QGridLayout *grid = nullptr;
	vuk_source *source = nullptr;
	std::unique_ptr<VUKAdvAudioCtrl> row;
};

} // namespace

TEST_F(AdvAudioRowTest, ARowShowsItsSourcesSettingsInTheNextGridRow)
{
	// The values are picked to show how each one is converted: 0.289 is 28.9 percent and shows as
	// 28, 1,500,999,999 ns is cut to 1500 ms, and 0x5 has bits 0 and 2 set, which are tracks 1 and
	// 3.
	vuk_source_set_volume(source, 0.289f);
	vuk_source_set_flags(source, 0x2);
	vuk_source_set_balance_value(source, 0.3f);
	vuk_source_set_sync_offset(source, 1'500'999'999);
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	vuk_source_set_audio_mixers(source, 0x5);
	Make();
	EXPECT_EQ(row->objectName(), "Mic");
	EXPECT_EQ(row->NameLabel()->text(), "Mic");
	EXPECT_EQ(row->StatusLabel()->text(), "Inactive");
	EXPECT_EQ(row->PercentBox()->value(), 28) << "the first value truncates";
	// The box keeps one decimal: 0.289 is about -10.78 dB, so -10.8 is expected.
	EXPECT_NEAR(row->DecibelBox()->value(), std::round(vuk_mul_to_db(0.289f) * 10.0) / 10.0, 1e-9);
	EXPECT_TRUE(row->MonoBox()->isChecked());
	EXPECT_EQ(row->Balance()->value(), 30);
	EXPECT_EQ(row->SyncBox()->value(), 1500);
	EXPECT_EQ(row->MonitoringBox()->currentIndex(), 1);
	EXPECT_EQ(row->MonitoringBox()->count(), 3);
	const bool tracks[] = {true, false, true, false, false, false};
	for (int track = 1; track <= 6; track++) {
		EXPECT_EQ(row->TrackBox(track)->isChecked(), tracks[track - 1]) << track;
		EXPECT_EQ(row->TrackBox(track)->text(), QString::number(track));
	}
	EXPECT_EQ(row->DecibelBox()->accessibleName(), "Volume for 'Mic'");
	EXPECT_FALSE(row->BalanceContainer()->isEnabled()) << "a source of no known stereo layout";
	// The header fills row 0, so the new row lands in row 1. The track boxes share one container,
	// which is why column 8 is checked through the parent of the first box.
	EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), row->NameLabel());
	EXPECT_EQ(grid->itemAtPosition(1, 8)->widget(), row->TrackBox(1)->parentWidget());
	EXPECT_EQ(grid->horizontalSpacing(), 15);
	// Filling the widgets while the row is built must not count as user edits.
	EXPECT_EQ(Undos(), 0u);
}

TEST_F(AdvAudioRowTest, EveryEditWritesTheExactValueAndRecordsAnUndo)
{
	// Starting with track 1 alone makes the last case exact: clicking track 3 adds 0x4 to 0x1 and
	// gives 0x5.
	vuk_source_set_audio_mixers(source, 0x1);
	Make();
	struct Case {
		const char *what;
		std::function<void()> edit;
		std::function<bool()> reads;
		const char *undoName;
	};
	// The cases run in order on the same row, so each starts from what the one before it left. A
	// balance of 45 snaps to the centre at 50, while 40, set from there, stays 40 and is written
	// as 0.4. The sync box counts milliseconds and the source nanoseconds, so -250 becomes
	// -250,000,000.
	const Case cases[] = {
		{"decibels", [&] { row->DecibelBox()->setValue(-6.0); },
		 [&] { return vuk_source_get_volume(source) == vuk_db_to_mul(-6.0f); }, "Volume Change on 'Mic'"},
		{"percent", [&] { row->PercentBox()->setValue(25); },
		 [&] { return vuk_source_get_volume(source) == 0.25f; }, "Volume Change on 'Mic'"},
		{"minimum decibels", [&] { row->DecibelBox()->setValue(-96.1); },
		 [&] { return vuk_source_get_volume(source) == 0.0f && row->DecibelBox()->text() == "-inf dB"; },
		 "Volume Change on 'Mic'"},
		{"mono", [&] { row->MonoBox()->click(); }, [&] { return vuk_source_get_flags(source) == 0x2; },
		 "Enable Force Mono on 'Mic'"},
		{"balance snapping", [&] { row->Balance()->setValue(45); },
		 [&] { return vuk_source_get_balance_value(source) == 0.5f && row->Balance()->value() == 50; },
		 "Audio Balance on 'Mic'"},
		{"balance", [&] { row->Balance()->setValue(40); },
		 [&] { return vuk_source_get_balance_value(source) == 0.4f; }, "Audio Balance on 'Mic'"},
		{"sync", [&] { row->SyncBox()->setValue(-250); },
		 [&] { return vuk_source_get_sync_offset(source) == -250'000'000; }, "Audio Sync Change on 'Mic'"},
		{"monitoring", [&] { row->MonitoringBox()->setCurrentIndex(2); },
		 [&] { return vuk_source_get_monitoring_type(source) == VUK_MONITORING_TYPE_MONITOR_AND_OUTPUT; },
		 "Change Audio Monitoring on 'Mic'"},
		{"track", [&] { row->TrackBox(3)->click(); },
		 [&] { return vuk_source_get_audio_mixers(source) == 0x5; }, "Audio Mixers Change on 'Mic'"},
	};
	for (const Case &c : cases) {
		// An empty history before each edit lets the count of one stand for this edit alone.
		window->UndoStack().clear();
		c.edit();
		EXPECT_TRUE(c.reads()) << c.what;
		EXPECT_EQ(Undos(), 1u) << c.what;
		EXPECT_EQ(TopUndoName(), c.undoName) << c.what;
		// The source's change comes back to the row as a queued call. If refreshing the widgets
		// were taken for another edit, the count would now be 2.
		Deliver();
		EXPECT_EQ(Undos(), 1u) << c.what << ": the row's own update records nothing";
	}
}

TEST_F(AdvAudioRowTest, EditsThatChangeNothingRecordNothing)
{
	vuk_source_set_flags(source, 0x2);
	// 250,400,000 ns shows as 250 ms. Writing 250 back would drop the odd 0.4 ms, so an edit to
	// the value already shown has to leave the source alone.
	vuk_source_set_sync_offset(source, 250'400'000);
	Make();
	// The slots are called directly because a Qt widget given the value it already holds emits no
	// change signal.
	row->downmixMonoChanged(true);
	row->syncOffsetChanged(250);
	EXPECT_EQ(Undos(), 0u);
	EXPECT_EQ(vuk_source_get_sync_offset(source), 250'400'000);
}

TEST_F(AdvAudioRowTest, TheRowFollowsTheCoreWithoutRecording)
{
	Make();
	vuk_source_set_volume(source, 0.289f);
	vuk_source_set_flags(source, 0x2);
	vuk_source_set_sync_offset(source, 42'000'000);
	vuk_source_set_monitoring_type(source, VUK_MONITORING_TYPE_MONITOR_ONLY);
	// 0x22 has bits 1 and 5 set, so tracks 2 and 6 are on and track 1 is off.
	vuk_source_set_audio_mixers(source, 0x22);
	vuk_source_set_balance_value(source, 0.75f);
	vuk_source_set_name(source, "Voice");
	Deliver();
	// The same 0.289 that a new row shows as 28 shows as 29 here, since 28.9 is rounded on an
	// update.
	EXPECT_EQ(row->PercentBox()->value(), 29) << "later values round";
	EXPECT_NEAR(row->DecibelBox()->value(), std::round(vuk_mul_to_db(0.289f) * 10.0) / 10.0, 1e-9);
	EXPECT_TRUE(row->MonoBox()->isChecked());
	EXPECT_EQ(row->SyncBox()->value(), 42);
	EXPECT_EQ(row->MonitoringBox()->currentIndex(), 1);
	EXPECT_TRUE(row->TrackBox(2)->isChecked());
	EXPECT_TRUE(row->TrackBox(6)->isChecked());
	EXPECT_FALSE(row->TrackBox(1)->isChecked());
	EXPECT_EQ(row->Balance()->value(), 75);
	EXPECT_EQ(row->NameLabel()->text(), "Voice");
	EXPECT_EQ(row->objectName(), "Mic") << "the row keeps the name it was sorted by";
	EXPECT_EQ(Undos(), 0u);
	// Had the box's rounded 29 been written back, the source would now hold 0.29.
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 0.289f) << "nothing fed back";

	vuk_source_set_audio_active(source, true);
	vuk_source_inc_active(source);
	row->SourceActiveChanged(true);
	EXPECT_EQ(row->StatusLabel()->text(), "Active");
	EXPECT_EQ(row->StatusLabel()->property("class").toString(), "text-danger");
	vuk_source_dec_active(source);
	row->SourceActiveChanged(false);
	EXPECT_EQ(row->StatusLabel()->text(), "Inactive");
	EXPECT_EQ(row->StatusLabel()->property("class").toString(), "");
}

TEST_F(AdvAudioRowTest, UndoingAVolumeEditPutsItBackAndTheBoxesFollow)
{
	vuk_source_set_volume(source, 1.0f);
	Make();
	row->PercentBox()->setValue(50);
	Deliver();
	// Half volume is about -6.02 dB, which the box shows as -6.0.
	EXPECT_NEAR(row->DecibelBox()->value(), -6.0, 0.05) << "the decibel box follows the core";
	window->UndoStack().undo();
	EXPECT_FLOAT_EQ(vuk_source_get_volume(source), 1.0f);
	Deliver();
	EXPECT_EQ(row->PercentBox()->value(), 100);
	EXPECT_EQ(row->DecibelBox()->value(), 0.0);
	// The undo moves the action to the redo side. The boxes then change again on delivery, and
	// that must not add a fresh entry.
	EXPECT_EQ(Undos(), 0u);
	EXPECT_EQ(window->UndoStack().RedoCount(), 1u);
}

TEST_F(AdvAudioRowTest, ADoubleClickCentresTheBalanceOnceAndOnlyWhenOffCentre)
{
	vuk_source_set_balance_value(source, 0.3f);
	Make();
	// The column is disabled for a source of no known stereo layout, so the click is the signal.
	emit row->Balance()->doubleClicked();
	EXPECT_EQ(vuk_source_get_balance_value(source), 0.5f);
	EXPECT_EQ(Undos(), 1u);
	// The balance is now exactly 0.5, so a second reset has nothing to change and must not add an
	// entry.
	row->ResetBalance();
	EXPECT_EQ(Undos(), 1u) << "already centred";
}

TEST_F(AdvAudioRowTest, MonitoringChangesAreLoggedByName)
{
	Make();
	log_capture log;
	row->MonitoringBox()->setCurrentIndex(1);
	const std::vector<std::string> lines = log.texts(LOG_INFO);
	// The line is searched for among the captured ones, so other messages at the same level do not
	// matter.
	EXPECT_NE(std::find(lines.begin(), lines.end(),
			    "User changed audio monitoring for source 'Mic' to: monitor only"),
		  lines.end());
	EXPECT_EQ(vuk_source_get_monitoring_type(source), VUK_MONITORING_TYPE_MONITOR_ONLY);
}

TEST_F(AdvAudioRowTest, TrackEditsKeepTheBitsAboveTheSixTracks)
{
	// 0xc1 is track 1 plus bits 6 and 7, which have no box in the row. Clicking track 1 off leaves
	// 0xc0, and clicking track 6 on adds 0x20 for 0xe0. A single undo returns to 0xc0 and not
	// 0xc1, so the two clicks are separate actions.
	vuk_source_set_audio_mixers(source, 0xc1);
	Make();
	row->TrackBox(1)->click();
	EXPECT_EQ(vuk_source_get_audio_mixers(source), 0xc0u);
	row->TrackBox(6)->click();
	EXPECT_EQ(vuk_source_get_audio_mixers(source), 0xe0u);
	window->UndoStack().undo();
	EXPECT_EQ(vuk_source_get_audio_mixers(source), 0xc0u);
}

TEST_F(AdvAudioRowTest, LongNamesAreCutAndAMonoProfileDisablesTheBalance)
{
	const std::string longName(100, 'n');
	vuk_source_set_name(source, longName.c_str());
	// Set before Make, so that the row finds the mono setup when it is built.
	config_set_string(window->Config(), "Audio", "ChannelSetup", "Mono");
	Make();
	// Of the 100 characters the label keeps 80 and adds three dots; the tooltip still carries the
	// whole name.
	EXPECT_EQ(row->NameLabel()->text(), QString(80, 'n') + "...");
	EXPECT_EQ(row->NameLabel()->toolTip(), QString::fromStdString(longName));
	EXPECT_FALSE(row->Balance()->isEnabled());
}

TEST_F(AdvAudioRowTest, AVolumeOfZeroShowsMinusInfinity)
{
	vuk_source_set_volume(source, 0.0f);
	Make();
	// Zero volume is minus infinity in decibels, which the box cannot hold as a number, so -96.1
	// stands for it. The edit test goes the other way: entering -96.1 writes a volume of 0.
	EXPECT_EQ(row->DecibelBox()->value(), -96.1);
	EXPECT_EQ(row->DecibelBox()->text(), "-inf dB");
	EXPECT_EQ(row->PercentBox()->value(), 0);
}
