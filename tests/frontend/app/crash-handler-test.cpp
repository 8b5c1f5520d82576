// The run sentinel, the crash-log bookkeeping and the upload to a loopback log service.
#include "app/crash-handler.hpp"

#include "app/crash-recovery-dialog.hpp"
#include "app/startup-options.hpp"
#include "libvuk/log-capture.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Covers the two duties of CrashHandler and the box shown after a crash. For the sentinel,
// handlers are made one after another over the same folder: destroying one stands for a clean end,
// killing its process for a crash, and the next handler reports whether a run file was left. For
// the upload, a loopback server answers, and the handler's signals are collected as strings so
// that their order and text are compared together. The recovery box is checked case by case
// through recorded dialogs and the log.
std::vector<std::string> sentinel_names(const fs::path &folder)
{
	std::vector<std::string> names;
	for (const fs::directory_entry &entry : fs::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	// Directory iteration has no defined order, so the names are sorted to be comparable. Capitals
	// sort before small letters, which puts "Run_capital" ahead of "other_file".
	std::sort(names.begin(), names.end());
	return names;
}

class CrashSentinel : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		// Just the configuration folder is made here; the handler adds the sentinel folder itself.
		fs::create_directories(studio_config);
	}
	fs::path Folder() const { return studio_config / ".sentinel"; }
};

} // namespace

TEST_F(CrashSentinel, ACleanRunLeavesNothingBehindAndDetectsNothing)
{
	const QUuid id = QUuid::createUuid();
	{
		// The inner scope ends the run: the destructor removes the sentinel, which is why the
		// folder is empty after it.
		VUK::CrashHandler handler(id);
		EXPECT_FALSE(handler.hasUncleanShutdown());
		EXPECT_EQ(handler.GetSentinelPath(),
			  Folder() / ("run_" + id.toString(QUuid::WithoutBraces).toStdString()));
		EXPECT_EQ(sentinel_names(Folder()),
			  std::vector<std::string>{"run_" + id.toString(QUuid::WithoutBraces).toStdString()});
		// The file carries no content; its presence alone is the mark of a running or broken-off
		// run.
		EXPECT_EQ(fs::file_size(handler.GetSentinelPath()), 0u);
	}
	EXPECT_TRUE(sentinel_names(Folder()).empty());
	VUK::CrashHandler next(QUuid::createUuid());
	EXPECT_FALSE(next.hasUncleanShutdown());
}

TEST_F(CrashSentinel, AKilledRunIsDetectedByTheNextOne)
{
	// The pipe tells the parent when the child's sentinel exists. Without it the kill could come
	// before the handler was built, and there would be nothing to detect.
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	const pid_t child = fork();
	if (child == 0) {
		close(ready[0]);
		VUK::CrashHandler handler(QUuid::createUuid());
		(void)!write(ready[1], "r", 1);
		// The child must never return from here, or it would run the rest of the tests as a second
		// process.
		for (;;)
			pause();
	}
	// With its own write end closed, the parent reads end of file instead of blocking if the child
	// dies early.
	close(ready[1]);
	char byte = 0;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	// SIGKILL cannot be caught, so no destructor runs and the sentinel stays behind as after a
	// crash.
	kill(child, SIGKILL);
	// Collects the child, so it is certainly gone before the next handler looks at the folder.
	waitpid(child, nullptr, 0);

	VUK::CrashHandler next(QUuid::createUuid());
	EXPECT_TRUE(next.hasUncleanShutdown());
	next.applicationShutdownHandler();
	EXPECT_TRUE(sentinel_names(Folder()).empty()) << "the sentinels of other runs go as well";
}

TEST_F(CrashSentinel, OnlyFilesNamedRunCount)
{
	// Three entries that must not count: a folder with the right prefix, a file with another name
	// and a file whose prefix differs in case.
	fs::create_directories(Folder() / "run_folder");
	WriteFile(Folder() / "other_file", "");
	WriteFile(Folder() / "Run_capital", "");
	{
		VUK::CrashHandler handler(QUuid::createUuid());
		EXPECT_FALSE(handler.hasUncleanShutdown());
	}
	// The removal at the end follows the same rule as the detection, so the three entries survive
	// it.
	EXPECT_EQ(sentinel_names(Folder()), (std::vector<std::string>{"Run_capital", "other_file", "run_folder"}));
	WriteFile(Folder() / "run_x", "");
	VUK::CrashHandler handler(QUuid::createUuid());
	EXPECT_TRUE(handler.hasUncleanShutdown());
}

