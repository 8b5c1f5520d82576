// Recognises one file behind two spellings: relative and absolute, "." and "..", symbolic and hard links.
#include "same-file-internal.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The canonical path of an existing file, or of a file still to be made in an existing folder.
std::string resolved_path(const char *path)
{
	char buffer[PATH_MAX];
	if (realpath(path, buffer))
		return buffer;
	const std::string text = path;
	const size_t slash = text.find_last_of('/');
	const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
	const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
	if (name.empty() || name == "." || name == ".." || !realpath(folder.c_str(), buffer))
		return {};
	std::string out = buffer;
	if (out.back() != '/')
		out += '/';
	return out + name;
}

} // namespace

bool libvuk::media::paths_name_same_file(const char *existing, const char *other)
{
	if (!existing || !other)
		return false;
	if (std::strcmp(existing, other) == 0)
		return true;
	struct stat first, second;
	if (stat(existing, &first) == 0 && stat(other, &second) == 0)
		return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
	const std::string a = resolved_path(existing), b = resolved_path(other);
	return !a.empty() && a == b;
}
