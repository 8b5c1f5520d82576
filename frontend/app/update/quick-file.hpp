// Whole-file reads and writes of the update machinery, byte for byte.
#pragma once

#include <string>

// Both log a warning and return false on failure. The write replaces the file in place.
bool QuickReadFile(const char *path, std::string &data);
bool QuickWriteFile(const char *path, const std::string &data);
