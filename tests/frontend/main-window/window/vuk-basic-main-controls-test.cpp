// The main window's controls: the settings dialog and its retry, restarts in and out of safe mode,
// log upload, the held windows, source-type icons, and hiding and showing with the open dialogs.
#include "frontend/main-window/main-window-fixture.hpp"
#include "main-window/outputs/vuk-basic-stats.hpp"
#include "main-window/vuk-basic.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"
#include "ui_VUKBasic.h"

#include "app/remote-request.hpp"
#include "app/startup-options.hpp"
#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-log-viewer.hpp"
#include "libvuk/util/config-file.h"
#include "libvuk/vuk.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives a real VUKBasic window through its slots and checks what each call leaves behind: dialogs
// recorded by the fixture, startupOptions, config values, the window's own fields and the replies
// of a loopback server. SetUp builds the window on top of the base fixture's app and collects both
// upload signals in one list, which tests read or wait on. Slots run directly through Invoke, and
// work the window puts off happens when a test pumps events. blockingLoopDepth and startupOptions
// are globals shared with the window, so a test sets them before the call that reads them.
class MainWindowControls : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		window = std::make_unique<VUKBasic>();
		QObject::connect(app.get(), &VUKApp::logUploadFinished,
				 [this](VUK::LogFileType type, const QString &url) {
					 uploads.push_back({type, true, url.toStdString()});
				 });
		QObject::connect(app.get(), &VUKApp::logUploadFailed,
				 [this](VUK::LogFileType type, const QString &error) {
					 uploads.push_back({type, false, error.toStdString()});
				 });
	}
	void TearDown() override
	{
		// A test may end early with the count still at 1, so it is cleared before the window goes.
		// The window in turn goes before the base teardown, because it was built on what the base
		// SetUp made.
		blockingLoopDepth = 0;
		window.reset();
		MainWindowCoreTest::TearDown();
	}

	// The direct connection runs the slot before Invoke returns. The result of invokeMethod is not
	// looked at, so a slot renamed in the window shows up as failing expectations, not as an error
	// here.
	void Invoke(const char *slot) { QMetaObject::invokeMethod(window.get(), slot, Qt::DirectConnection); }
	void WriteLog(const std::string &name, const std::string &text)
	{
		WriteFile(studio_config / "logs" / name, text);
	}
	// Events are pumped while waiting so that results reaching the UI thread through its queue can
	// arrive. The count is the total since SetUp, not the number of new uploads.
	bool WaitForUploads(size_t count)
	{
		return vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return uploads.size() >= count;
		});
	}
	// Runs the events the zero-delay timers of hiding and showing queue.
	void RunTimers()
	{
		// One pass can queue work that a later pass delivers, so a single pass could stop halfway.
		for (int i = 0; i < 3; i++)
			QCoreApplication::processEvents();
	}

	struct UploadOutcome {
		VUK::LogFileType type;
		bool finished;
		std::string text; // the URL when finished, the error otherwise
	};

	std::unique_ptr<VUKBasic> window;
	std::vector<UploadOutcome> uploads;
};

const char *icon_source_name(void *)
{
	return "icon source";
}

// A null instance is enough, as the test registers the types for their icons and creates no source
// of them.
void *icon_source_create(vuk_data *, vuk_source *)
{
	return nullptr;
}

void icon_source_destroy(void *) {}

} // namespace

TEST_F(MainWindowControls, SettingsWaitForABlockingLoopAndNeverRunTwice)
{
	// A depth of 1 stands for a blocking loop in progress. The five passes below give a retry
	// several chances to open the dialog too early.
	blockingLoopDepth = 1;
	Invoke("on_action_Settings_triggered");
	for (int i = 0; i < 5; i++)
		QCoreApplication::processEvents();
	EXPECT_TRUE(dialogs->dialogsRun.empty()) << "not while the blocking loop runs";

	int nestedRuns = 0;
	// The second request comes from inside the running dialog. Had it opened another one, the hook
	// would run again, giving two nested runs and two entries in dialogsRun.
	dialogs->whileDialogRuns = [&](QDialog &) {
		nestedRuns++;
		Invoke("on_action_Settings_triggered");
	};
	// The slot is not invoked again: the request made at depth 1 is still pending and has to open
	// the dialog by itself once the depth is 0.
	blockingLoopDepth = 0;
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return !dialogs->dialogsRun.empty();
	}));
	EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"VUKBasicSettings"});
	EXPECT_EQ(nestedRuns, 1) << "the request made while the dialog runs is dropped";
	EXPECT_TRUE(dialogs->boxes.empty()) << "no restart was asked for";
}

