// The run between process preparations and teardown: the single-instance box, the log file of the
// run, the command-line line, and the restart arguments.
#include "app/run-program.hpp"

#include "app/log-files.hpp"
#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "support/frontend/frontend-test.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Calls the program's whole run inside the test process and checks its result, its dialogs, the
// log, the sentinel folder and the restart arguments. A test first prepares what the run will
// meet, such as a held instance lock, startup options, a leftover sentinel or an answer for a
// dialog, then calls Run and looks at the traces. A started program would stay in its event loop,
// so a second thread follows the log file and ends the run by a signal to the own process.
class RunProgram : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		LinkRuntimeModules();
	}

	// Runs the program's run with the arguments; a watcher ends it with SIGTERM once its start has
	// logged the module list, or once a start beside a full load has taken minutes, so that a run
	// never outlives the test.
	int Run(std::vector<std::string> arguments)
	{
		// The pointers lead into the strings of arguments, so that vector must not change while
		// the run uses them. The closing null is not counted in the number passed on.
		std::vector<char *> argv;
		for (std::string &argument : arguments)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		std::atomic<bool> done = false;
		std::thread watcher([&]() {
			// Also stops waiting when the run is over, so a run that ends at a dialog does not
			// cost the five minutes.
			vuk_test::wait_until(
				[&]() { return done || LogText().find("Loaded Modules") != std::string::npos; },
				std::chrono::minutes(5));
			// The signal goes to the test process itself, so it must not be sent once the run has
			// ended and may no longer handle it.
			if (!done)
				kill(getpid(), SIGTERM);
		});
		const int result = run_program(log, static_cast<int>(arguments.size()), argv.data());
		// Has to come before join, or the watcher could go on waiting for a log line that will not
		// come.
		done = true;
		watcher.join();
		// Takes out the handler, as one left from the run could still refer to the fixture's log.
		base_set_log_handler(nullptr, nullptr);
		return result;
	}

	std::string LogText()
	{
		// With the error code a missing folder gives an empty text instead of an exception; the
		// watcher relies on this, as it may look before the folder exists. The first file found is
		// returned, so the tests count on a single log.
		std::error_code error;
		for (const fs::directory_entry &entry : fs::directory_iterator(studio_config / "logs", error))
			return ReadFile(entry.path());
		return {};
	}

	LogFile log;
};

} // namespace

TEST_F(RunProgram, CancelInTheAlreadyRunningBoxEndsWithZeroAndNoLogFile)
{
	bool running = false;
	// Held to the end of the test, so the run meets a lock that is already taken.
	RunOnceMutex other_instance = AcquireRunningMutex(running);
	dialogs->answers.push_back(QMessageBox::Cancel);
	EXPECT_EQ(Run({"vuk64"}), 0);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.title, "VUK Studio is already running");
	EXPECT_EQ(box.buttons, (std::vector<std::pair<QMessageBox::StandardButton, QString>>{
				       {QMessageBox::Yes, "Launch Anyway"}, {QMessageBox::Cancel, "Cancel"}}));
	// Confirming the box without choosing does not start a second instance.
	EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);
	EXPECT_EQ(log.file, nullptr);
	// is_empty throws for a missing folder, so this also shows that the folder was made.
	EXPECT_TRUE(fs::is_empty(studio_config / "logs"));
}

