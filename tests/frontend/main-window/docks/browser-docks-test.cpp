// The custom browser docks of the main window: the saved list's exact form, loading it back with
// identities repaired, the Docks-menu entry, and the referrer script of a popout dashboard.
#include "browser-docks-fixture.hpp"

#include "main-window/docks/browser-dock.hpp"
#include "main-window/docks/popout-referrer.hpp"

#include "ui_VUKBasic.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Adds docks, saves them to the ExtraBrowserDocks setting and loads them back, comparing the saved
// text character by character. The window keeps a dock's widget, address and title in three lists
// that share one index, so they have to be cleared together. This helper fetches a dock by that
// index and casts it unchecked, so the index must be in range. The referrer script at the end is a
// plain function and is tested without a window.
BrowserDock *dock_at(VUKBasic &window, size_t index)
{
	return static_cast<BrowserDock *>(window.browserDocks[index].get());
}

} // namespace

TEST_F(BrowserDocksTest, TheListIsSavedInItsCompactFormAndLoadedBack)
{
	// The identity loses its braces and hyphens, so "{0123-abcd}" is saved as "0123abcd". The next
	// dock comes with none and gets a generated one of 32 lower-case hex digits.
	window->AddExtraBrowserDock("Chat", "http://127.0.0.1:8080/chat", "{0123-abcd}", false);
	window->AddExtraBrowserDock("Quote \"1\"", "https://example.com/a?b=1&c=2", "", false);
	window->SaveExtraBrowserDocks();
	const std::string generated = dock_at(*window, 1)->property("uuid").toString().toStdString();
	EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(generated)).hasMatch())
		<< generated;
	// The spaces after colons and commas are part of the format and are compared as well.
	EXPECT_EQ(SavedDocks(),
		  "[{\"title\": \"Chat\", \"url\": \"http://127.0.0.1:8080/chat\", \"uuid\": \"0123abcd\"}, "
		  "{\"title\": \"Quote \\\"1\\\"\", \"url\": \"https://example.com/a?b=1&c=2\", \"uuid\": \"" +
			  generated + "\"}]");

	BrowserDock *chat = dock_at(*window, 0);
	EXPECT_EQ(chat->objectName(), "Chat_extraBrowser");
	EXPECT_EQ(chat->windowTitle(), "Chat");
	EXPECT_TRUE(chat->testAttribute(Qt::WA_NativeWindow));
	EXPECT_EQ(chat->minimumSize(), QSize(80, 80));
	EXPECT_FALSE(chat->isVisible()) << "a loaded dock waits for the saved state";
	auto *browser = static_cast<FakeBrowserWidget *>(chat->Browser());
	ASSERT_NE(browser, nullptr);
	EXPECT_EQ(browser->url, "http://127.0.0.1:8080/chat");
	// Without the module's version export the interface counts as version 0.
	EXPECT_FALSE(browser->popupsAllowed);

	// Loading what was saved gives the same docks under the same identities.
	const std::string saved = SavedDocks();
	window->browserDockUrls.clear();
	window->browserDockTitles.clear();
	window->browserDocks.clear();
	window->LoadExtraBrowserDocks();
	ASSERT_EQ(window->browserDocks.size(), 2u);
	EXPECT_EQ(window->browserDockTitles, QStringList({"Chat", "Quote \"1\""}));
	window->SaveExtraBrowserDocks();
	// The same text again, generated identity included, shows that loading keeps an identity and
	// does not make a new one.
	EXPECT_EQ(SavedDocks(), saved);
}

