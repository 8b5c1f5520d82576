// One profile folder as the main window knows it, and the errors of the profile operations.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

struct VUKProfile {
	std::string name;
	std::string folderName;
	std::filesystem::path folderPath;
	std::filesystem::path iniPath;
};

// The name the profile in a folder is listed under (its basic.ini's General/Name, else the folder's
// name), or nothing when that basic.ini cannot be read.
std::optional<std::string> ProfileNameIn(const std::filesystem::path &folder);

// The profile files that import and export carry, in the order both handle them.
struct ProfileFile {
	const char *name;
	bool required;
};
inline constexpr ProfileFile profileFiles[] = {
	{"basic.ini", true},
	{"service.json", false},
	{"streamEncoder.json", false},
	{"recordEncoder.json", false},
};

// The closing line of every log block about a profile change: 48 hyphens.
inline constexpr const char *profileLogSeparator = "------------------------------------------------";