TEST_F(RunProgram, LaunchingAnywayWarnsInTheLog)
{
	bool running = false;
	RunOnceMutex other_instance = AcquireRunningMutex(running);
	dialogs->answers.push_back(QMessageBox::Yes);
	EXPECT_EQ(Run({"vuk64", "--verbose"}), 0);
	const std::string text = LogText();
	EXPECT_NE(text.find(": ================================\n"), std::string::npos);
	// The logged arguments leave out the program's name, so "vuk64" is not part of the line.
	for (const char *line :
	     {": Warning: VUK is already running!\n", ": User is now running multiple instances of VUK!\n",
	      ": Command Line Arguments: --verbose\n"})
		EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(RunProgram, MultiSkipsTheBoxAndSaysSo)
{
	bool running = false;
	RunOnceMutex other_instance = AcquireRunningMutex(running);
	// Set by hand next to the -m argument, so the test does not depend on how arguments are
	// parsed.
	startupOptions.multiInstance = true;
	EXPECT_EQ(Run({"vuk64", "-m"}), 0);
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_NE(LogText().find(": User enabled --multi flag and is now running multiple instances of VUK.\n"),
		  std::string::npos);
	EXPECT_EQ(LogText().find("Warning: VUK is already running!"), std::string::npos);
}

TEST_F(RunProgram, RestartsKeepTheArgumentsAndAddOrRemoveSafeMode)
{
	struct RestartCase {
		bool safe;
		std::vector<std::string> expected;
	};
	// A restart in safe mode keeps the two flags and adds one at the end, which makes three; a
	// normal restart removes them all and keeps the rest in order.
	const RestartCase cases[] = {
		{true, {"vuk64", "--safe-mode", "--scene", "A", "--safe-mode", "--safe-mode"}},
		{false, {"vuk64", "--scene", "A"}},
	};
	for (const RestartCase &c : cases) {
		// Each case needs a fresh fixture. The framework has already called SetUp, so taking down
		// comes first, and its own TearDown then matches the last SetUp.
		TearDown();
		SetUp();
		startupOptions.restartRequested = !c.safe;
		startupOptions.restartSafeRequested = c.safe;
		EXPECT_EQ(Run({"vuk64", "--safe-mode", "--scene", "A", "--safe-mode"}), 0);
		EXPECT_EQ(restartArguments, c.expected);
	}
}

TEST_F(RunProgram, WithoutRestartTheArgumentsStayEmpty)
{
	EXPECT_EQ(Run({"vuk64"}), 0);
	EXPECT_TRUE(restartArguments.empty());
	// With nothing but the program's name there is no line about arguments.
	EXPECT_EQ(LogText().find("Command Line Arguments"), std::string::npos);
	EXPECT_FALSE(currentLogFile.empty());
	EXPECT_TRUE(fs::exists(studio_config / "logs" / currentLogFile));
}

TEST_F(RunProgram, AnUncleanPreviousRunAsksForSafeModeAndACleanCloseLeavesNoSentinel)
{
	// A file left in this folder is the sign that an earlier run did not close properly.
	WriteFile(studio_config / ".sentinel/run_previous", "");
	EXPECT_EQ(Run({"vuk64"}), 0);
	const std::string text = LogText();
	EXPECT_NE(text.find("Crash or unclean shutdown detected"), std::string::npos) << text;
	EXPECT_NE(text.find("[Safe Mode] Normal launch selected, loading third-party plugins is enabled"),
		  std::string::npos);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "VUK did not shut down properly");
	EXPECT_EQ(dialogs->boxes[0].checkBoxText, "") << "no report is offered without a log service";
	EXPECT_FALSE(startupOptions.safeMode);
	// Both the old sentinel and the one of this run must be gone.
	EXPECT_TRUE(fs::is_empty(studio_config / ".sentinel"));
}

// Ctrl+C or SIGTERM while a question before the main window is up ends the run there.
TEST_F(RunProgram, ASigtermWhileAStartQuestionIsUpEndsTheRunBeforeTheStart)
{
	WriteFile(studio_config / ".sentinel/run_previous", "");
	// Runs while the box is up. The signal takes effect through the event loop, so events are
	// processed until the app has noted its end, and only then does the box return.
	dialogs->whileBoxShows = [](const RecordedBox &) {
		kill(getpid(), SIGTERM);
		EXPECT_TRUE(vuk_test::wait_until([]() {
			QCoreApplication::processEvents();
			return App()->EndedBeforeStart();
		}));
	};
	EXPECT_EQ(Run({"vuk64"}), 0);
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title, "VUK did not shut down properly");
	// The run ended before any module was loaded, so here the watcher stops through done.
	EXPECT_EQ(LogText().find("Loaded Modules"), std::string::npos);
	EXPECT_TRUE(fs::is_empty(studio_config / ".sentinel"));
}

TEST_F(RunProgram, AMultiInstanceRunKeepsNoSentinel)
{
	WriteFile(studio_config / ".sentinel/run_previous", "");
	startupOptions.multiInstance = true;
	EXPECT_EQ(Run({"vuk64", "--multi"}), 0);
	const std::string text = LogText();
	EXPECT_EQ(text.find("Crash or unclean shutdown detected"), std::string::npos);
	EXPECT_TRUE(dialogs->boxes.empty());
	// Such a run leaves the file alone, since it may belong to another instance.
	EXPECT_TRUE(fs::exists(studio_config / ".sentinel/run_previous"));
}
