// Keeping an unreadable file aside under a name no earlier copy holds.
#include "app/file-kept-aside.hpp"

#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"

#include <memory>

namespace fs = std::filesystem;

fs::path FreeKeptAsidePath(const fs::path &file, const std::string &suffix)
{
	// The core keeps its own unreadable files aside under the same names.
	const std::unique_ptr<char, decltype(&bfree)> path(
		os_get_free_kept_aside_path_ptr(file.c_str(), suffix.c_str()), bfree);
	return path.get();
}

fs::path MoveFileAside(const fs::path &file, const std::string &suffix, std::error_code &error)
{
	const fs::path aside = FreeKeptAsidePath(file, suffix);
	fs::rename(file, aside, error);
	return error ? fs::path() : aside;
}

fs::path CopyFileAside(const fs::path &file, const std::string &suffix, std::error_code &error)
{
	const fs::path aside = FreeKeptAsidePath(file, suffix);
	fs::copy_file(file, aside, fs::copy_options::none, error);
	return error ? fs::path() : aside;
}
