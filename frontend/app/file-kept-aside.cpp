// Keeping an unreadable file aside under a name no earlier copy holds.
#include "app/file-kept-aside.hpp"

namespace fs = std::filesystem;

fs::path FreeKeptAsidePath(const fs::path &file, const std::string &suffix)
{
	const std::string base = file.string() + suffix;
	fs::path candidate = base;
	std::error_code error;
	for (int number = 2; fs::exists(fs::symlink_status(candidate, error)); number++)
		candidate = base + "." + std::to_string(number);
	return candidate;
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
