// A custom browser dock over the real engine: its page from a loopback server reports its title,
// closing the dock releases the page and showing it loads the page again, and the dock comes back
// with its identity in a new main window after the list was saved.
#include "browser-engine-fixture.hpp"

#include "main-window/docks/browser-dock.hpp"

#include <gtest/gtest.h>

class BrowserDockPage : public BrowserEngineTest {};

TEST_F(BrowserDockPage, ADockShowsItsPageAndComesBackInANewWindow)
{
	const std::string url = ServePage("Local Dock Page");
	window->AddExtraBrowserDock("Local", QString::fromStdString(url), "", true);
	ASSERT_EQ(window->browserDocks.size(), 1u);
	auto *dock = static_cast<BrowserDock *>(window->browserDocks[0].get());
	QCefWidget *browser = dock->Browser();
	ASSERT_NE(browser, nullptr);
	QSignalSpy titles(browser, SIGNAL(titleChanged(const QString &)));
	ASSERT_TRUE(titles.isValid());
	ASSERT_TRUE(WaitForTitle(titles, "Local Dock Page"));
	EXPECT_EQ(dock->windowTitle(), "Local") << "the dock keeps its own title";

	// Closing releases the page; showing the dock again loads it anew.
	const size_t requestsBefore = server.Requests().size();
	dock->close();
	titles.clear();
	dock->show();
	ASSERT_TRUE(WaitForTitle(titles, "Local Dock Page"));
	EXPECT_GT(server.Requests().size(), requestsBefore);

	// The window's shutdown saves the list and releases the library, as the program's end does;
	// the next start binds it again.
	const QString identity = dock->property("uuid").toString();
	window.reset();
	EXPECT_EQ(browserPanel, nullptr);
	BindBrowserPanel();
	ASSERT_NE(browserPanel, nullptr);

	window = std::make_unique<VUKBasic>();
	ASSERT_TRUE(window->InitBasicConfig());
	VUKAppTestAccess::SetMainWindow(*app, window.get());
	window->LoadExtraBrowserDocks();
	ASSERT_EQ(window->browserDocks.size(), 1u);
	auto *again = static_cast<BrowserDock *>(window->browserDocks[0].get());
	EXPECT_EQ(again->property("uuid").toString(), identity);
	EXPECT_EQ(window->browserDockUrls[0].toStdString(), url);
	QSignalSpy newTitles(again->Browser(), SIGNAL(titleChanged(const QString &)));
	again->show();
	ASSERT_TRUE(WaitForTitle(newTitles, "Local Dock Page"));
}