TEST_F(MainWindowControls, SettingsAskToRestartWhenASettingNeedsIt)
{
	// The flag is raised while the dialog runs, as a setting that needs a restart would do, so the
	// window finds it set when the dialog returns.
	dialogs->whileDialogRuns = [](QDialog &) { startupOptions.restartRequested = true; };
	dialogs->answers = {QMessageBox::No};
	Invoke("on_action_Settings_triggered");
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "Restart");
	EXPECT_EQ(dialogs->boxes[0].text, "VUK Studio needs to be restarted. Do you want to restart now?");
	EXPECT_EQ(dialogs->boxes[0].defaultButton, QMessageBox::NoButton);
	EXPECT_FALSE(startupOptions.restartRequested) << "a refused restart is forgotten";
}

TEST_F(MainWindowControls, RestartSwitchesBetweenSafeAndNormalMode)
{
	struct RestartCase {
		bool safeMode;
		QMessageBox::StandardButton answer;
		bool restart;
		bool restartSafe;
		const char *text;
	};
	// Yes asks for the opposite of the current mode: in normal mode it sets restartSafeRequested
	// alone, in safe mode restartRequested alone. No leaves both false. The text is a locale key,
	// looked up when compared.
	const RestartCase cases[] = {
		{false, QMessageBox::Yes, false, true, "SafeMode.Restart"},
		{true, QMessageBox::Yes, true, false, "SafeMode.RestartNormal"},
		{false, QMessageBox::No, false, false, "SafeMode.Restart"},
	};
	// The close itself belongs to the shutdown's tests.
	window->shutdownHandled = true;
	for (const RestartCase &c : cases) {
		startupOptions.safeMode = c.safeMode;
		// Both flags are cleared for each case, since the first leaves restartSafeRequested true
		// while the second expects it to be false.
		startupOptions.restartRequested = startupOptions.restartSafeRequested = false;
		dialogs->boxes.clear();
		dialogs->answers = {c.answer};
		Invoke("on_actionRestartSafe_triggered");
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		EXPECT_EQ(dialogs->boxes[0].title, "Restart");
		EXPECT_EQ(dialogs->boxes[0].text, LocaleString(c.text));
		EXPECT_EQ(startupOptions.restartRequested, c.restart) << c.text;
		EXPECT_EQ(startupOptions.restartSafeRequested, c.restartSafe) << c.text;
	}
	// Put back before TearDown, so the window is not destroyed while marked as already shut down.
	window->shutdownHandled = false;
}

