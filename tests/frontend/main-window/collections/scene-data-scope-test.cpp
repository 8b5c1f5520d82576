// A close or shutdown that arrives while a collection loads waits until the load has returned:
// here it comes from the first run's configuration wizard, which the clear's delivery of posted
// events runs in the middle of the load.
#include "libvuk/log-capture.hpp"
#include "frontend/main-window/main-window-fixture.hpp"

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