TEST_F(CrashSentinel, WithoutAnIdThereIsNoSentinelAndShutdownSaysSo)
{
	// A leftover that a handler with an id would report and remove; one without an id does
	// neither.
	WriteFile(Folder() / "run_other", "");
	log_capture log;
	{
		VUK::CrashHandler handler;
		EXPECT_FALSE(handler.hasUncleanShutdown());
		handler.applicationShutdownHandler();
	}
	// One error in all: the explicit shutdown call logs it, and the destructor that follows adds
	// none.
	EXPECT_EQ(log.texts(LOG_ERROR), std::vector<std::string>{"No crash sentinel location set for crash handler"});
	EXPECT_EQ(sentinel_names(Folder()), std::vector<std::string>{"run_other"});
}

TEST_F(CrashSentinel, WithoutTheConfigurationFolderTheSentinelIsMadeWithItsFolders)
{
	fs::remove_all(studio_config);
	log_capture log;
	VUK::CrashHandler handler(QUuid::createUuid());
	EXPECT_FALSE(handler.hasUncleanShutdown());
	EXPECT_TRUE(log.texts(LOG_ERROR).empty());
	// The handler makes the missing parent folders too, so exactly its own sentinel is found.
	EXPECT_EQ(sentinel_names(Folder()).size(), 1u);
	handler.applicationShutdownHandler();
	EXPECT_TRUE(sentinel_names(Folder()).empty());
}

TEST_F(CrashSentinel, WhereTheFolderCannotBeMadeTheRunGoesOnWithoutASentinel)
{
	// A file where the configuration folder belongs.
	fs::remove_all(studio_config);
	WriteFile(studio_config, "");
	log_capture log;
	VUK::CrashHandler handler(QUuid::createUuid());
	EXPECT_FALSE(handler.hasUncleanShutdown());
	const std::vector<std::string> errors = log.texts(LOG_ERROR);
	ASSERT_EQ(errors.size(), 1u);
	// The system's own error text follows the line break, so only the start is compared.
	EXPECT_EQ(errors[0].rfind("Crash sentinel location '" + Folder().string() +
					  "' does not exist and unable to create directory:\n",
				  0),
		  0u)
		<< errors[0];
	EXPECT_FALSE(fs::exists(Folder()));
	// The explicit shutdown call logs an error of its own when the folder is missing, unlike the
	// destructor.
	handler.applicationShutdownHandler();
	EXPECT_EQ(log.texts(LOG_ERROR).back(), "Crash sentinel location '" + Folder().string() + "' does not exist");
}

TEST_F(CrashSentinel, ARunWithoutASentinelHasNothingToRemoveAtItsEnd)
{
	fs::remove_all(studio_config);
	WriteFile(studio_config, "");
	auto handler = std::make_unique<VUK::CrashHandler>(QUuid::createUuid());
	// The capture starts after construction, whose error is not the subject, and is still open
	// when reset runs the destructor.
	log_capture log;
	handler.reset();
	EXPECT_TRUE(log.lines.empty());
}

namespace {

class CrashUpload : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		// Sets up curl's global state before a transfer is made; repeated calls are allowed and
		// counted by curl.
		curl_global_init(CURL_GLOBAL_ALL);
		startupOptions.multiInstance = true;
		StartAppInit();
		// Made without an id, so the upload tests leave no sentinel behind. The signals below all
		// add to one list, which keeps their order.
		handler = std::make_unique<VUK::CrashHandler>();
		QObject::connect(handler.get(), &VUK::CrashHandler::crashLogUploadStarted,
				 [this]() { events.push_back("started"); });
		QObject::connect(handler.get(), &VUK::CrashHandler::crashLogUploadFailed,
				 [this](const QString &error) { events.push_back("failed: " + error.toStdString()); });
		QObject::connect(handler.get(), &VUK::CrashHandler::crashLogUploadFinished,
				 [this](const QString &url) { events.push_back("finished: " + url.toStdString()); });
	}
	void TearDown() override
	{
		// The handler goes before the base fixture ends the test's environment.
		handler.reset();
		FrontendTest::TearDown();
	}

	fs::path WriteCrashLog(const std::string &name, const std::string &text)
	{
		const fs::path path = studio_config / "crashes" / name;
		WriteFile(path, text);
		return path;
	}
	void UseService()
	{
		config_set_string(app->GetAppConfig(), "General", "LogServiceURL", server.Url("").c_str());
	}
	// Runs the event loop until the upload has ended one way or the other.
	bool WaitForEnd(size_t count)
	{
		return vuk_test::wait_until([&]() {
			QCoreApplication::processEvents();
			return events.size() >= count;
		});
	}

	LoopbackHttpServer server;
	std::unique_ptr<VUK::CrashHandler> handler;
	std::vector<std::string> events;
};

} // namespace