TEST_F(MainWindowControls, UploadPostsTheLogAndReadsTheReply)
{
	LoopbackHttpServer server;
	// The config supplies just the base address. The window adds the path itself, which is why the
	// target is compared with /logs/upload below.
	config_set_string(app->GetAppConfig(), "General", "LogServiceURL", server.Url("").c_str());
	WriteLog("current.txt", "line one\nline two\n");

	struct ReplyCase {
		std::string reply;
		VUK::LogFileType type;
		bool finished;
		std::string text;
		const char *header_end;
	};
	// An empty body is a failure with an empty error text. A body with any content counts as
	// finished, even when it gives no URL: both {} and "not json" end as finished with an empty
	// text.
	const ReplyCase cases[] = {
		{"", VUK::LogFileType::CurrentLog, false, "", " (Active Log)"},
		{"{}", VUK::LogFileType::LastLog, true, "", " (Complete Log)"},
		{R"({"url":"https://logs.example/abc"})", VUK::LogFileType::CurrentLog, true,
		 "https://logs.example/abc", " (Active Log)"},
		{"not json", VUK::LogFileType::LastLog, true, "", " (Complete Log)"},
	};
	size_t done = 0;
	for (const ReplyCase &c : cases) {
		server.Respond({200, {}, c.reply});
		// The same file is sent for both types, so the label at the end of the header has to come
		// from the type and not from the file name.
		window->UploadLog("current.txt", c.type);
		// Checked before events are pumped, so a quick reply cannot have changed the menu yet.
		EXPECT_FALSE(window->ui->menuLogFiles->isEnabled());
		ASSERT_TRUE(WaitForUploads(++done));
		EXPECT_EQ(uploads.back().type, c.type) << c.reply;
		EXPECT_EQ(uploads.back().finished, c.finished) << c.reply;
		EXPECT_EQ(uploads.back().text, c.text) << c.reply;

		const RecordedRequest request = server.Requests().back();
		EXPECT_EQ(request.method, "POST");
		EXPECT_EQ(request.target, "/logs/upload");
		EXPECT_EQ(request.Header("Content-Type"), "text/plain");
		// The first blank line parts the header from the log. The split + 2 below skips the two
		// newlines, leaving the log text unchanged.
		const size_t split = request.body.find("\n\n");
		ASSERT_NE(split, std::string::npos);
		const std::string header = request.body.substr(0, split);
		const std::string prefix = std::string("VUK ") + vuk_get_version_string() + " log file uploaded at ";
		// Searching backwards from position 0 can match at the start alone, so a result of 0 means
		// that the header begins with the prefix.
		EXPECT_EQ(header.rfind(prefix, 0), 0u) << header;
		// Compares the tail by length: " (Active Log)" has 13 characters, so the last 13 of the
		// header are taken. The time between prefix and tail is left unchecked because it varies.
		EXPECT_EQ(header.substr(header.size() - std::string(c.header_end).size()), c.header_end) << header;
		EXPECT_EQ(request.body.substr(split + 2), "line one\nline two\n");
	}
	window->ui->menuLogFiles->setEnabled(true);
}

TEST_F(MainWindowControls, AnEmptyOrMissingLogFailsWithoutARequest)
{
	LoopbackHttpServer server;
	config_set_string(app->GetAppConfig(), "General", "LogServiceURL", server.Url("").c_str());
	WriteLog("empty.txt", "");
	window->UploadLog("empty.txt", VUK::LogFileType::CurrentLog);
	window->UploadLog("missing.txt", VUK::LogFileType::LastLog);
	// There is no wait here: both failures must be reported before UploadLog returns, without a
	// thread being started or the menu being disabled.
	ASSERT_EQ(uploads.size(), 2u);
	for (const UploadOutcome &outcome : uploads) {
		EXPECT_FALSE(outcome.finished);
		EXPECT_EQ(outcome.text, "There is no log file to upload.");
	}
	EXPECT_EQ(uploads[1].type, VUK::LogFileType::LastLog);
	EXPECT_EQ(window->logUploadThread, nullptr);
	EXPECT_TRUE(window->ui->menuLogFiles->isEnabled());
	EXPECT_TRUE(server.Requests().empty());
}

TEST_F(MainWindowControls, WithoutAServiceNothingIsSent)
{
	// The log has text and LogServiceURL is not set in this test, so the missing service is what
	// makes the upload fail.
	WriteLog("current.txt", "text\n");
	window->UploadLog("current.txt", VUK::LogFileType::CurrentLog);
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_FALSE(uploads[0].finished);
	EXPECT_EQ(uploads[0].text, LocaleString("LogUploadDialog.Errors.NoService").toStdString());
	EXPECT_EQ(window->logUploadThread, nullptr);
}

