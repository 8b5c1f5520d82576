// The statistics panel over test-made stream and recording outputs: the rows' status, dropped
// frames and data sent, the reset of the counts, the disk-full estimate and the saved geometry.
#include "status-fixture.hpp"

#include "libvuk/util/config-file.h"
#include "main-window/outputs/vuk-basic-stats.hpp"
#include "support/frontend/app-test-access.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs the statistics panel against two outputs whose counters the tests set by hand. Making the
// panel already fills its labels, so a test usually prepares the outputs first, then makes the
// panel, changes counters and calls Update() in place of the refresh timer. Front-end events reach
// the panel through the fixture's callback table. Labels are found by their position in the
// layouts, so moving a row or column there means changing the lookups here.
constexpr uint64_t mebibyte = uint64_t(1) << 20;

class StatsPanel : public StatusWindowTest {
      protected:
	void SetUp() override
	{
		StatusWindowTest::SetUp();
		stream = MakeOutput("stream");
		recording = MakeOutput("recording");
		outputs->stream = stream;
		outputs->recording = recording;
	}
	void TearDown() override
	{
		// The panel goes before the base takes down the callback table and releases the outputs,
		// as it uses both.
		stats.reset();
		StatusWindowTest::TearDown();
	}

	VUKBasicStats &Make()
	{
		stats = std::make_unique<VUKBasicStats>(nullptr, false);
		return *stats;
	}
	QLabel *At(QGridLayout *grid, int row, int column) const
	{
		// The position must be occupied, since an empty one yields a null item; a widget that is
		// not a label gives null.
		return qobject_cast<QLabel *>(grid->itemAtPosition(row, column)->widget());
	}
	// Row 1 is the stream, row 2 the recording; columns name, status, dropped, sent, bitrate.
	QLabel *Cell(int row, int column) const
	{
		// The output rows are the first layout inside the scrolled content, apart from the upper
		// grid that Figure reads.
		QWidget *content = stats->findChild<QScrollArea *>()->widget();
		auto *grid = qobject_cast<QGridLayout *>(content->layout()->itemAt(0)->layout());
		return At(grid, row, column);
	}
	// The value beside a caption of the upper grid.
	QLabel *Figure(int row, int column) const
	{
		auto *grid = qobject_cast<QGridLayout *>(stats->layout()->itemAt(0)->layout());
		// Callers give the caption's column and the value sits one to the right, so Figure(3, 2)
		// reads column 3.
		return At(grid, row, column + 1);
	}
	QLabel *Skipped() const { return Figure(3, 2); }
	QLabel *Missed() const { return Figure(2, 2); }
	QLabel *DiskFull() const { return Figure(2, 0); }
	static std::string ClassOf(const QLabel *label) { return label->property("class").toString().toStdString(); }

	vuk_output *stream = nullptr;
	vuk_output *recording = nullptr;
	std::unique_ptr<VUKBasicStats> stats;
};

TEST_F(StatsPanel, RowsShowTheStateOfEachOutput)
{
	struct Case {
		bool active;
		bool reconnecting;
		const char *streamStatus;
		const char *streamClass;
		const char *recordingStatus;
	};
	// Reconnecting wins over active, even for a stream that is not active. The recording row has
	// no such state and takes no style class.
	const Case cases[] = {
		{false, false, "Inactive", "", "Inactive"},
		{true, false, "LIVE", "text-success", "Recording"},
		{true, true, "Reconnecting", "text-danger", "Recording"},
		{false, true, "Reconnecting", "text-danger", "Recording"},
	};
	Make();
	EXPECT_EQ(Cell(1, 0)->text().toStdString(), "Stream");
	EXPECT_EQ(Cell(2, 0)->text().toStdString(), "Recording");
	for (const Case &c : cases) {
		SetOutputActive(stream, c.active);
		SetOutputReconnecting(stream, c.reconnecting);
		SetOutputActive(recording, c.active || c.reconnecting);
		stats->Update();
		EXPECT_EQ(Cell(1, 1)->text().toStdString(), c.streamStatus);
		EXPECT_EQ(ClassOf(Cell(1, 1)), c.streamClass) << c.streamStatus;
		EXPECT_EQ(Cell(2, 1)->text().toStdString(), c.recordingStatus);
		EXPECT_EQ(ClassOf(Cell(2, 1)), "");
	}
	// The fixture's teardown clears just the active flag before releasing the output, so this one
	// is cleared here.
	SetOutputReconnecting(stream, false);
}

