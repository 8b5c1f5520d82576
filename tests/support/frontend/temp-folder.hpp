// A folder of its own below the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>

class TempFolder {
      public:
	explicit TempFolder(const char *prefix)
	{
		std::string pattern =
			(std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
		if (!mkdtemp(pattern.data()))
			throw std::runtime_error("mkdtemp failed for " + pattern);
		path = pattern;
	}
	~TempFolder()
	{
		std::error_code error;
		std::filesystem::remove_all(path, error);
	}
	TempFolder(const TempFolder &) = delete;
	TempFolder &operator=(const TempFolder &) = delete;

	std::filesystem::path path;
};
