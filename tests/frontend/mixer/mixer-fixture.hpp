// Mixer tests: a started core with an audio source type of the tests' own and the sources each test
// makes, released after it; beside them a main window with a profile, or a stand-in for it where
// the widgets under test only ask the window for a few things.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"
#include "fake-mixer-host.hpp"

#include <memory>
#include <vector>

class MixerCoreTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;

	// A new audio source of the tests' type; ReleaseSources releases it.
	vuk_source *AddSource(const char *name);
	void ReleaseSources();
	// Delivers queued slot calls, then the deletions they asked for.
	static void Deliver();

	std::vector<vuk_source *> sources;
};

class MixerTest : public MixerCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	std::unique_ptr<VUKBasic> window;
};

class MixerHostTest : public MixerCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	std::unique_ptr<FakeMixerHost> window;
};
