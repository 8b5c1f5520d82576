// A plug-in module loaded by the window's start-up, linking the front-end library as plug-ins do:
// the events it records over a whole run and the profile requests it makes.
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk.h"
#include "support/test-paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RecorderModule : public MainWindowCoreTest {
      protected:
	void TearDown() override
	{
		unsetenv("VUK_PLUGINS_PATH");
		unsetenv("VUK_PLUGINS_DATA_PATH");
		unsetenv("VUK_RECORDER_LOG");
		unsetenv("VUK_RECORDER_SCRIPT");
		MainWindowCoreTest::TearDown();
	}

	// Starts the window with the recorder among its modules, running the script's commands once
	// start-up has finished, then shuts the window and the core down.
	std::vector<std::string> RunWith(const std::string &script)
	{
		LinkRuntimeModules();
		const fs::path modules = root / "recorder-modules";
		fs::create_directories(modules);
		fs::copy_file(fs::path(test_paths::modules) / "frontend-recorder.so", modules / "frontend-recorder.so");
		WriteFile(root / "recorder-script.txt", script);
		setenv("VUK_PLUGINS_PATH", modules.c_str(), 1);
		setenv("VUK_PLUGINS_DATA_PATH", (root / "recorder-data").c_str(), 1);
		setenv("VUK_RECORDER_LOG", (root / "recorder-log.txt").c_str(), 1);
		setenv("VUK_RECORDER_SCRIPT", (root / "recorder-script.txt").c_str(), 1);

		WriteFile(studio_config / "basic/profiles/Test/basic.ini", "[General]\nName=Test\n");
		config_set_string(app->GetUserConfig(), "Basic", "Profile", "Test");
		// Not a first run: no configuration wizard is queued.
		config_set_bool(app->GetUserConfig(), "General", "FirstRun", true);
		auto window = std::make_unique<VUKBasic>();
		EXPECT_TRUE(window->InitBasicConfig());
		window->VUKInit();
		window->Shutdown();
		window.reset();
		vuk_shutdown();

		std::vector<std::string> lines;
		std::ifstream log(root / "recorder-log.txt");
		for (std::string line; std::getline(log, line);)
			lines.push_back(line);
		return lines;
	}
};

} // namespace

TEST_F(RecorderModule, ARunEndsItsStartWithFinishedLoadingAndItsShutdownWithExit)
{
	const std::vector<std::string> lines = RunWith("current_profile\n");
	ASSERT_GE(lines.size(), 4u);
	EXPECT_EQ(lines.front(), "load window");
	const auto finished = std::find(lines.begin(), lines.end(), "event 26");
	ASSERT_NE(finished, lines.end());
	EXPECT_EQ(*(finished + 1), "current_profile Test");
	EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
		  (std::vector<std::string>{"event 36", "event 25", "event 17", "unload no window"}));
}

TEST_F(RecorderModule, ProfileCreationAndSwitchAnnounceThemselvesInOrder)
{
	const std::vector<std::string> lines =
		RunWith("create_profile Second\ncurrent_profile\nset_profile Test\ncurrent_profile\nprofiles\n");
	const auto finished = std::find(lines.begin(), lines.end(), "event 26");
	ASSERT_NE(finished, lines.end());
	const std::vector<std::string> expected{"event 26",
						"event 16",
						"event 15",
						"current_profile Second",
						"event 35",
						"event 15",
						"current_profile Test",
						"profiles Second,Test",
						"event 36",
						"event 25",
						"event 17",
						"unload no window"};
	EXPECT_EQ(std::vector<std::string>(finished, lines.end()), expected);
}
