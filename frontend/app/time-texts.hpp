// Date, time and version texts of the program.
#pragma once

#include <string>

// "2024-03-05 14-07-09.txt": the name of a new log or crash file, from the local time.
std::string MakeDateTimeFileName();
// The local time as "%Y-%m-%d, %X".
std::string CurrentDateTimeString();
// The prefix of log lines: "14:07:09.042".
std::string CurrentTimeString();
// The core's version text, with the platform flag followed by " (64-bit, linux)".
std::string GetVersionString(bool platform);
