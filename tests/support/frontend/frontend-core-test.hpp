// The front-end fixture with the application object made and a started core that has a video and
// an audio source type.
#pragma once

#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"

#include <optional>

class FrontendCoreTest : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartApp();
		core.emplace();
	}
	void TearDown() override
	{
		core.reset();
		FrontendTest::TearDown();
	}

	std::optional<CoreSources> core;
};
