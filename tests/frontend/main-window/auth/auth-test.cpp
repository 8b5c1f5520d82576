// The authorisation registry's matching by service name, and loading and saving the profile's
// current authorisation in "Auth"/"Type" with the account's data kept readable by its owner only.
#include "main-window/auth/auth.hpp"
#include "main-window/auth/oauth.hpp"

#include "../main-window-fixture.hpp"
#include "support/frontend/app-test-access.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// An account of the tests: its data is one "Account"/"Name" value of the profile.
class TestAccount : public OAuthStreamKey {
      public:
	// The flag fixes the answer of RestoreAccount, which lets a test choose whether Auth::Load
	// succeeds in restoring the account.
	TestAccount(const AuthTypeInfo &info, bool restorable) : OAuthStreamKey(info), restorable(restorable) {}

	// Nothing is written for the account itself; the counters only show how often Auth called in.
	void StoreAccount() override { stores++; }
	bool RestoreAccount() override { return restorable; }
	void BuildAccountUI() override { builds++; }

	bool restorable;
	int stores = 0;
	int builds = 0;
};

// Both type lists are static and outlive a test, so they are emptied before and after each one. A
// registration left behind could match the service names of the next test.
class AccountRegistry : public MainWindowMadeTest {
      protected:
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		Auth::registeredTypes.clear();
		OAuth::loginTypes.clear();
		// A fatal failure inside a helper only ends the helper; the wrapper makes it end SetUp as
		// well.
		ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
		// Auth::Load and Auth::Save take no window, so the app has to know the one whose profile
		// and account the tests inspect.
		VUKAppTestAccess::SetMainWindow(*app, window.get());
	}
	void TearDown() override
	{
		// Detached before the base teardown, so that the app no longer points to the window while
		// that runs.
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		Auth::registeredTypes.clear();
		OAuth::loginTypes.clear();
		MainWindowMadeTest::TearDown();
	}
	// Adds a type whose factory makes a TestAccount. The lambda copies info and restorable because
	// it runs later, from Auth::Load, when these parameters are gone.
	void Register(const std::string &service, int kind, bool external, bool broadcastFlow, bool restorable = true)
	{
		const AuthTypeInfo info{service, kind, external, broadcastFlow};
		Auth::RegisterAuth(info,
				   [info, restorable] { return std::make_shared<TestAccount>(info, restorable); });
	}
	// The profile's file on disk, used to tell what was saved from what is only in memory.
	fs::path ProfileFile() const { return studio_config / "basic/profiles/Test/basic.ini"; }
};

} // namespace

TEST_F(AccountRegistry, AServiceNameMatchesTheFirstTypeItContainsCaseSensitively)
{
	EXPECT_EQ(Auth::AuthType("Anything"), authKindNone) << "nothing registered";
	EXPECT_FALSE(Auth::External("Anything"));

	// The order of registration decides. Local occurs in every name that contains Local Live, so
	// the second type is never reached, and External answers false for Local Live although that
	// type was registered as external.
	Register("Local", authKindOAuthStreamKey, false, false);
	Register("Local Live", authKindOAuthLinkedAccount, true, false);
	Register("Remote", authKindOAuthLinkedAccount, true, false);
	struct Case {
		std::string service;
		int kind;
		bool external;
	};
	const Case cases[] = {
		{"Local", authKindOAuthStreamKey, false},
		{"Local Live", authKindOAuthStreamKey, false}, // the first registered type wins
		{"Local (Backup)", authKindOAuthStreamKey, false},
		{"local", authKindNone, false},
		{"Remote Studio", authKindOAuthLinkedAccount, true},
		{"", authKindNone, false},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Auth::AuthType(c.service), c.kind) << c.service;
		EXPECT_EQ(Auth::External(c.service), c.external) << c.service;
	}

	Register("", authKindOAuthLinkedAccount, false, false);
	EXPECT_EQ(Auth::AuthType("Unlisted"), authKindOAuthLinkedAccount) << "an empty name occurs in every name";
}

TEST_F(AccountRegistry, WithoutATypeLoadReportsNoBroadcastFlowAndSaveRemovesAStoredType)
{
	// Created before Load, which sends the signal during the call.
	QSignalSpy flow(window.get(), &VUKBasic::BroadcastFlowEnabled);
	config_set_string(window->Config(), "Auth", "Type", "Gone Service");
	Auth::Load();
	EXPECT_EQ(window->auth, nullptr);
	ASSERT_EQ(flow.size(), 1);
	EXPECT_FALSE(flow[0][0].toBool());

	// With no account in the window, saving drops the stored type from both the file and the
	// config in memory.
	Auth::Save();
	EXPECT_EQ(ReadFile(ProfileFile()).find("Type=Gone Service"), std::string::npos);
	EXPECT_FALSE(config_has_user_value(window->Config(), "Auth", "Type"));

	// Nothing to remove: nothing is written.
	fs::remove(ProfileFile());
	// The file was deleted just before, so even a write of unchanged content would show by
	// bringing it back.
	Auth::Save();
	EXPECT_FALSE(fs::exists(ProfileFile()));
}

