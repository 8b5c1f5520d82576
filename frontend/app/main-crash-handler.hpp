// The program's crash callback: it runs inside the fatal-signal handler, so everything it needs
// is prepared at start-up and the report is written with plain system calls.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <ctime>

// Room for one report; a longer one is cut and the last byte is always the terminator.
inline constexpr size_t crash_report_size = 204800;
inline constexpr int crash_exit_code = 255;

// Captures the crash folder and the local time offset; call before installing MainCrashHandler,
// and again when portable mode or the configuration folder changes.
void PrepareMainCrashHandler();
// Writes the report to "Crash <date time>.txt" in the prepared folder, tells standard error where
// it went and ends the process with crash_exit_code.
[[noreturn]] void MainCrashHandler(const char *format, va_list args, void *param);

// Formats a report into the buffer without allocating; answers the length written.
size_t FormatCrashReport(char *buffer, size_t size, const char *format, va_list args);
// "Crash 2024-03-05 14-07-09.txt" for the UTC time shifted by the offset, into a buffer of at
// least crash_file_name_size bytes.
inline constexpr size_t crash_file_name_size = 32;
void MakeCrashFileName(char *buffer, time_t utc_time, long utc_offset_seconds);
