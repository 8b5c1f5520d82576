// Closing the main window: postponement, refusals, the exit question and the one shutdown.
#include "app/remote-request.hpp"
#include "app/startup-options.hpp"
#include "common/blocking-calls.hpp"
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/wait-until.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// A window standing in for the remux dialog that will not close while its job runs.
class RefusingDialog : public QWidget {
      protected:
	// An ignored event makes close() return false and leaves the widget visible.
	void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

class Closing : public MainWindowTest {
      protected:
	void SetUp() override
	{
		MainWindowTest::SetUp();
		window = new VUKBasic();
		// A fatal failure in a helper function ends just that helper, so this macro is needed to
		// stop SetUp as well.
		ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
		window->show();
	}
	void TearDown() override
	{
		blockingLoopDepth = 0;
		// The QPointer is null if the window is already gone, and deleting null does nothing.
		delete window.data();
		MainWindowTest::TearDown();
	}

	// The window takes ownership of the fake. The reference is taken before the move, which
	// empties the local pointer, and stays valid while the window keeps this handler.
	FakeOutputHandler &Streaming()
	{
		auto handler = std::make_unique<FakeOutputHandler>(&*window);
		handler->streamingActive = true;
		FakeOutputHandler &fake = *handler;
		window->outputHandler = std::move(handler);
		return fake;
	}

	static size_t Count(const log_capture &log, const char *line)
	{
		const std::vector<std::string> lines = log.texts(LOG_INFO);
		return size_t(std::count(lines.begin(), lines.end(), line));
	}

	QPointer<VUKBasic> window;
};

constexpr const char *shutting_down = "==== Shutting down ==================================================";

} // namespace

TEST_F(Closing, ShutdownRunsOnceAndLeavesTheWindowSettings)
{
	log_capture log;
	// Hidden first so that no geometry is saved, while the other window settings still are.
	window->hide();
	window->Shutdown();
	window->Shutdown();
	EXPECT_EQ(Count(log, shutting_down), 1u);
	EXPECT_TRUE(window->shutdownHandled);

	const std::string user = ReadFile(studio_config / "user.ini");
	for (const char *key :
	     {"DockState=", "PreviewEnabled=", "AlwaysOnTop=", "SceneDuplicationMode=", "SwapScenesMode=",
	      "EditPropertiesMode=", "PreviewProgramMode=", "DocksLocked=", "SideDocks="})
		EXPECT_NE(user.find(key), std::string::npos) << key;
	EXPECT_EQ(user.find("geometry="), std::string::npos) << "a hidden window keeps no geometry";
	EXPECT_NE(ReadFile(studio_config / "global.ini").find("LastVersion=536936448"), std::string::npos);
}

TEST_F(Closing, CancelInTheExitQuestionKeepsOutputsAndForgetsTheRestart)
{
	Streaming();
	startupOptions.restartRequested = true;
	// The active stream is what brings up the question, and this answer is used up by it.
	dialogs->answers.push_back(QMessageBox::Cancel);
	window->close();
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].title.toStdString(), "Exit?");
	EXPECT_FALSE(window->shutdownHandled);
	EXPECT_TRUE(window->isVisible());
	EXPECT_TRUE(window->outputHandler->StreamingActive());
	// Were the flag kept, a later ordinary exit would turn into a restart.
	EXPECT_FALSE(startupOptions.restartRequested);

	// The fake stream still runs, so an answer is supplied for the second close too.
	dialogs->answers.push_back(QMessageBox::Ok);
	window->close();
	EXPECT_TRUE(window->shutdownHandled);
}

TEST_F(Closing, WithoutConfirmOnExitRunningOutputsCloseWithoutAQuestion)
{
	Streaming();
	config_set_bool(app->GetUserConfig(), "General", "ConfirmOnExit", false);
	window->close();
	EXPECT_TRUE(dialogs->boxes.empty());
	EXPECT_TRUE(window->shutdownHandled);
}

TEST_F(Closing, ACloseDuringABlockingWaitHappensAfterIt)
{
	// The close is refused for now and remembered. Once the depth is 0, pumping events must finish
	// it without another close() call.
	blockingLoopDepth = 1;
	window->close();
	EXPECT_FALSE(window->shutdownHandled);
	EXPECT_TRUE(window->isVisible());
	blockingLoopDepth = 0;
	EXPECT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		// The window is tested first because the QPointer would be null if the close had deleted
		// it.
		return window && window->shutdownHandled;
	}));
}

TEST_F(Closing, ARemuxDialogThatRefusesCancelsTheClose)
{
	RefusingDialog remux;
	remux.show();
	window->remux = &remux;
	startupOptions.restartRequested = true;
	window->close();
	EXPECT_FALSE(window->shutdownHandled);
	// A refusal by the remux dialog drops the restart request just as Cancel does.
	EXPECT_FALSE(startupOptions.restartRequested);
}

TEST_F(Closing, AWindowMadeAfterAShutdownMayMakeRemoteRequests)
{
	window->hide();
	window->Shutdown();
	EXPECT_TRUE(RemoteRequestsAborted()) << "the shutdown ends the transfers it waits for";
	delete window.data();

	// The abort state outlives the deleted window, so making a new one has to clear it. TearDown
	// deletes this second window through the same pointer.
	window = new VUKBasic();
	EXPECT_FALSE(RemoteRequestsAborted());
}