TEST_F(AccountRegistry, LoadRestoresTheStoredTypeAndSaveWritesItOwnerOnly)
{
	Register("Local", authKindOAuthStreamKey, false, true);
	QSignalSpy flow(window.get(), &VUKBasic::BroadcastFlowEnabled);
	config_set_string(window->Config(), "Auth", "Type", "Local");
	Auth::Load();
	// The window holds the account through a base type; the cast also proves that the registered
	// factory made it.
	auto *account = dynamic_cast<TestAccount *>(window->auth.get());
	ASSERT_NE(account, nullptr);
	EXPECT_EQ(account->builds, 1);
	ASSERT_EQ(flow.size(), 1);
	EXPECT_TRUE(flow[0][0].toBool());

	// Widened on purpose to 0644: without this, a file that was already narrow would pass the
	// check below even if Save changed nothing.
	fs::permissions(ProfileFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
					       fs::perms::others_read);
	Auth::Save();
	EXPECT_EQ(account->stores, 1);
	EXPECT_NE(ReadFile(ProfileFile()).find("[Auth]\nType=Local\n"), std::string::npos) << ReadFile(ProfileFile());
	// The mask keeps the nine read, write and execute bits and leaves out special bits such as
	// set-group-id.
	EXPECT_EQ(fs::status(ProfileFile()).permissions() & fs::perms::all,
		  fs::perms::owner_read | fs::perms::owner_write);
	// Later saves of the profile keep it narrowed.
	config_save_safe(window->Config(), "tmp", nullptr);
	EXPECT_EQ(fs::status(ProfileFile()).permissions() & fs::perms::all,
		  fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AccountRegistry, AnAccountThatCannotBeRestoredStaysWithoutInterfaceOrSignal)
{
	// The last argument makes RestoreAccount return false.
	Register("Local", authKindOAuthStreamKey, false, true, false);
	QSignalSpy flow(window.get(), &VUKBasic::BroadcastFlowEnabled);
	config_set_string(window->Config(), "Auth", "Type", "Local");
	Auth::Load();
	auto *account = dynamic_cast<TestAccount *>(window->auth.get());
	// The account object stays in the window even though restoring failed; only the interface and
	// the signal are left out.
	ASSERT_NE(account, nullptr);
	EXPECT_EQ(account->builds, 0);
	EXPECT_EQ(flow.size(), 0);
}

TEST_F(AccountRegistry, ResetServiceLoginCleansUpEveryMatchingLoginInOrder)
{
	// The cleanup lambdas hold a reference to this vector, so they may run only within this test
	// body. TearDown clears the list without calling them.
	std::vector<std::string> cleaned;
	for (const char *service : {"Local", "Remote", "Local Live"})
		OAuth::loginTypes.push_back({service, [](QWidget *, const std::string &) { return nullptr; },
					     [&cleaned, service] { cleaned.push_back(service); }});
	// Unlike AuthType, this does not stop at the first match: Local and Local Live both occur in
	// the name, and Remote does not.
	OAuth::ResetServiceLogin("Local Live");
	EXPECT_EQ(cleaned, (std::vector<std::string>{"Local", "Local Live"}));
}

TEST(OAuthLoginPage, OnlyHttpsOrLoopbackPagesAreOpened)
{
	// Plain http passes only for the numeric loopback addresses, IPv4 or IPv6. The name localhost
	// is refused because it is not an address.
	const std::pair<const char *, bool> cases[] = {
		{"https://login.example.com/authorize?x=1", true},
		{"http://127.0.0.1:5000/login", true},
		{"http://[::1]:5000/login", true},
		{"http://login.example.com/authorize", false},
		{"http://localhost/login", false},
		{"file:///etc/passwd", false},
		{"javascript:alert(1)", false},
		{"", false},
	};
	for (const auto &[url, allowed] : cases)
		EXPECT_EQ(OAuth::LoginPageAllowed(url), allowed) << url;
}

TEST_F(AccountRegistry, AStreamStopReportsWhetherTheAccountUsesTheBroadcastFlow)
{
	Register("Flow", authKindOAuthLinkedAccount, false, true);
	Register("Plain", authKindOAuthStreamKey, false, false);
	struct StopCase {
		const char *type; // null: no account
		bool broadcastFlow;
	};
	const StopCase cases[] = {{"Flow", true}, {"Plain", false}, {nullptr, false}};
	for (const StopCase &c : cases) {
		// An empty type stands for no account, because nothing registered here has an empty name.
		config_set_string(window->Config(), "Auth", "Type", c.type ? c.type : "");
		Auth::Load();
		// Created after Load, which sends the same signal itself; an earlier spy would count two
		// instead of one.
		QSignalSpy flow(window.get(), &VUKBasic::BroadcastFlowEnabled);
		// The stop handler is called directly, so no output has to run.
		window->StreamingStop(VUK_OUTPUT_SUCCESS, "");
		ASSERT_EQ(flow.size(), 1) << (c.type ? c.type : "none");
		EXPECT_EQ(flow[0][0].toBool(), c.broadcastFlow) << (c.type ? c.type : "none");
	}
}
