// What every importer does to its document before returning it: other platforms' source type ids
// become this platform's, and strings written relative to the collection ("./...") become absolute.
#pragma once

#include "app/json-value.hpp"

#include <string>

void TranslateForeignSourceIds(Json &document);
void ResolveRelativePaths(Json &value, const std::string &folder);
std::string ResolveRelativePath(const std::string &value, const std::string &folder);
// The folder that holds a file: the path with "/.." appended, cleaned.
std::string ContainingFolder(const std::string &path);
// Both steps, relative to the folder of the imported file.
void FinishImportedCollection(Json &document, const std::string &path);