TEST_F(BrowserDocksTest, UnreadableOrEmptyListsLoadNothing)
{
	// Text that does not parse, an object where an array belongs, and an array with nothing in it.
	for (const char *text : {"not json", "{\"title\": \"x\"}", "[]"}) {
		config_set_string(app->GetUserConfig(), "BasicWindow", "ExtraBrowserDocks", text);
		window->LoadExtraBrowserDocks();
		EXPECT_TRUE(window->browserDocks.empty()) << text;
	}
	window->SaveExtraBrowserDocks();
	// Having no docks is saved as an empty array, not as an empty string.
	EXPECT_EQ(SavedDocks(), "[]");

	// An entry with unusable fields still makes a dock: the number is not a string and the title
	// is absent, so both read as empty.
	config_set_string(app->GetUserConfig(), "BasicWindow", "ExtraBrowserDocks", "[{\"url\": 5}]");
	window->LoadExtraBrowserDocks();
	ASSERT_EQ(window->browserDocks.size(), 1u);
	EXPECT_EQ(window->browserDockTitles[0], "");
	EXPECT_EQ(window->browserDockUrls[0], "");
}

TEST_F(BrowserDocksTest, TheDocksMenuGetsItsEntryBeforeTheDockEntries)
{
	window->SetupBrowserDocksMenu();
	const QList<QAction *> actions = window->Form()->menuDocks->actions();
	const qsizetype scenes = actions.indexOf(window->Form()->scenesDock->toggleViewAction());
	// Stops here if the action is not in the menu, where indexOf gives -1, or if there is no room
	// for the two entries before it.
	ASSERT_GE(scenes, 2);
	EXPECT_EQ(actions[scenes - 2]->text(), "Custom Browser &Docks...");
	EXPECT_TRUE(actions[scenes - 1]->isSeparator());
}

TEST_F(BrowserDocksTest, AWidgetThatCannotBeMadeLeavesAnEmptyDockInTheList)
{
	// The fake now makes no browser widget. The dock must still take its place in the list, only
	// without a page.
	panel.makesWidgets = false;
	window->AddExtraBrowserDock("Empty", "https://example.com", "", false);
	ASSERT_EQ(window->browserDocks.size(), 1u);
	EXPECT_EQ(dock_at(*window, 0)->Browser(), nullptr);
}

TEST_F(BrowserDocksTest, EachProfileKeepsOneCookieStore)
{
	VUKBasic::InitBrowserPanelSafeBlock();
	// The second call must find the store already open and leave it alone, or the fake would
	// record a second path.
	VUKBasic::InitBrowserPanelSafeBlock();
	const char *id = config_get_string(window->Config(), "Panels", "CookieId");
	ASSERT_NE(id, nullptr);
	EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(id).hasMatch()) << id;
	ASSERT_EQ(panel.storePaths.size(), 1u) << "a second initialisation keeps the store";
	EXPECT_EQ(panel.storePaths[0], std::string("vuk_profile_cookies/") + id);
	DestroyPanelCookieStore();
	// The one store that was opened is flushed on its way out, and the pointer is cleared so that
	// nothing uses it afterwards.
	EXPECT_EQ(panel.flushedStores, panel.storePaths);
	EXPECT_EQ(panelCookieStore, nullptr);
}

TEST(PopoutReferrer, OnlyALiveDashboardPopoutWithAChannelGetsTheScript)
{
	const QString host = "stream.example";
	// The first address loses its /popout part and everything after /live, which gives the
	// referrer. The others fail on one point each: no dashboard part, an empty channel, the
	// pattern standing only in the query, and a different host.
	const std::pair<const char *, const char *> cases[] = {
		{"https://stream.example/popout/chan/dashboard/live/chat",
		 "Object.defineProperty(document, 'referrer', { get: () => "
		 "'https://stream.example/chan/dashboard/live'});"},
		{"https://stream.example/popout/chan/chat", ""},
		{"https://stream.example/popout//dashboard/live", ""},
		{"https://stream.example/dashboard/live?from=stream.example/popout/chan", ""},
		{"https://other.example/popout/chan/dashboard/live", ""},
	};
	for (const auto &[url, script] : cases)
		EXPECT_EQ(PopoutReferrerScript(url, host), script) << url;
	// An empty host gives no script, even for an address that otherwise fits.
	EXPECT_EQ(PopoutReferrerScript("https://stream.example/popout/chan/dashboard/live", ""), "");
}
