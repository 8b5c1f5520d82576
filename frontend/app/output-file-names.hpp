// How output, profile and collection file names are formed.
#pragma once

#include <string>

// The file extension of a container name: "hybrid_mov" gives "mov", "mkv" stays "mkv".
std::string GetFormatExtension(const std::string &container);
// "\" becomes "/", and each of * ? " | : > < becomes "_".
void ReplaceInvalidFilenameChars(std::string &text);
std::string GetFilenameFormatWithAffixes(std::string format, std::string prefix, std::string suffix);
// Inserts " (n)" (or "_n" with no spaces) before the last "." until no such file exists.
void MakeFreeOutputFileName(std::string &path, bool no_space);
// Appends "." + extension (nothing for a null or empty one), numbering the name from 2 while
// such a file exists. Always true.
bool FindUnusedFileName(std::string &path, const char *extension);
// Blanks become "_", everything neither "_" nor alphanumeric goes; "characters_only" when
// nothing is left. False when the name or the result converts to nothing.
bool GetFileSafeName(const char *name, std::string &file);
