// A close or shutdown that arrives while a collection loads waits until the load has returned:
// here it comes from the first run's configuration wizard, which the clear's delivery of posted
// events runs in the middle of the load. One that arrives while a box of the start is open waits
// until the start has returned.
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/app-test-access.hpp"

#include "ui_VUKBasic.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class SceneDataScopeTest : public MainWindowCoreTest {
      protected:
	void TearDown() override
	{
		delete window.data();
		MainWindowCoreTest::TearDown();
	}

	// A full start as the program's, first run included, so the wizard is queued behind it; then
	// a second load, during which the wizard ends the window as given.
	void LoadWhileTheWindowEnds(const std::function<void(VUKBasic &)> &end)
	{
		LinkRuntimeModules();
		window = new VUKBasic();
		window->setAttribute(Qt::WA_DeleteOnClose, true);
		ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
		window->VUKInit();
		ASSERT_TRUE(window->loaded);

		bool endedInsideLoad = false;
		dialogs->whileDialogRuns = [&](QDialog &) {
			end(*window);
			endedInsideLoad = window && !window->shutdownHandled;
		};
		log_capture log;
		window->Load(window->GetCurrentSceneCollection());
		EXPECT_EQ(dialogs->dialogsRun, std::vector<QString>{"AutoConfig"});
		ASSERT_TRUE(endedInsideLoad);
		ASSERT_FALSE(window.isNull());
		EXPECT_FALSE(window->shutdownHandled);
		EXPECT_EQ(window->Form()->scenes->count(), 1) << "the load ran to its end";
		const std::vector<std::string> info = log.texts(LOG_INFO);
		EXPECT_EQ(std::count(info.begin(), info.end(), "All scene data cleared"), 1);

		QCoreApplication::sendPostedEvents();
		ASSERT_FALSE(window.isNull());
		EXPECT_TRUE(window->shutdownHandled);
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		EXPECT_TRUE(window.isNull());
	}

	QPointer<VUKBasic> window;
};

} // namespace

TEST_F(SceneDataScopeTest, AShutdownDuringALoadRunsOnceTheLoadHasReturned)
{
	LoadWhileTheWindowEnds([](VUKBasic &basic) { basic.Shutdown(); });
}

TEST_F(SceneDataScopeTest, ACloseDuringALoadRunsOnceTheLoadHasReturned)
{
	LoadWhileTheWindowEnds([](VUKBasic &basic) { basic.close(); });
}

TEST_F(SceneDataScopeTest, ASigtermWhileAStartBoxIsOpenEndsTheProgramOnceTheStartHasReturned)
{
	LinkRuntimeModules();
	window = new VUKBasic();
	window->setAttribute(Qt::WA_DeleteOnClose, true);
	ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
	config_set_bool(app->GetUserConfig(), "BasicWindow", "PreviewProgramMode", true);
	WriteFile(studio_config / "basic/profiles/Test/basic.ini",
		  std::string("[General]\nName=Test\n[Video]\nBaseCX=1280\n") + '\0' + "\n");
	// As the program's start: the application knows its window before the window starts.
	VUKAppTestAccess::SetMainWindow(*app, window.data());
	bool startRunning = false;
	dialogs->whileBoxShows = [&](const RecordedBox &box) {
		if (box.title != "Settings File Could Not Be Read Whole")
			return;
		startRunning = !window->loaded;
		app->processSigTerm();
	};
	window->VUKInit();
	dialogs->whileBoxShows = nullptr;
	ASSERT_TRUE(startRunning) << "the box was shown by the start";
	ASSERT_FALSE(window.isNull());
	EXPECT_TRUE(window->loaded) << "the start ran to its end";
	EXPECT_FALSE(window->shutdownHandled);
	EXPECT_TRUE(window->IsPreviewProgramMode()) << "no setting was written before the start read it";

	QCoreApplication::sendPostedEvents();
	ASSERT_FALSE(window.isNull());
	EXPECT_TRUE(window->shutdownHandled);
	EXPECT_TRUE(config_get_bool(app->GetUserConfig(), "BasicWindow", "PreviewProgramMode"));
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(window.isNull());
	VUKAppTestAccess::SetMainWindow(*app, nullptr);
}
