// The dock's close: the hint after the dock has closed, until its check box is ticked, never while
// the main window shuts down, and the closed-dock event for the dock's content.
#include "dialogs/vuk-dock.hpp"

#include "../main-window/main-window-fixture.hpp"
#include "support/frontend/app-test-access.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Counts the closed-dock events it receives.
class DockContent : public QWidget {
      public:
	bool event(QEvent *event) override
	{
		if (event->type() == QEvent::Type(dockClosedEventType))
			closedEvents++;
		return QWidget::event(event);
	}
	int closedEvents = 0;
};

class DockClose : public MainWindowMadeTest {
      protected:
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		VUKAppTestAccess::SetMainWindow(*app, window.get());
	}
	void TearDown() override
	{
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		MainWindowMadeTest::TearDown();
	}
	VUKDock *ShownDock(DockContent *content)
	{
		auto *dock = new VUKDock("Dock", window.get());
		dock->setWidget(content);
		dock->show();
		return dock;
	}
	bool Warned() { return config_get_bool(app->GetUserConfig(), "General", "WarnedAboutClosingDocks"); }
};

} // namespace

TEST_F(DockClose, TheHintComesAfterTheCloseUntilItsBoxIsTicked)
{
	auto *first = new DockContent;
	auto *second = new DockContent;
	VUKDock *a = ShownDock(first);
	VUKDock *b = ShownDock(second);

	// Two closes before the first hint is answered queue two hints.
	a->close();
	b->close();
	EXPECT_TRUE(dialogs->boxes.empty()) << "the dock closes first";
	EXPECT_EQ(first->closedEvents, 1);
	EXPECT_EQ(second->closedEvents, 1);
	dialogs->checkBoxAnswers = {false, false};
	QCoreApplication::processEvents();
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	EXPECT_EQ(dialogs->boxes[0].title, "Closing Dockable Window");
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Information);
	EXPECT_EQ(dialogs->boxes[0].checkBoxText, "Do not show again");
	EXPECT_FALSE(Warned());

	a->show();
	dialogs->checkBoxAnswers = {true};
	a->close();
	QCoreApplication::processEvents();
	ASSERT_EQ(dialogs->boxes.size(), 3u);
	EXPECT_TRUE(Warned());
	EXPECT_NE(ReadFile(studio_config / "user.ini").find("WarnedAboutClosingDocks=true"), std::string::npos);

	b->show();
	b->close();
	QCoreApplication::processEvents();
	EXPECT_EQ(dialogs->boxes.size(), 3u) << "no hint once ticked";
	EXPECT_EQ(second->closedEvents, 2);
}

TEST_F(DockClose, NoHintWhileTheMainWindowShutsDown)
{
	VUKDock *dock = ShownDock(new DockContent);
	window->shutdownHandled = true;
	dock->close();
	QCoreApplication::processEvents();
	EXPECT_TRUE(dialogs->boxes.empty());
	window->shutdownHandled = false;
}
