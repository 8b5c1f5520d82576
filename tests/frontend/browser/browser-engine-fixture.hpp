// Tests over the real "vuk-browser" module: a core that loaded it from the build's plug-in folder,
// the bound browser panel library, a main window, and a loopback server for the pages. The engine
// can start once per process, so each test file holds one test.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "common/browser-panel.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/core-with-modules.hpp"
#include "support/frontend/loopback-http-server.hpp"
#include "support/wait-until.hpp"
#include "support/test-paths.hpp"

#include <QCoreApplication>
#include <QSignalSpy>

#include <filesystem>

class BrowserEngineTest : public MainWindowMadeTest {
      protected:
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
		const std::filesystem::path modules = root / "modules";
		std::filesystem::create_directories(modules);
		std::filesystem::create_symlink(std::filesystem::path(test_paths::run_dir) /
							"vuk-plugins/64bit/vuk-browser.so",
						modules / "vuk-browser.so");
		StartCoreWithModules(*app, modules, root / "module-config");
		BindBrowserPanel();
		ASSERT_NE(browserPanel, nullptr);
		ASSERT_EQ(BrowserPanelVersion(), 2);
		VUKAppTestAccess::SetMainWindow(*app, window.get());
	}
	void TearDown() override
	{
		if (window) {
			window->browserDockUrls.clear();
			window->browserDockTitles.clear();
			window->browserDocks.clear();
		}
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		MainWindowMadeTest::TearDown();
		ReleaseBrowserPanel();
		vuk_shutdown();
	}
	// Serves the page with this title for the next requests, the browser's own ones among them.
	std::string ServePage(const std::string &title, int times = 8)
	{
		for (int i = 0; i < times; i++)
			server.Respond({200,
					{"Content-Type: text/html; charset=utf-8"},
					"<html><head><title>" + title + "</title></head><body>page</body></html>",
					false});
		return server.Url("/page");
	}
	// Runs the event loop until the spy has seen the title.
	static bool WaitForTitle(QSignalSpy &titles, const QString &title)
	{
		return vuk_test::wait_until(
			[&] {
				QCoreApplication::processEvents();
				for (const QList<QVariant> &arguments : titles)
					if (arguments[0].toString() == title)
						return true;
				return false;
			},
			std::chrono::seconds(120));
	}

	LoopbackHttpServer server;
};
