// The no-sources question before an output starts.
#include "dialogs/ui-validation.hpp"
#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks when starting an output without a video source brings up a question, and that the answer
// decides the result. Each test has a started core and a shown window. The scripted dialogs hand
// out queued answers and record the boxes shown, so a test can check both the returned value and
// whether anything was asked.
class UIValidationTest : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		core.emplace();
		window.emplace();
		window->show();
	}
	void TearDown() override
	{
		// Reverse of SetUp: the widget goes while the core is still up, and both go before the
		// base class tears down.
		window.reset();
		core.reset();
		FrontendTest::TearDown();
	}

	std::optional<CoreSources> core;
	std::optional<QWidget> window;
};

} // namespace

TEST_F(UIValidationTest, WithoutVideoSourcesAVisibleWindowAsksAndFollowsTheAnswer)
{
	// An audio source alone does not prevent the question, which looks for video sources.
	core->AddAudio("Mic");
	dialogs->answers = {QMessageBox::No, QMessageBox::Yes};
	EXPECT_FALSE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	ASSERT_EQ(dialogs->boxes.size(), 2u);
	const RecordedBox &box = dialogs->boxes[0];
	EXPECT_EQ(box.icon, QMessageBox::Question);
	EXPECT_EQ(box.title, "No Sources");
	EXPECT_TRUE(box.text.startsWith("It looks like"));
	EXPECT_TRUE(box.text.contains("\n\nYou can add sources"));
	EXPECT_EQ(box.buttons, (std::vector<std::pair<QMessageBox::StandardButton, QString>>{{QMessageBox::Yes, "Yes"},
											     {QMessageBox::No, "No"}}));
	EXPECT_EQ(box.roles, (std::vector{QMessageBox::YesRole, QMessageBox::NoRole}));
}

TEST_F(UIValidationTest, AsksOnlyWhenNoVideoSourceAndTheWindowIsVisible)
{
	// Without a window, or with a hidden one, the result is true and no box appears, although no
	// source exists.
	EXPECT_TRUE(UIValidation::ConfirmNoSources(nullptr));
	window->hide();
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(dialogs->boxes.empty());

	window->show();
	core->AddVideo("Camera");
	EXPECT_TRUE(UIValidation::ConfirmNoSources(&*window));
	EXPECT_TRUE(dialogs->boxes.empty());
}
