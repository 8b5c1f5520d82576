// Mixer tests: a started core with an audio source type of the tests' own, a main window with a
// profile, and the sources each test makes, released after it.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"

#include <memory>
#include <vector>

class MixerTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// A new audio source of the tests' type; the fixture releases it.
	vuk_source *AddSource(const char *name);
	// Delivers queued slot calls, then the deletions they asked for.
	static void Deliver();

	std::unique_ptr<VUKBasic> window;
	std::vector<vuk_source *> sources;
};
