// The stream page's account path with an account type of the tests: the login page while the key
// is empty, Connect Account through the loopback redirect, and the account the wizard hands over.
#include "wizard-fixture.hpp"

#include "common/browser-panel.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/fake-browser-panel.hpp"
#include "support/frontend/scripted-dialog-provider.hpp"
#include "support/frontend/test-account-type.hpp"
#include "wizards/auto-config-stream-page.hpp"
#include "wizards/auto-config.hpp"

#include <QSignalSpy>

#include "ui_AutoConfigStreamPage.h"

namespace {

// Opens the stream page with YouTube selected and an account type registered for it. SetUp and
// TearDown mirror each other, because the main window and the browser panel are reached through
// pointers that outlive a single test.
class StreamPageAccount : public WizardTest {
      protected:
	void SetUp() override
	{
		WizardTest::SetUp();
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		browserPanel = &panel;
		// Registered before the wizard is built and the service selected, so the page already
		// finds an account type when it reacts to the selection.
		accounts.Register("YouTube", true);
		wizard = MakeWizard();
		page = wizard->streamPage;
		form = page->Form();
		const int index = form->service->findText("YouTube", Qt::MatchExactly);
		ASSERT_NE(index, -1);
		form->service->setCurrentIndex(index);
	}
	void TearDown() override
	{
		// The wizard goes first, while the account type, panel and main window its page may use
		// are still in place. Only then are the shared pointers cleared, as the panel dies with
		// the fixture.
		wizard.reset();
		TestAccountType::Unregister();
		browserPanel = nullptr;
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		WizardTest::TearDown();
	}

	FakeBrowserPanel panel;
	TestAccountType accounts;
	std::unique_ptr<AutoConfig> wizard;
	// Page and form belong to the wizard and dangle once it is reset.
	AutoConfigStreamPage *page = nullptr;
	Ui::AutoConfigStreamPage *form = nullptr;
};

} // namespace

TEST_F(StreamPageAccount, ConnectingTheAccountFillsTheKeyAndCompletesThePage)
{
	EXPECT_EQ(form->stackedWidget->currentWidget(), form->loginPage);
	EXPECT_FALSE(page->isComplete()) << "the login page is not complete";

	// Calls the slot by its name; the result is false when no such slot exists, so a renamed slot
	// stops the test here. Page and test share a thread, so the slot has finished when the call
	// returns.
	ASSERT_TRUE(QMetaObject::invokeMethod(page, "on_connectAccount_clicked"));
	ASSERT_NE(page->auth, nullptr);
	EXPECT_EQ(accounts.cleanups, 1);
	EXPECT_EQ(form->key->text(), "key-from-c0de");
	EXPECT_EQ(form->stackedWidget->currentWidget(), form->streamkeyPage);
	EXPECT_FALSE(form->disconnectAccount->isHidden());
	EXPECT_TRUE(form->streamKeyWidget->isHidden());
	EXPECT_TRUE(page->isComplete());
}

TEST_F(StreamPageAccount, AForgedRedirectLeavesThePageWithoutAccount)
{
	// Set before the click, because the whole login runs inside the slot.
	accounts.redirectState = "forged";
	ASSERT_TRUE(QMetaObject::invokeMethod(page, "on_connectAccount_clicked"));
	EXPECT_EQ(page->auth, nullptr);
	EXPECT_EQ(form->stackedWidget->currentWidget(), form->loginPage);
	EXPECT_FALSE(page->isComplete());
}

TEST_F(StreamPageAccount, TheMainWindowsAccountForTheServiceIsTakenAndDisconnectDropsIt)
{
	// SetUp selected YouTube before the window had an account. Selecting the current entry again
	// would emit no change, so the test goes to Twitch and back to make the page look again.
	window->auth = Auth::Create("YouTube");
	ASSERT_NE(window->auth, nullptr);
	const int index = form->service->findText("Twitch", Qt::MatchExactly);
	form->service->setCurrentIndex(index);
	EXPECT_EQ(page->auth, nullptr) << "another service's page takes no account";
	form->service->setCurrentIndex(form->service->findText("YouTube", Qt::MatchExactly));
	// The page holds the very same account object as the window, not a second login.
	EXPECT_EQ(page->auth, window->auth);
	EXPECT_FALSE(form->disconnectAccount->isHidden());

	// The answer has to be scripted before the slot runs, since the slot asks its question before
	// it returns.
	dialogs->answers = {QMessageBox::Yes};
	ASSERT_TRUE(QMetaObject::invokeMethod(page, "on_disconnectAccount_clicked"));
	EXPECT_EQ(page->auth, nullptr);
	EXPECT_EQ(window->auth, nullptr) << "dropped at once";
}
