// The account login dialog's redirect watcher: which addresses complete the login and what it keeps.
#include "dialogs/oauth-login.hpp"

#include "support/frontend/frontend-test.hpp"

#include <QMetaMethod>
#include <gtest/gtest.h>

namespace {

// Addresses are handed straight to the dialog's urlChanged slot, and the outcome is read from the
// dialog result and GetResult. SetUp stores the authorisation site after StartAppInit, because the
// configuration is reached through the app, and each test builds its dialogs after that.
class OAuthLoginWatcher : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		config_set_string(app->GetAppConfig(), "General", "AuthServiceURL", "https://auth.example.com");
	}
};

} // namespace

TEST_F(OAuthLoginWatcher, TakesTheTokenOrCodeOnlyFromTheAuthorisationSite)
{
	struct RedirectCase {
		bool expect_token;
		const char *url;
		bool accepted;
		const char *result;
	};
	// With expect_token false the value follows "code=", with true it follows "access_token=". It
	// runs up to the next '&', so "code=abc&state=1" gives "abc", and it stays percent-encoded, as
	// "a%20b" shows. The comparison with the site heeds case and scheme, and a longer host that
	// merely begins with the site's name is refused.
	const RedirectCase cases[] = {
		{false, "https://auth.example.com/cb?code=abc&state=1", true, "abc"},
		{true, "https://auth.example.com/cb#scope=x&access_token=abc", true, "abc"},
		{false, "https://auth.example.com/cb#scope=x&access_token=abc", false, ""},
		{true, "https://auth.example.com/cb?code=abc", false, ""},
		{false, "https://auth.example.com/cb?xcode=abc", true, "abc"},
		{false, "https://evil.example.com/cb?code=abc", false, ""},
		{false, "https://auth.example.com.evil.example/cb?code=abc", false, ""},
		{false, "https://auth.example.com", false, ""},
		{false, "http://auth.example.com/cb?code=abc", false, ""},
		{false, "HTTPS://AUTH.EXAMPLE.COM/cb?code=abc", false, ""},
		{false, "https://auth.example.com/cb?code=&state=1", true, ""},
		{true, "https://auth.example.com/cb#access_token=", true, ""},
		{false, "https://auth.example.com/cb?code=a%20b", true, "a%20b"},
		{false, "https://auth.example.com/cb?Code=abc", false, ""},
	};
	for (const RedirectCase &c : cases) {
		// A fresh dialog for each row keeps an accepted result or a kept text from reaching the
		// next address.
		OAuthLogin dialog(nullptr, c.expect_token);
		dialog.urlChanged(QString::fromUtf8(c.url));
		EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.url;
		EXPECT_EQ(dialog.GetResult(), QString::fromUtf8(c.result)) << c.url;
	}
}

TEST_F(OAuthLoginWatcher, NoAddressCompletesWithoutAConfiguredSite)
{
	config_set_string(app->GetAppConfig(), "General", "AuthServiceURL", "");
	OAuthLogin dialog(nullptr, false);
	dialog.urlChanged("https://auth.example.com/cb?code=abc");
	dialog.urlChanged("/cb?code=abc");
	EXPECT_NE(dialog.result(), QDialog::Accepted);
	EXPECT_EQ(dialog.GetResult(), "");
}

TEST_F(OAuthLoginWatcher, DeclaresOnlyTheUrlSlotOfItsOwn)
{
	const QMetaObject &meta = OAuthLogin::staticMetaObject;
	std::vector<std::string> own;
	// methodOffset skips what QDialog and its bases declare, so a further signal, slot or
	// invokable method in OAuthLogin makes this list longer and fails the test. The signature is
	// in Qt's normalised form, without const or reference marks.
	for (int i = meta.methodOffset(); i < meta.methodCount(); i++)
		own.push_back(meta.method(i).methodSignature().toStdString());
	EXPECT_EQ(own, std::vector<std::string>{"urlChanged(QString)"});
}
