// The output tests' main window: started in full over the stand-in modules with a profile the test
// writes, recording into a folder of the test's own.
#pragma once

#include "frontend/main-window/main-window-fixture.hpp"

#include "libvuk/vuk.h"

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class OutputsTest : public MainWindowCoreTest {
      protected:
	void SetUp() override;
	void TearDown() override;

	// Writes the profile's basic.ini (its SimpleOutput section starts with the recording folder) and
	// starts the window; the fake stream output, when wanted, is registered before.
	VUKBasic &Open(const std::string &simpleOutput, const std::string &otherSections = "");
	// Waits with the window's queued calls running, as they do on the UI thread.
	static bool WaitFor(const std::function<bool()> &condition);
	// The one file of the recording folder, or an empty path.
	std::filesystem::path RecordedFile() const;

	std::filesystem::path recordings;
	std::unique_ptr<VUKBasic> window;
};
