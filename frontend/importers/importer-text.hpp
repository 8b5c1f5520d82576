// Text helpers that several importers share; they look at bytes only, so any UTF-8 passes through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The file name of a path without folder ("/" or "\") and without its last extension.
std::string GetFileBaseName(const std::string &path);
// Takes the first line (ended by LF, else by 0xFF, else by NUL) off the text, after turning CR LF
// into LF; an unended last line is never given out, so the result is empty then.
std::string TakeFirstLine(std::string &text);
// The whole file as UTF-8 without a byte-order mark; nothing for a missing, unreadable or empty file.
std::optional<std::string> ReadImportFile(const std::string &path);
// The first occurrence of the pattern (never empty) replaced, again and again until none is left.
std::string ReplaceAll(std::string text, const std::string &pattern, const std::string &replacement);
// The plain, not hidden files directly in the folder that keep accepts by name, in listing order,
// each as the folder text followed by its name.
std::vector<std::string> ListImportFolder(const std::string &folder,
					  const std::function<bool(const std::string &)> &keep);
