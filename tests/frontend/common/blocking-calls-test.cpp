// The blocking calls: the UI thread's events run during the wait, the count follows nesting, and
// the box shown with the switch on has no buttons and closes by itself.
#include "common/blocking-calls.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/modal-answer.hpp"
#include "support/wait-until.hpp"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>

namespace {

class BlockingCalls : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
	}
	void TearDown() override
	{
		SetSafeBlockMessageBox(false);
		FrontendTest::TearDown();
	}
};

} // namespace

TEST_F(BlockingCalls, TheEventLoopRunsWhileTheWorkerWaitsForIt)
{
	// The worker finishes only after a timer of the UI thread has fired.
	std::promise<void> timerFired;
	std::future<void> fired = timerFired.get_future();
	QTimer::singleShot(0, [&] { timerFired.set_value(); });
	bool workerSawTimer = false;
	ExecuteFuncSafeBlock(
		[&] { workerSawTimer = fired.wait_for(vuk_test::wait_deadline) == std::future_status::ready; });
	EXPECT_TRUE(workerSawTimer);
	EXPECT_EQ(blockingLoopDepth.load(), 0);
}

TEST_F(BlockingCalls, TheCountRisesWithNestedCallsAndFallsBackToZero)
{
	std::vector<int> depths;
	std::promise<void> innerDone;
	std::future<void> done = innerDone.get_future();
	// Started from the outer call's event loop, while its worker waits for the inner call.
	QTimer::singleShot(0, [&] {
		depths.push_back(blockingLoopDepth.load());
		int innerDepth = -1;
		ExecuteFuncSafeBlock([&] { innerDepth = blockingLoopDepth.load(); });
		depths.push_back(innerDepth);
		depths.push_back(blockingLoopDepth.load());
		innerDone.set_value();
	});
	ExecuteFuncSafeBlock([&] { done.wait(); });
	EXPECT_EQ(depths, (std::vector<int>{1, 2, 1}));
	EXPECT_EQ(blockingLoopDepth.load(), 0);
}

TEST_F(BlockingCalls, AnEmptyFunctionReturnsAtOnce)
{
	ExecuteFuncSafeBlock({});
	SetSafeBlockMessageBox(true);
	ExecuteFuncSafeBlockMsgBox({}, "Title", "Text");
	EXPECT_EQ(blockingLoopDepth.load(), 0);
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(BlockingCalls, WithTheSwitchOnABoxWithoutButtonsWaitsAndClosesItself)
{
	SetSafeBlockMessageBox(true);
	std::promise<void> release;
	std::future<void> released = release.get_future();
	QString title;
	int buttons = -1;
	bool closeHint = true;
	int depth = -1;
	bool stillShown = false;
	AnswerNextModal([&](QWidget *modal) {
		title = modal->windowTitle();
		buttons = int(modal->findChildren<QAbstractButton *>().size());
		closeHint = modal->windowFlags().testFlag(Qt::WindowCloseButtonHint);
		depth = blockingLoopDepth.load();
		// Neither Escape nor a close request ends the wait early.
		QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
		QApplication::sendEvent(modal, &escape);
		modal->close();
		stillShown = modal->isVisible();
		release.set_value();
	});
	ExecuteFuncSafeBlockMsgBox([&] { released.wait(); }, "Saving", "Please wait");
	EXPECT_EQ(title, "Saving");
	EXPECT_EQ(buttons, 0);
	EXPECT_FALSE(closeHint);
	EXPECT_EQ(depth, 1);
	EXPECT_TRUE(stillShown);
	EXPECT_EQ(blockingLoopDepth.load(), 0);
	EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(BlockingCalls, WithTheSwitchOffNoBoxIsShown)
{
	SetSafeBlockMessageBox(true);
	SetSafeBlockMessageBox(false);
	std::promise<QWidget *> looked;
	std::future<QWidget *> modal = looked.get_future();
	QTimer::singleShot(0, [&] { looked.set_value(QApplication::activeModalWidget()); });
	ExecuteFuncSafeBlockMsgBox([&] { modal.wait(); }, "Title", "Text");
	EXPECT_EQ(modal.get(), nullptr);
}
