// The front-end library's tests: a main window over the profile "Test", made by the test once its
// application (and, over MainWindowCoreTest, its core) runs, and gone before they end.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"

#include <memory>

template <typename Base> class FrontendApiTest : public Base {
      protected:
	void TearDown() override
	{
		window.reset();
		Base::TearDown();
	}

	VUKBasic &OpenWindow()
	{
		this->WriteFile(this->studio_config / "basic/profiles/Test/basic.ini", "[General]\nName=Test\n");
		config_set_string(this->app->GetUserConfig(), "Basic", "Profile", "Test");
		window = std::make_unique<VUKBasic>();
		EXPECT_TRUE(window->InitBasicConfig());
		return *window;
	}

	std::unique_ptr<VUKBasic> window;
};