TEST_F(MainWindowControls, StatisticsAndLogViewerAreHeldOnce)
{
	Invoke("on_stats_triggered");
	// A QPointer becomes null when its object is deleted, which lets the later checks tell a
	// hidden window from a deleted one.
	QPointer<VUKBasicStats> stats = window->statsWindow;
	ASSERT_TRUE(stats);
	EXPECT_TRUE(stats->isVisible());
	EXPECT_EQ(stats->parent(), nullptr);
	stats->hide();
	Invoke("on_stats_triggered");
	EXPECT_EQ(window->statsWindow, stats);
	EXPECT_TRUE(stats->isVisible()) << "shown again";

	Invoke("on_actionViewCurrentLog_triggered");
	QPointer<VUKLogViewer> viewer = window->logViewer;
	ASSERT_TRUE(viewer);
	// A minimized viewer must be restored rather than replaced: the pointer stays the same and the
	// minimized bit is cleared.
	viewer->setWindowState(Qt::WindowMinimized);
	Invoke("on_actionViewCurrentLog_triggered");
	EXPECT_EQ(window->logViewer, viewer);
	EXPECT_FALSE(viewer->windowState() & Qt::WindowMinimized);

	stats->close();
	viewer->close();
	// Closing leaves the deletion as a posted event. A plain processEvents call may leave deferred
	// deletes in the queue, so they are sent explicitly before the pointers are checked.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(window->statsWindow) << "closed windows go";
	EXPECT_FALSE(window->logViewer);
	Invoke("on_stats_triggered");
	EXPECT_TRUE(window->statsWindow) << "and the next request makes a new one";
	window->statsWindow->close();
	// This window has no parent that would delete it, so its deferred delete is run before the
	// test ends.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainWindowControls, SourceTypesGetTheIconOfTheirIconType)
{
	const char *properties[] = {"imageIcon",
				    "colorIcon",
				    "slideshowIcon",
				    "audioInputIcon",
				    "audioOutputIcon",
				    "desktopCapIcon",
				    "windowCapIcon",
				    "gameCapIcon",
				    "cameraIcon",
				    "textIcon",
				    "mediaIcon",
				    "browserIcon",
				    "audioProcessOutputIcon",
				    "defaultIcon"};
	std::map<std::string, qint64> keys;
	int shade = 0;
	for (const char *property : properties) {
		QPixmap pixmap(4, 4);
		pixmap.fill(QColor(shade, 0, 0));
		shade += 10;
		const QIcon icon(pixmap);
		window->setProperty(property, icon);
		// The key is read back through the property, so later comparisons use the icon the window
		// really holds. Equal cache keys mean the same icon data, with no need to compare pixels.
		keys[property] = window->property(property).value<QIcon>().cacheKey();
	}

	struct IconCase {
		uint32_t iconType;
		const char *property;
	};
	// Types 0, 13 and 15 fall back to the default icon, while 14, lying between two of them, has
	// its own. A lookup by simple range would get 14 wrong.
	const IconCase cases[] = {
		{0, "defaultIcon"},    {1, "imageIcon"},      {2, "colorIcon"},
		{3, "slideshowIcon"},  {4, "audioInputIcon"}, {5, "audioOutputIcon"},
		{6, "desktopCapIcon"}, {7, "windowCapIcon"},  {8, "gameCapIcon"},
		{9, "cameraIcon"},     {10, "textIcon"},      {11, "mediaIcon"},
		{12, "browserIcon"},   {13, "defaultIcon"},   {14, "audioProcessOutputIcon"},
		{15, "defaultIcon"},
	};
	// info.id points into these strings, so the list is filled completely before the first
	// registration. Growing it later could move the strings and leave the pointers dangling.
	std::vector<std::string> ids;
	for (const IconCase &c : cases)
		ids.push_back("icon_source_" + std::to_string(c.iconType));
	for (size_t i = 0; i < std::size(cases); i++) {
		vuk_source_info info = {};
		info.id = ids[i].c_str();
		info.type = VUK_SOURCE_TYPE_INPUT;
		info.get_name = icon_source_name;
		info.create = icon_source_create;
		info.destroy = icon_source_destroy;
		info.icon_type = cases[i].iconType;
		vuk_register_source(&info);
	}
	for (size_t i = 0; i < std::size(cases); i++)
		EXPECT_EQ(window->GetSourceIcon(ids[i].c_str()).cacheKey(), keys[cases[i].property])
			<< "icon type " << cases[i].iconType;
	// An id that was never registered also gets the default icon.
	EXPECT_EQ(window->GetSourceIcon("no_such_type").cacheKey(), keys["defaultIcon"]);
}

TEST_F(MainWindowControls, HidingAndShowingBringsBackTheOpenDialogsWhereTheyWere)
{
	window->show();
	window->previewEnabled = false;
	// The three dialogs cover the possible fates: kept is open throughout, closed is deleted while
	// the window is hidden, and hidden is never shown.
	auto *kept = new QDialog(window.get());
	auto *closed = new QDialog(window.get());
	auto *hidden = new QDialog(window.get());
	kept->move(120, 80);
	kept->show();
	closed->move(300, 200);
	closed->show();
	// Read back after showing, because the platform may place the dialog somewhere other than 120,
	// 80.
	const QPoint keptAt = kept->pos();

	Invoke("ToggleShowHide");
	RunTimers();
	EXPECT_FALSE(window->isVisible());
	EXPECT_FALSE(kept->isVisible());
	EXPECT_FALSE(hidden->isVisible());
	// Two entries, for kept and closed. The dialog that was never shown must not be listed, or it
	// would appear with the window.
	EXPECT_EQ(window->visibleDialogs.size(), 2u);
	EXPECT_EQ(window->hiddenDialogPositions.size(), 2u);
	EXPECT_NE(config_get_string(App()->GetUserConfig(), "BasicWindow", "geometry"), nullptr);

	// Its entry was recorded when the window hid, so showing again has to cope with a dialog that
	// no longer exists.
	delete closed;
	// Moved away on purpose: being back at keptAt then proves that the saved position was applied.
	kept->move(10, 10);
	Invoke("ToggleShowHide");
	RunTimers();
	EXPECT_TRUE(window->isVisible());
	EXPECT_TRUE(kept->isVisible());
	EXPECT_EQ(kept->pos(), keptAt);
	EXPECT_FALSE(hidden->isVisible()) << "only the dialogs that were open come back";
}

TEST_F(MainWindowControls, AModalDialogOrAMessageBoxKeepsTheWindowShown)
{
	window->show();
	window->previewEnabled = false;
	{
		// Never shown: the modality alone must stop the hiding. The block's end destroys the
		// dialog, so it does not affect the next part.
		QDialog modal(window.get());
		modal.setWindowModality(Qt::ApplicationModal);
		Invoke("ToggleShowHide");
		RunTimers();
		EXPECT_TRUE(window->isVisible()) << "a hidden modal dialog counts too";
		EXPECT_EQ(window->openModalDialogs.size(), 1u);
	}
	{
		QMessageBox box(window.get());
		// Made non-modal so that the window stays because of the visible message box and not
		// because of a modal dialog.
		box.setWindowModality(Qt::NonModal);
		box.show();
		Invoke("ToggleShowHide");
		RunTimers();
		EXPECT_TRUE(window->isVisible());
		EXPECT_EQ(window->visibleMessageBoxes.size(), 1u);
	}
	Invoke("ToggleShowHide");
	RunTimers();
	EXPECT_FALSE(window->isVisible()) << "with neither the window hides";
}

TEST_F(MainWindowControls, TheListToolbarsFollowTheirToggle)
{
	window->show();
	std::vector<std::pair<std::string, std::string>> changes;
	QObject::connect(window.get(), &VUKBasic::userSettingChanged,
			 [&](std::string category, std::string name) { changes.emplace_back(category, name); });
	for (const bool visible : {false, true}) {
		QMetaObject::invokeMethod(window.get(), "on_toggleListboxToolbars_toggled", Qt::DirectConnection,
					  Q_ARG(bool, visible));
		// isHidden tells the toolbar's own explicit state, whereas isVisible would also depend on
		// its parents.
		EXPECT_EQ(!window->ui->sourcesToolbar->isHidden(), visible);
		EXPECT_EQ(!window->ui->scenesToolbar->isHidden(), visible);
		EXPECT_EQ(config_get_bool(App()->GetUserConfig(), "BasicWindow", "ShowListboxToolbars"), visible);
	}
	// One signal for each of the two toggles, although each toggle changes two toolbars.
	EXPECT_EQ(changes.size(), 2u);
	EXPECT_EQ(changes[0], (std::pair<std::string, std::string>{"BasicWindow", "ShowListboxToolbars"}));
}
