// The folder of crash logs and the newest log in it, by last-write time.
#pragma once

#include <filesystem>

// "vuk-studio/crashes" below the configuration folder; empty when that cannot be built.
std::filesystem::path GetCrashLogDirectory();
// The newest entry of the crash folder that is not a folder and whose name begins with "Crash ";
// empty when there is none, the folder is missing or it cannot be listed.
std::filesystem::path GetNewestCrashLog();
