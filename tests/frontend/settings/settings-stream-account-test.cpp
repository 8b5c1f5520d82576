// The Stream page's account path with an account type of the tests: the login page for a service
// that has one, Connect Account through the loopback redirect, the hand-over on save and the
// disconnect.
#include "settings-fixture.hpp"

#include "common/browser-panel.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/fake-browser-panel.hpp"
#include "support/frontend/scripted-dialog-provider.hpp"
#include "support/frontend/service-catalogue.hpp"
#include "support/frontend/test-account-type.hpp"

#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Adds a login to the Stream page tests: a fake browser panel and a registered account type are in
// place before a test opens the dialog, and a YouTube service is already loaded in the window.
class StreamAccount : public SettingsTest {
      protected:
	void SetUp() override
	{
		// The base set-up has to come first, since the lines below use the app, the window and the
		// profile folder.
		SettingsTest::SetUp();
		ResetServiceCatalogue();
		RegisterCatalogueServiceTypes();
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		// The shared pointer now refers to a member of this fixture, so TearDown must clear it
		// before the member is destroyed.
		browserPanel = &panel;
		accounts.Register("YouTube");
		WriteFile(studio_config / "basic/profiles/Test/service.json",
			  R"({"type":"rtmp_common","settings":{"service":"YouTube","server":"rtmp://a.test/live"}})");
		// InitService takes the service from the file written just above, so the order of the two
		// steps matters.
		ASSERT_TRUE(window->InitService());
	}
	// Undoes the global registrations while the window and the members still exist, and leaves the
	// base class's own clean-up to the end.
	void TearDown() override
	{
		TestAccountType::Unregister();
		browserPanel = nullptr;
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		SettingsTest::TearDown();
	}

	FakeBrowserPanel panel;
	TestAccountType accounts;
};

} // namespace

TEST_F(StreamAccount, ConnectAccountLogsInThroughTheRedirectAndSavingHandsTheAccountOver)
{
	OpenDialog();
	Ui::VUKBasicSettingsStream &s = StreamUi();
	EXPECT_EQ(s.streamStackWidget->currentWidget(), s.loginPage) << "a service with a login and no key";
	EXPECT_FALSE(s.connectAccount2->isHidden());

	// The slot is called by name. invokeMethod returns false when no such slot exists, so the
	// assertion also catches a renamed one.
	ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "on_connectAccount_clicked"));
	EXPECT_EQ(accounts.cleanups, 1) << "the service's logins are cleaned up first";
	EXPECT_EQ(accounts.logins, 1);
	EXPECT_EQ(s.key->text(), "key-from-c0de");
	// With an account connected the stack moves on from the login page, but the key field stays
	// hidden because the login supplied the key.
	EXPECT_EQ(s.streamStackWidget->currentIndex(), 1);
	EXPECT_FALSE(s.disconnectAccount->isHidden());
	EXPECT_TRUE(s.streamKeyWidget->isHidden());
	EXPECT_TRUE(VUKBasicSettingsTestAccess::Stream1Changed(*dialog));

	// The Stream page's part of the save; the rest of Apply resets the video, which is not looked at here.
	QSignalSpy flow(window.get(), &VUKBasic::BroadcastFlowEnabled);
	// Runs after the spy is attached, because a spy records only what is emitted during its
	// lifetime.
	VUKBasicSettingsTestAccess::SaveStream1(*dialog);
	// The cast gives null both when there is no account and when the window holds one of another
	// type; the assertion covers both.
	auto *account = dynamic_cast<TestStreamKeyAccount *>(window->auth.get());
	ASSERT_NE(account, nullptr);
	EXPECT_EQ(account->servicesSaved, 1);
	ASSERT_GE(flow.size(), 1);
	// Takes the first argument of the latest emission, so earlier ones do not affect the result.
	EXPECT_FALSE(flow.back()[0].toBool());
	VUKDataAutoRelease settings = vuk_service_get_settings(window->GetService());
	EXPECT_STREQ(vuk_data_get_string(settings, "key"), "key-from-c0de");

	// Disconnecting asks for confirmation, and the scripted answer has to be ready before the slot
	// runs.
	dialogs->answers = {QMessageBox::Yes};
	ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "on_disconnectAccount_clicked"));
	EXPECT_EQ(window->auth, nullptr);
	EXPECT_TRUE(s.key->text().isEmpty());
	EXPECT_EQ(accounts.cleanups, 2);
}

TEST_F(StreamAccount, ALoginWithTheWrongStateConnectsNothing)
{
	// Set before connecting, so the redirect comes back with a state other than the one the login
	// expects.
	accounts.redirectState = "forged";
	OpenDialog();
	Ui::VUKBasicSettingsStream &s = StreamUi();
	ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "on_connectAccount_clicked"));
	// The login was attempted and counted, which shows that the state made it fail and not a login
	// that never started.
	EXPECT_EQ(accounts.logins, 1);
	EXPECT_TRUE(s.key->text().isEmpty());
	EXPECT_EQ(s.streamStackWidget->currentWidget(), s.loginPage);
	EXPECT_TRUE(s.disconnectAccount->isHidden());
}

TEST_F(StreamAccount, WithoutTheBrowserPanelLibraryTheKeyPageShows)
{
	// Takes back what SetUp provided. It has to happen before OpenDialog, which chooses the page
	// while loading.
	browserPanel = nullptr;
	OpenDialog();
	Ui::VUKBasicSettingsStream &s = StreamUi();
	EXPECT_EQ(s.streamStackWidget->currentIndex(), 1);
	EXPECT_TRUE(s.connectAccount2->isHidden());
}
