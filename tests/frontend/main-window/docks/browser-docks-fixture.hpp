// Browser dock tests: a main window whose browser panel library is the tests' fake one.
#pragma once

#include "../main-window-fixture.hpp"
#include "support/frontend/app-test-access.hpp"
#include "support/frontend/fake-browser-panel.hpp"

// Gives each test a made window with a test profile and points browserPanel at the fixture's own
// fake, from which the docks get their pages. TearDown drops the docks and the cookie store before
// it resets that pointer, because both came from the fake.
class BrowserDocksTest : public MainWindowMadeTest {
      protected:
	void SetUp() override
	{
		MainWindowMadeTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(GiveTestProfile(*window));
		VUKAppTestAccess::SetMainWindow(*app, window.get());
		browserPanel = &panel;
	}
	void TearDown() override
	{
		window->browserDockUrls.clear();
		window->browserDockTitles.clear();
		window->browserDocks.clear();
		DestroyPanelCookieStore();
		browserPanel = nullptr;
		VUKAppTestAccess::SetMainWindow(*app, nullptr);
		MainWindowMadeTest::TearDown();
	}
	std::string SavedDocks()
	{
		const char *text = config_get_string(app->GetUserConfig(), "BasicWindow", "ExtraBrowserDocks");
		return text ? text : "";
	}

	FakeBrowserPanel panel;
};
