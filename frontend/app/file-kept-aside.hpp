// A file the program could not read whole is kept beside itself under a suffix before anything is
// written over it, never over a copy kept earlier.
#pragma once

#include <filesystem>
#include <string>

// The file's name with the suffix, or with the suffix and ".2", ".3"... when that name is taken.
std::filesystem::path FreeKeptAsidePath(const std::filesystem::path &file, const std::string &suffix);

// Renames the file to its free kept-aside name; the name it got, or empty with the error set.
std::filesystem::path MoveFileAside(const std::filesystem::path &file, const std::string &suffix,
				    std::error_code &error);

// Copies the file to its free kept-aside name, the file staying; the copy's name, or empty with the
// error set.
std::filesystem::path CopyFileAside(const std::filesystem::path &file, const std::string &suffix,
				    std::error_code &error);