TEST_F(StatsPanel, RowsCountDroppedFramesAndDataSentOfARunningStream)
{
	// All counters are set before the panel is made, as the first checks read what its
	// construction filled in: 5 of 200 frames are 2.5%, and 1536 MiB are 1.5 GiB.
	SetOutputActive(stream, true);
	SetOutputTotalFrames(stream, 200);
	Figures(stream).droppedFrames = 5;
	Figures(stream).totalBytes = 1536 * mebibyte;
	Figures(recording).totalBytes = 1024 * mebibyte;
	Make();
	EXPECT_EQ(Cell(1, 2)->text().toStdString(), "5 / 200 (2.5%)");
	EXPECT_EQ(ClassOf(Cell(1, 2)), "text-warning");
	EXPECT_EQ(Cell(1, 3)->text().toStdString(), "1.5 GiB");
	EXPECT_EQ(Cell(2, 3)->text().toStdString(), "1024.0 MiB");
	EXPECT_TRUE(Cell(2, 2)->text().isEmpty()) << "a recording drops no network frames";
	// The rate depends on the real time that has passed, so the check covers its form and not its
	// value.
	const QRegularExpression bitrate("^[0-9]+ (kb|Mb)/s$");
	EXPECT_TRUE(bitrate.match(Cell(1, 4)->text()).hasMatch()) << Cell(1, 4)->text().toStdString();

	Figures(stream).droppedFrames = 20;
	stats->Update();
	EXPECT_EQ(Cell(1, 2)->text().toStdString(), "20 / 200 (10.0%)");
	EXPECT_EQ(ClassOf(Cell(1, 2)), "text-danger");
}

TEST_F(StatsPanel, AResetCountsFromTheCountersAsTheyAreAndBackwardsCountersRebase)
{
	SetOutputActive(stream, true);
	SetOutputTotalFrames(stream, 200);
	Figures(stream).droppedFrames = 5;
	Make();
	// The reset takes 200 frames and 5 drops as the new base and refreshes the labels itself,
	// without an Update().
	stats->Reset();
	EXPECT_EQ(Cell(1, 2)->text().toStdString(), "0 / 0 (0.0%)");
	EXPECT_EQ(Skipped()->text().toStdString(), "0 / 0 (0.0%)");
	EXPECT_EQ(Missed()->text().toStdString(), "0 / 0 (0.0%)");

	SetOutputTotalFrames(stream, 300);
	Figures(stream).droppedFrames = 7;
	stats->Update();
	// Counted from that base: 300 - 200 frames and 7 - 5 drops.
	EXPECT_EQ(Cell(1, 2)->text().toStdString(), "2 / 100 (2.0%)");

	// A new output counts from zero again.
	SetOutputTotalFrames(stream, 50);
	Figures(stream).droppedFrames = 1;
	stats->Update();
	// 50 frames lie below the base of 200, so the base falls back to zero; a plain subtraction
	// would give a negative count.
	EXPECT_EQ(Cell(1, 2)->text().toStdString(), "1 / 50 (2.0%)");
}

TEST_F(StatsPanel, WithoutOutputsNothingIsRefreshed)
{
	outputs->stream = nullptr;
	outputs->recording = nullptr;
	Make();
	// With neither output there the refresh stops early, so even the figures that need no output
	// stay empty.
	EXPECT_TRUE(Cell(1, 1)->text().isEmpty());
	EXPECT_TRUE(Figure(1, 0)->text().isEmpty()) << "the disk value";
	EXPECT_TRUE(Skipped()->text().isEmpty());
}

TEST_F(StatsPanel, WithoutARecordingFolderTheDiskReadsEmpty)
{
	Make();
	// No folder counts as no free bytes, which falls in the danger range.
	EXPECT_EQ(Figure(1, 0)->text().toStdString(), "0.0 MB");
	EXPECT_EQ(ClassOf(Figure(1, 0)), "text-danger");
}