TEST_F(CrashUpload, UpdateTellsNoneKnownAndNewLogsApart)
{
	// The results are 1 for no crash log, 2 for one already uploaded and 3 for a new one or a
	// changed state.
	EXPECT_EQ(handler->updateLastCrashLog(), 1);
	const fs::path log = WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "report");
	EXPECT_EQ(handler->updateLastCrashLog(), 3);
	EXPECT_EQ(handler->GetLastCrashLogFile(), log);
	// Writes the settings an earlier upload would have left, which makes the same file a known
	// one.
	config_set_string(app->GetAppConfig(), "CrashHandler", "last_crash_log_file", log.c_str());
	config_set_string(app->GetAppConfig(), "CrashHandler", "last_crash_log_url", "https://logs/known");
	EXPECT_EQ(handler->updateLastCrashLog(), 2);
	EXPECT_EQ(handler->GetLastCrashLogURL(), "https://logs/known");
	fs::remove(log);
	EXPECT_EQ(handler->updateLastCrashLog(), 3) << "a known log that is gone differs from none";
	// The address belonged to the vanished log, so it is dropped along with it.
	EXPECT_EQ(handler->GetLastCrashLogURL(), "");
}

TEST_F(CrashUpload, SendsTheNewestLogOnceAndRemembersItsAddress)
{
	UseService();
	WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "the report");
	server.Respond({200, {"Content-Type: application/json"}, "{\"url\": \"https://logs.test/abc\"}", false});
	handler->uploadLastCrashLog();
	ASSERT_TRUE(WaitForEnd(2));
	EXPECT_EQ(events, (std::vector<std::string>{"started", "finished: https://logs.test/abc"}));

	ASSERT_EQ(server.Requests().size(), 1u);
	const RecordedRequest request = server.Requests()[0];
	EXPECT_EQ(request.method, "POST");
	EXPECT_EQ(request.target, "/logs/upload");
	EXPECT_EQ(request.Header("Content-Type"), "text/plain");
	// The upload time follows this header and is not compared, as it changes from run to run.
	const std::string header = std::string("VUK ") + vuk_get_version_string() + " crash file uploaded at ";
	EXPECT_EQ(request.body.rfind(header, 0), 0u) << request.body;
	// The last 12 characters are the two line breaks and the 10 characters of "the report".
	EXPECT_EQ(request.body.substr(request.body.size() - 12), "\n\nthe report");

	config_t *config = app->GetAppConfig();
	EXPECT_STREQ(config_get_string(config, "CrashHandler", "last_crash_log_url"), "https://logs.test/abc");
	EXPECT_EQ(config_get_string(config, "CrashHandler", "last_crash_log_file"),
		  (studio_config / "crashes/Crash 2024-03-05 14-07-09.txt").string());
	const int64_t saved = config_get_int(config, "CrashHandler", "last_crash_log_time");
	// The saved time is close to now although the file name says 2024, so it is not taken from the
	// name. The hour of tolerance leaves room for slow runs.
	EXPECT_NEAR(static_cast<double>(saved), static_cast<double>(time(nullptr)), 3600.0);
	// The address must be in the file on disk, not just in the loaded settings, to be known to the
	// next run.
	EXPECT_NE(ReadFile(studio_config / "global.ini").find("last_crash_log_url=https://logs.test/abc"),
		  std::string::npos);

	events.clear();
	handler->uploadLastCrashLog();
	// The log is known now, so the stored address is announced at once, with no "started", no
	// event loop and no second request.
	EXPECT_EQ(events, std::vector<std::string>{"finished: https://logs.test/abc"});
	EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CrashUpload, ABadReplyFailsWithTheJsonErrorText)
{
	UseService();
	WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "the report");
	// All four arrive with status 200, so the content alone fails them: a bare string, an address
	// that is not a string, text that is not JSON and an object without the address.
	const char *replies[] = {"\"url\"", "{\"url\": 5}", "not json", "{\"link\": \"https://x\"}"};
	for (const char *reply : replies) {
		events.clear();
		server.Respond({200, {}, reply, false});
		// A new capture for each reply, so that exactly one error per round can be expected.
		log_capture log;
		handler->uploadLastCrashLog();
		ASSERT_TRUE(WaitForEnd(2)) << reply;
		EXPECT_EQ(events,
			  (std::vector<std::string>{"started", "failed: The log service's answer could not be read."}))
			<< reply;
		ASSERT_EQ(log.texts(LOG_ERROR).size(), 1u) << reply;
		EXPECT_EQ(log.texts(LOG_ERROR)[0].rfind("JSON error while parsing crash upload response:\n", 0), 0u);
	}
	// A failed upload stores no address, which is also why each round above sends the log again.
	EXPECT_EQ(config_get_string(app->GetAppConfig(), "CrashHandler", "last_crash_log_url"), nullptr);
}

