// The full path of a new output file: the folder checked, the name generated from the format.
#pragma once

#include <string>

class QWidget;

// Empty, after telling the user, when the folder is empty or does not exist; otherwise the folder,
// a slash, and the name generated from the format with the extension, numbered unless overwrite is set.
std::string GetOutputFilename(QWidget *main, const std::string &folder, const char *extension, bool noSpace,
			      bool overwrite, const char *format);
