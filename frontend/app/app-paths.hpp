// Where the program's configuration and data files live.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The path relative to the program's own folder (bin/64bit), never to the working folder.
std::string ProgramPath(const char *relative);
// "../../config/" + name beside the program in portable mode, else the user's configuration path of the name; null
// when it cannot be built. Free the result with bfree.
char *GetAppConfigPath(const char *name);
// The configuration root: "../../config" beside the program in portable mode, else the user's configuration folder.
std::string GetConfigRoot();
// Turns "\" into "/" and creates the folders up to the last "/".
void CreateParentDirectories(std::string &path);
// Joins prefix and name into path, logs the attempt at debug level and tells whether it exists.
bool TryDataFilePath(const char *name, const char *prefix, std::string &path);
// Looks for a file of the program's data under "../../data/vuk-studio/" beside the program.
bool FindDataFile(const char *name, std::string &path);
// The (locale id, display name) pairs of locale.ini in file order; throws a text when it is missing.
std::vector<std::pair<std::string, std::string>> GetLocaleNames();
