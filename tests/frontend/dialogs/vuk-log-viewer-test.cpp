// The log viewer: the initial load of this run's log, coloured and escaped new lines, following
// the end, clearing, and the start-up switch and geometry kept in the user configuration.
#include "app/log-files.hpp"
#include "dialogs/vuk-log-viewer.hpp"
#include "libvuk/util/base.h"
#include "support/frontend/frontend-test.hpp"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes a log file, opens the viewer on it, sends further lines through the application's
// logLineAdded signal and then checks text blocks, colours, scroll position and stored settings.
// The global currentLogFile ties the two sides together: SetUp gives it a fixed name, WriteLog
// writes under that name and the viewer loads it. WriteLog therefore has to come before Open, and
// Log after it, since a line sent earlier reaches no viewer.
class LogViewer : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		previousLogFile = currentLogFile;
		currentLogFile = "2026-01-02 03-04-05.txt";
	}
	void TearDown() override
	{
		// By the time the viewer is gone it has saved its geometry to the user configuration, so
		// it has to go before the base fixture is torn down.
		viewer.reset();
		currentLogFile = previousLogFile;
		FrontendTest::TearDown();
	}

	void WriteLog(const std::string &text) { WriteFile(studio_config / "logs" / currentLogFile, text); }
	void Open()
	{
		viewer = std::make_unique<VUKLogViewer>();
		// Closing must not delete what the test owns.
		viewer->setAttribute(Qt::WA_DeleteOnClose, false);
	}
	QPlainTextEdit *TextArea() { return viewer->findChild<QPlainTextEdit *>("textArea"); }
	// Returns every block, including the empty one that follows the last line break.
	QStringList Lines()
	{
		QStringList lines;
		for (QTextBlock block = TextArea()->document()->begin(); block.isValid(); block = block.next())
			lines << block.text();
		return lines;
	}
	// Gives an invalid block when no line matches, which callers check with isValid().
	QTextBlock BlockWithText(const QString &text)
	{
		for (QTextBlock block = TextArea()->document()->begin(); block.isValid(); block = block.next())
			if (block.text() == text)
				return block;
		return {};
	}
	// Emits the signal directly, so the test sets the level and text without going through the
	// logging functions.
	void Log(int level, const QString &text) { emit app->logLineAdded(level, text); }

	std::unique_ptr<VUKLogViewer> viewer;
	std::string previousLogFile;
};

// Looks at the first fragment only. An empty string means that no foreground was set and the line
// has the view's default colour.
QString block_colour(const QTextBlock &block)
{
	const QTextCharFormat format = block.begin().fragment().charFormat();
	return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString();
}

} // namespace

TEST_F(LogViewer, LoadsThisRunsLogUncolouredAndShowsItsEnd)
{
	std::string text;
	for (int i = 0; i < 200; i++)
		text += "12:00:00.000: line " + std::to_string(i) + "\n";
	WriteLog(text);
	Open();
	// Showing the viewer lays it out. The scroll bar's range depends on the height of the view.
	viewer->show();
	const QStringList lines = Lines();
	// 200 lines that each end in a line break make 200 blocks, plus the empty one after the last
	// break.
	ASSERT_EQ(lines.size(), 201) << "each line is its own block, with the new one after the last";
	EXPECT_EQ(lines.front(), "12:00:00.000: line 0");
	EXPECT_EQ(lines[199], "12:00:00.000: line 199");
	EXPECT_EQ(block_colour(TextArea()->document()->begin()), "");
	QScrollBar *scroll = TextArea()->verticalScrollBar();
	// Without a range, value and maximum would both be 0 and the next check would pass for
	// nothing.
	EXPECT_GT(scroll->maximum(), 0);
	EXPECT_EQ(scroll->value(), scroll->maximum());
	EXPECT_TRUE(TextArea()->isReadOnly());
}

TEST_F(LogViewer, AMissingLogLeavesTheViewToNewLines)
{
	Open();
	EXPECT_EQ(Lines(), QStringList{""});
	Log(LOG_INFO, "first");
	// The new line fills the empty last block and leaves a fresh one behind it.
	EXPECT_EQ(Lines(), (QStringList{"first", ""}));
}

