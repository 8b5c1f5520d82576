// The main window's what's-new flow end to end: the menu entry fetches the signed list from a
// loopback update server, the due page waits for the browser panel library and opens its window.
#include "app/update/build-identity.hpp"
#include "app/update/data-signature.hpp"
#include "dialogs/vuk-whats-new.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "common/browser-panel.hpp"
#include "support/frontend/fake-browser-panel.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/frontend/update-signing.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>

namespace {

// Not initialised at first ask, so the window's wait runs.
class RecordingBrowserPanel : public FakeBrowserPanel {
      public:
	RecordingBrowserPanel() { initialised = false; }
};

class MainWindowWhatsNew : public MainWindowMadeTest {
      protected:
	static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		ForgetDataSignatureKey();
		update_signing::install_public_key(run_dir / "data/vuk-studio");
		config_set_string(app->GetAppConfig(), "General", "UpdateServiceURL", server.Url("").c_str());
		browserPanel = &panel;
	}
	void TearDown() override
	{
		for (std::unique_ptr<QThread> *thread :
		     {&window->whatsNewInfoThread, &window->whatsNewBrowserInitThread})
			if (*thread)
				(*thread)->wait();
		DestroyPanelCookieStore();
		browserPanel = nullptr;
		ForgetDataSignatureKey();
		MainWindowMadeTest::TearDown();
	}
	void ServeList(int increment, const std::string &url)
	{
		const BuildVersion build = GetBuildVersion();
		const std::string list =
			"[{\"version\": \"" + std::to_string(build.major) + "." + std::to_string(build.minor) +
			"\", \"increment\": " + std::to_string(increment) + ", \"url\": \"" + url + "\"}]";
		server.Respond({200, {"X-Signature: " + update_signing::sign(list)}, list, false});
	}
	// Runs the UI thread's queue until the only what's-new window open is the one for the page.
	void WaitForPage(const QString &url)
	{
		ASSERT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
			const auto pages = window->findChildren<VUKWhatsNew *>();
			auto *browser =
				pages.size() == 1 ? static_cast<FakeBrowserWidget *>(pages[0]->Browser()) : nullptr;
			return browser && browser->url == url.toStdString() && pages[0]->isVisible();
		}));
	}

	LoopbackHttpServer server;
	RecordingBrowserPanel panel;
};

} // namespace

TEST_F(MainWindowWhatsNew, TheMenuEntryOpensTheDuePageOnceTheLibraryIsReady)
{
	ServeList(0, "https://example.com/first");
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionShowWhatsNew_triggered"));
	WaitForPage("https://example.com/first");
	// Once by the flow and once by the window, each followed by a wait.
	EXPECT_EQ(panel.initialisations, 2);
	EXPECT_EQ(panel.waits, 2);
	EXPECT_EQ(config_get_int(app->GetAppConfig(), "General", "InfoIncrement"), 0);
	EXPECT_EQ(config_get_uint(app->GetAppConfig(), "General", "InfoLastVersion"), GetBuildPackedVersion());
}

TEST_F(MainWindowWhatsNew, ANewPageReplacesTheOpenOneAndTheMenuShowsTheCurrentOneAgain)
{
	ServeList(0, "https://example.com/first");
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionShowWhatsNew_triggered"));
	WaitForPage("https://example.com/first");
	ServeList(0, "https://example.com/second");
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionShowWhatsNew_triggered"));
	WaitForPage("https://example.com/second");

	// The menu shows the current entry again, here from the kept copy the server confirms.
	window->findChild<VUKWhatsNew *>()->close();
	server.Respond({304, {}, "", false});
	ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "on_actionShowWhatsNew_triggered"));
	ASSERT_TRUE(vuk_test::wait_until([&] {
		QCoreApplication::processEvents();
		return panel.initialisations == 5;
	}));
	WaitForPage("https://example.com/second");
	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_TRUE(requests[2].HasHeader("If-None-Match"));
}
