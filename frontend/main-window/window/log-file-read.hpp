// The program's logs folder and reading one of its log files.
#pragma once

#include <stddef.h>

// Writes the logs folder's path; the length written, below 1 when it cannot be formed.
int LogsFolderPath(char *path, size_t size);
// The whole log file of that name as UTF-8 text, freed with bfree; null when it cannot be read.
char *ReadLogFile(const char *file);