TEST_F(CrashUpload, AFailedRequestFailsWithItsErrorText)
{
	UseService();
	WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "the report");
	server.Respond({500, {}, "", false});
	handler->uploadLastCrashLog();
	ASSERT_TRUE(WaitForEnd(2));
	EXPECT_EQ(events, (std::vector<std::string>{"started", "failed: The requested URL returned error: 500"}));
}

TEST_F(CrashUpload, WithoutAServiceTheUploadFailsAtOnce)
{
	WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "the report");
	const char *addresses[] = {"", "http://logs.example.net", "ftp://127.0.0.1"};
	for (const char *address : addresses) {
		events.clear();
		config_set_string(app->GetAppConfig(), "General", "LogServiceURL", address);
		handler->uploadLastCrashLog();
		// No events are processed here: both signals have been sent by the time the call returns.
		EXPECT_EQ(events, (std::vector<std::string>{"started",
							    "failed: No log service is set up for this installation."}))
			<< address;
	}
	EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CrashUpload, AnEmptyLogIsNotSent)
{
	UseService();
	WriteCrashLog("Crash 2024-03-05 14-07-09.txt", "");
	log_capture log;
	handler->uploadLastCrashLog();
	// An empty log is turned down before "started" is announced, so the caller gets no signal at
	// all, just a warning in the log.
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"Most recent crash log file was empty or unavailable for reading"});
	EXPECT_TRUE(server.Requests().empty());
}

namespace {

// The first three fields are the input: whether a report is offered, the button pressed and the
// box ticked. The others are the expected choice and the lines expected at each log level.
struct RecoveryCase {
	bool offer;
	QMessageBox::StandardButton answer;
	bool tick;
	bool launch_safe;
	bool send_report;
	std::vector<std::string> info;
	std::vector<std::string> warnings;
};

} // namespace

TEST_F(FrontendTest, CrashRecoveryBoxAsksForSafeModeAndTheReport)
{
	StartAppInit();
	const std::string safe = "[Safe Mode] Safe mode launch selected, loading third-party plugins is disabled";
	const std::string normal = "[Safe Mode] Normal launch selected, loading third-party plugins is enabled";
	const std::string detected = "Crash or unclean shutdown detected";
	// Ticking the box and choosing the launch are independent: the fourth case launches normally
	// and still sends the report. A safe launch is logged as information, a normal one as a
	// warning next to the detected crash.
	const RecoveryCase cases[] = {
		{false, QMessageBox::Cancel, false, false, false, {}, {detected, normal}},
		{false, QMessageBox::Ok, false, true, false, {safe}, {detected}},
		{true, QMessageBox::Cancel, false, false, false, {}, {detected, normal}},
		{true,
		 QMessageBox::Cancel,
		 true,
		 false,
		 true,
		 {"User selected to send crash report"},
		 {detected, normal}},
		{true, QMessageBox::Ok, true, true, true, {safe, "User selected to send crash report"}, {detected}},
	};
	for (const RecoveryCase &c : cases) {
		dialogs->boxes.clear();
		dialogs->answers = {c.answer};
		dialogs->checkBoxAnswers = {c.tick};
		log_capture log;
		const CrashRecoveryChoice choice = ShowCrashRecoveryDialog(c.offer);
		EXPECT_EQ(choice.launchSafe, c.launch_safe);
		EXPECT_EQ(choice.sendReport, c.send_report);
		EXPECT_EQ(log.texts(LOG_INFO), c.info);
		EXPECT_EQ(log.texts(LOG_WARNING), c.warnings);
		ASSERT_EQ(dialogs->boxes.size(), 1u);
		const RecordedBox &box = dialogs->boxes[0];
		EXPECT_EQ(box.icon, QMessageBox::Warning);
		EXPECT_EQ(box.title, "VUK did not shut down properly");
		EXPECT_EQ(box.buttons,
			  (std::vector<std::pair<QMessageBox::StandardButton, QString>>{
				  {QMessageBox::Ok, "Launch in Safe Mode"}, {QMessageBox::Cancel, "Launch Normally"}}));
		EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);
		EXPECT_EQ(box.checkBoxText, c.offer ? "Send crash report" : "");
		// Sending a report needs a deliberate tick, so the box must start out unticked.
		EXPECT_FALSE(box.checkBoxShownChecked);
		// The explaining text belongs to the report offer and is absent when nothing is offered.
		EXPECT_EQ(box.informativeText.isEmpty(), !c.offer);
	}
}
