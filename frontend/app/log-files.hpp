// The program's log: one dated file per run under "vuk-studio/logs", repeated lines collapsed,
// old files pruned to General/MaxLogs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

struct profiler_snapshot;

// This run's log file; main owns it and closes it last, after the handler is gone.
struct LogFile {
	std::FILE *file = nullptr;

	LogFile() = default;
	~LogFile();
	LogFile(const LogFile &) = delete;
	LogFile &operator=(const LogFile &) = delete;
};

extern std::string currentLogFile;
extern std::string lastLogFile;

// The handler installed into the core; param is the LogFile.
void LogMessageHandler(int level, const char *format, va_list args, void *param);
// Opens this run's log file, prunes the log folder and installs the handler.
void CreateLogFile(LogFile &log);
// Prunes the folder (resolved by GetAppConfigPath) to General/MaxLogs dated files.
void DeleteOldestFile(bool has_prefix, const char *location);
// Deletes the oldest dated file of the folder when it holds more than the limit; one per call.
void PruneOldestFile(bool has_prefix, const std::string &folder, uint64_t limit);
// The date-time number of "2024-03-05 14-07-09.txt" (with the prefix flag "Crash 2024-..."),
// 0 when the name is not of that form.
uint64_t LogFileNameToNumber(bool has_prefix, const char *name);
void SaveProfilerData(const profiler_snapshot *snapshot);