TEST_F(StatsPanel, TheDiskFullEstimateRunsFromRecordingStartToStop)
{
	SetOutputActive(recording, true);
	Make();
	const QTimer *estimate = stats->findChild<QTimer *>("diskFullTimer");
	ASSERT_NE(estimate, nullptr);
	EXPECT_FALSE(estimate->isActive());
	EXPECT_TRUE(DiskFull()->text().isEmpty());

	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STARTED);
	EXPECT_EQ(DiskFull()->text().toStdString(), "Calculating...");
	EXPECT_TRUE(estimate->isActive());
	EXPECT_EQ(estimate->interval(), 30000);

	stats->Update();
	// Called directly in place of waiting 30 seconds for the timer. Without a bitrate there is
	// nothing to divide by, so the text stays.
	stats->RecordingTimeLeft();
	EXPECT_EQ(DiskFull()->text().toStdString(), "Calculating...") << "nothing written yet";

	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STOPPED);
	EXPECT_TRUE(DiskFull()->text().isEmpty());
	EXPECT_FALSE(estimate->isActive());

	SendEvent(VUK_FRONTEND_EVENT_EXIT);
	// A start that would normally show "Calculating..." again must change nothing after the exit
	// event.
	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STARTED);
	EXPECT_TRUE(DiskFull()->text().isEmpty()) << "the panel let go of the events at exit";
}

TEST_F(StatsPanel, TheEstimateComesFromTheMeanRecordingBitrate)
{
	// A new panel's first sample spans the time since the clock began, so it is above zero.
	SetOutputActive(recording, true);
	Figures(recording).totalBytes = 10 * mebibyte;
	Make();
	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STARTED);
	stats->RecordingTimeLeft();
	// Leaving "Calculating..." shows that the mean rate was above zero; zero free bytes then give
	// zero seconds.
	EXPECT_EQ(DiskFull()->text().toStdString(), "0 hours, 0 minutes") << "no free space without a folder";
}

TEST_F(StatsPanel, APanelDeletedWithoutClosingGetsNoMoreEvents)
{
	// The dock's panel goes with its parent, never closed.
	auto parent = std::make_unique<QWidget>();
	// The parent owns the panel and deletes it without a close event. The destructor itself must
	// remove the event callback, or the events below would reach a deleted panel.
	new VUKBasicStats(parent.get(), false);
	parent.reset();
	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STARTED);
	SendEvent(VUK_FRONTEND_EVENT_RECORDING_STOPPED);
}

TEST_F(StatsPanel, APanelMadeDuringARecordingEstimatesAtOnce)
{
	// Set before the panel is made, because no start event will come for a recording already
	// running.
	outputs->recordingActive = true;
	Make();
	EXPECT_EQ(DiskFull()->text().toStdString(), "Calculating...");
	EXPECT_TRUE(stats->findChild<QTimer *>("diskFullTimer")->isActive());
}

TEST_F(StatsPanel, TheRefreshRunsOnlyWhileShown)
{
	auto *separate = new VUKBasicStats(nullptr, true);
	const QTimer *refresh = separate->findChild<QTimer *>("refreshTimer");
	EXPECT_FALSE(refresh->isActive());
	separate->show();
	EXPECT_TRUE(refresh->isActive());
	EXPECT_EQ(refresh->interval(), 2000);
	separate->hide();
	EXPECT_FALSE(refresh->isActive());
	delete separate;
}

TEST_F(StatsPanel, ClosingSavesTheGeometryOnlyWhenShown)
{
	window->profileConfig.reset(config_create((root / "basic.ini").c_str()));
	// The pointer is taken back at the end of the test, since the window is destroyed in the
	// teardown while the application object still holds it.
	VUKAppTestAccess::SetMainWindow(*app, window.get());

	// The QPointer turns null when the window is deleted, which makes the deletion visible without
	// touching freed memory.
	QPointer<VUKBasicStats> hidden = new VUKBasicStats(nullptr, true);
	hidden->close();
	// A deferred delete waits for an event loop, and none runs here, so it is delivered by hand.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(hidden) << "a closed window goes";
	EXPECT_EQ(config_get_string(window->Config(), "Stats", "geometry"), nullptr);

	QPointer<VUKBasicStats> shown = new VUKBasicStats(nullptr, true);
	shown->resize(900, 400);
	shown->show();
	shown->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	const char *saved = config_get_string(window->Config(), "Stats", "geometry");
	ASSERT_NE(saved, nullptr);
	EXPECT_TRUE(std::filesystem::exists(root / "basic.ini")) << "the profile is saved";

	auto reopened = std::make_unique<VUKBasicStats>(nullptr, true);
	// The size set before closing comes back through the saved profile value.
	EXPECT_EQ(reopened->size(), QSize(900, 400));
	reopened.reset();
	VUKAppTestAccess::SetMainWindow(*app, nullptr);
}

} // namespace
