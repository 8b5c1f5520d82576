// The folder of crash logs, the newest log in it by last-write time, and showing the folder.
#pragma once

#include <filesystem>

// "vuk-studio/crashes" below the configuration folder; empty when that cannot be built.
std::filesystem::path GetCrashLogDirectory();
// The newest entry of the crash folder that is not a folder and whose name begins with "Crash ";
// empty when there is none, the folder is missing or it cannot be listed.
std::filesystem::path GetNewestCrashLog();
// Opens the crash-log folder in the desktop's file browser.
void OpenCrashLogFolder();
