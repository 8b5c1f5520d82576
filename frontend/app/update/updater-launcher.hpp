// Starting the updater program, which lies outside the program: one replaceable function, so that
// tests see what would be started without starting anything.
#pragma once

#include <functional>
#include <string>

// Returns 0 once the program started, otherwise the system's error number.
using UpdaterLauncher =
	std::function<int(const std::string &program, const std::string &parameters, const std::string &folder)>;

int LaunchUpdater(const std::string &program, const std::string &parameters, const std::string &folder);
// Null puts the real start back. Returns the previous launcher.
UpdaterLauncher SetUpdaterLauncher(UpdaterLauncher launcher);