TEST_F(LogViewer, NewLinesAreColouredByLevelAndShowMarkupLiterally)
{
	struct LevelCase {
		int level;
		QString text;
		QString colour;
	};
	const LevelCase cases[] = {
		{LOG_ERROR, "<b>broken</b> & \"quoted\"", "#c00000"},
		{LOG_WARNING, "careful <i>", "#c08000"},
		{LOG_INFO, "informed", ""},
		{LOG_DEBUG, "debugged", ""},
	};
	Open();
	// All lines are added before any is checked, so a colour that leaked from the warning into the
	// uncoloured line after it would show.
	for (const LevelCase &c : cases)
		Log(c.level, c.text);
	for (const LevelCase &c : cases) {
		const QTextBlock block = BlockWithText(c.text);
		ASSERT_TRUE(block.isValid()) << c.text.toStdString();
		EXPECT_EQ(block_colour(block), c.colour) << c.text.toStdString();
	}
}

TEST_F(LogViewer, NewLinesFollowTheEndOnlyWhileTheViewIsAtIt)
{
	std::string text;
	for (int i = 0; i < 300; i++)
		text += "line " + std::to_string(i) + "\n";
	WriteLog(text);
	Open();
	viewer->show();
	QScrollBar *scroll = TextArea()->verticalScrollBar();
	// Exactly 10 below the maximum, the furthest position that must still count as being at the
	// end.
	scroll->setValue(scroll->maximum() - 10);
	Log(LOG_INFO, "near the end");
	EXPECT_EQ(scroll->value(), scroll->maximum()) << "within 10 of the end the view follows";

	scroll->setValue(scroll->maximum() - 50);
	const int kept = scroll->value();
	for (int i = 0; i < 5; i++)
		Log(LOG_INFO, "further down");
	EXPECT_EQ(scroll->value(), kept) << "scrolled up, the view stays";
	// The scroll bar counts lines: kept was 50 below the maximum and five lines came in, so the
	// maximum is now about kept + 55. This shows that they did arrive.
	EXPECT_GT(scroll->maximum(), kept + 50);
}

TEST_F(LogViewer, ClearEmptiesTheViewButNewLinesStillArrive)
{
	WriteLog("old one\nold two\n");
	Open();
	viewer->findChild<QPushButton *>("clearButton")->click();
	Log(LOG_WARNING, "after clear");
	EXPECT_EQ(Lines(), (QStringList{"after clear", ""}));
	// Clearing affects the view alone; the file on disk keeps its text.
	EXPECT_EQ(ReadFile(studio_config / "logs" / currentLogFile), "old one\nold two\n");
}

TEST_F(LogViewer, TheStartupSwitchIsReadAndWrittenAtOnce)
{
	config_t *user = app->GetUserConfig();
	config_set_bool(user, "LogViewer", "ShowLogStartup", true);
	Open();
	QCheckBox *showStartup = viewer->findChild<QCheckBox *>("showStartup");
	EXPECT_TRUE(showStartup->isChecked());
	// The setting is checked while the viewer is still open, so it must be written by the click
	// and not on closing.
	showStartup->click();
	EXPECT_FALSE(config_get_bool(user, "LogViewer", "ShowLogStartup"));
	showStartup->click();
	EXPECT_TRUE(config_get_bool(user, "LogViewer", "ShowLogStartup"));
}

TEST_F(LogViewer, ReopeningRestoresTheLastGeometry)
{
	Open();
	viewer->show();
	viewer->setGeometry(120, 130, 640, 360);
	// Read back instead of reusing the numbers above, because the window system may adjust a
	// requested geometry.
	const QRect kept = viewer->geometry();
	viewer.reset();
	EXPECT_NE(config_get_string(app->GetUserConfig(), "LogViewer", "geometry"), nullptr);
	Open();
	viewer->show();
	EXPECT_EQ(viewer->geometry().size(), kept.size());
	EXPECT_EQ(viewer->geometry().topLeft(), kept.topLeft());
}

TEST_F(LogViewer, IsAParentlessWindowThatGoesWhenClosed)
{
	// Made without the fixture's Open, so deletion on close stays on. The QPointer turns null once
	// the viewer has been deleted.
	QPointer<VUKLogViewer> shown = new VUKLogViewer();
	EXPECT_EQ(shown->parent(), nullptr);
	EXPECT_EQ(shown->objectName(), "VUKLogViewer");
	EXPECT_FALSE(shown->windowFlags() & Qt::WindowContextHelpButtonHint);
	shown->show();
	shown->findChild<QPushButton *>("closeButton")->click();
	// Closing only schedules the deletion, so its event has to be delivered by hand.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(shown);
}
