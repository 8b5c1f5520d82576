// Known folders (XDG), the program's folder, absolute paths, the current directory and directory chains.
#include "platform.h"
#include "platform-paths-internal.hpp"
#include "program-folder-internal.hpp"

#include "bmem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using libvuk::os::usable_path;

namespace {

// Set by tests that lay out a run folder of their own.
std::string program_folder_override;

// The XDG rules ignore relative entries.
bool is_absolute(const char *path)
{
	return path && path[0] == '/';
}

// Tries HOME, then the password database, then "/"; the result is therefore never empty, which the
// back() call in user_config_folder relies on.
std::string home_folder()
{
	const char *home = getenv("HOME");
	if (is_absolute(home))
		return home;
	struct passwd entry;
	struct passwd *found = nullptr;
	char buffer[4096];
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && is_absolute(found->pw_dir))
		return found->pw_dir;
	return "/";
}

std::string user_config_folder()
{
	const char *config_home = getenv("XDG_CONFIG_HOME");
	if (is_absolute(config_home))
		return config_home;
	std::string home = home_folder();
	// Keeps a home of "/" from turning into "//.config".
	if (home.back() != '/')
		home += '/';
	return home + ".config";
}

// Only the first entry of the list is used: "/opt/xdg:/etc/xdg" gives "/opt/xdg". A relative or
// empty first entry leads to the default, even if later entries are absolute.
std::string machine_config_folder()
{
	const char *dirs = getenv("XDG_CONFIG_DIRS");
	if (dirs) {
		std::string first(dirs, strcspn(dirs, ":"));
		if (is_absolute(first.c_str()))
			return first;
	}
	return "/etc/xdg";
}

// Returns the length without the terminator, or -1 when the path does not fit whole; nothing is
// cut short. "/etc/xdg" with name "vuk" has 12 characters and needs a size of at least 13.
int folder_path(const std::string &folder, char *dst, size_t size, const char *name)
{
	if (!dst || size == 0)
		return -1;
	std::string path = folder;
	if (name && *name) {
		path += '/';
		path += name;
	}
	if (path.empty() || path.size() >= size)
		return -1;
	memcpy(dst, path.c_str(), path.size() + 1);
	return static_cast<int>(path.size());
}

// Unlike folder_path, this adds the separator even without a name, so a null name gives the folder
// with a trailing '/'. The block comes from bmalloc and belongs to the caller.
char *folder_path_ptr(const std::string &folder, const char *name)
{
	std::string path = folder + "/" + (name ? name : "");
	auto *result = static_cast<char *>(bmalloc(path.size() + 1));
	memcpy(result, path.c_str(), path.size() + 1);
	return result;
}

// Cuts the text to fit and returns the length stored: "/home" into 4 bytes leaves "/ho" and
// returns 3. The zero check also keeps size - 1 from wrapping round.
size_t copy_bounded(const std::string &text, char *dst, size_t size)
{
	if (size == 0)
		return 0;
	size_t length = text.size() < size - 1 ? text.size() : size - 1;
	memcpy(dst, text.data(), length);
	dst[length] = 0;
	return length;
}

// Resolves ".", ".." and repeated separators by name only, as full paths of missing files need it too.
bool absolute_path(const char *path, std::string &result)
{
	std::string full;
	if (path[0] != '/') {
		char cwd[PATH_MAX];
		if (!getcwd(cwd, sizeof(cwd)))
			return false;
		full = cwd;
		full += '/';
	}
	full += path;

	std::vector<std::string> parts;
	size_t start = 0;
	// From "/home/u", the path "../x//y" becomes "/home/u/../x//y": ".." drops "u", the empty part
	// is skipped, and the result is "/home/x/y". A ".." at the root has nothing to drop and is
	// ignored. The bound includes full.size() itself; the last part sets start one past it, which
	// ends the loop.
	while (start <= full.size()) {
		size_t end = full.find('/', start);
		if (end == std::string::npos)
			end = full.size();
		std::string part = full.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}

	result.clear();
	for (const auto &part : parts)
		result += "/" + part;
	if (result.empty())
		result = "/";
	// Leaves room for the terminator in a PATH_MAX block, so os_get_abs_path_ptr never gets a
	// shortened path.
	if (result.size() >= PATH_MAX)
		return false;
	return true;
}

// Tries the whole path first and climbs to the parent only on failure, so an existing parent costs
// no extra calls. Once the parent is there, the same mkdir is tried again. The result is that of
// os_mkdir for the full path: 0 for created, 1 for already present, -1 for failure.
int make_directory_chain(std::string &path)
{
	int result = os_mkdir(path.c_str());
	if (result != -1)
		return result;

	// A single relative name or a folder directly under the root has no parent left to create,
	// which ends the recursion.
	size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return -1;

	std::string parent = path.substr(0, slash);
	if (make_directory_chain(parent) == -1)
		return -1;
	return os_mkdir(path.c_str());
}

} // namespace

extern "C" {

int os_get_config_path(char *dst, size_t size, const char *name)
{
	return folder_path(user_config_folder(), dst, size, name);
}

char *os_get_config_path_ptr(const char *name)
{
	return folder_path_ptr(user_config_folder(), name);
}

int os_get_program_data_path(char *dst, size_t size, const char *name)
{
	return folder_path(machine_config_folder(), dst, size, name);
}

char *os_get_program_data_path_ptr(const char *name)
{
	return folder_path_ptr(machine_config_folder(), name);
}

void os_set_program_folder_for_tests(const char *folder)
{
	program_folder_override = folder ? folder : "";
}

char *os_get_executable_path_ptr(const char *name)
{
	// The override is used as it stands and the name is appended without a separator, so it has to
	// end in '/'.
	std::string folder = program_folder_override;
	if (folder.empty()) {
		char path[PATH_MAX];
		const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
		if (length > 0) {
			// readlink() writes no terminator, hence the explicit length. Erasing after the last
			// '/' keeps the slash: "/opt/app/tool" becomes "/opt/app/".
			folder.assign(path, static_cast<size_t>(length));
			folder.erase(folder.rfind('/') + 1);
		}
	}
	if (name && *name)
		folder += name;
	auto *result = static_cast<char *>(bmalloc(folder.size() + 1));
	memcpy(result, folder.c_str(), folder.size() + 1);
	return result;
}

size_t os_get_abs_path(const char *path, char *dst, size_t size)
{
	path = usable_path(path);
	if (!path || !dst)
		return 0;
	std::string absolute;
	if (!absolute_path(path, absolute))
		return 0;
	return copy_bounded(absolute, dst, size);
}

char *os_get_abs_path_ptr(const char *path)
{
	// A PATH_MAX block holds any result absolute_path accepts; the caller frees it with bfree.
	auto *result = static_cast<char *>(bmalloc(PATH_MAX));
	if (os_get_abs_path(path, result, PATH_MAX) == 0) {
		bfree(result);
		return nullptr;
	}
	return result;
}

char *os_getcwd(char *dst, size_t size)
{
	if (!dst)
		return nullptr;
	char cwd[PATH_MAX];
	if (!getcwd(cwd, sizeof(cwd)))
		return nullptr;
	copy_bounded(cwd, dst, size);
	return dst;
}

int os_chdir(const char *path)
{
	path = usable_path(path);
	return path && chdir(path) == 0 ? 0 : -1;
}

bool os_file_exists(const char *path)
{
	path = usable_path(path);
	if (!path)
		return false;
	// A wildcard name that matches something counts as existing.
	if (strpbrk(path, "*?")) {
		os_glob_t *glob = nullptr;
		if (os_glob(path, 0, &glob) != 0)
			return false;
		os_globfree(glob);
		return true;
	}
	// lstat does not follow links, so a dangling link counts as existing.
	struct stat st;
	return lstat(path, &st) == 0;
}

int os_mkdir(const char *path)
{
	path = usable_path(path);
	if (!path)
		return -1;
	if (mkdir(path, 0755) == 0)
		return 0;
	// An existing name is told apart from a failure, so make_directory_chain can carry on below
	// folders that are already there.
	return errno == EEXIST ? 1 : -1;
}

int os_mkdirs(const char *path)
{
	path = usable_path(path);
	if (!path)
		return -1;
	std::string copy = path;
	// Backslashes become separators before the chain is split, so "a\b" creates "a" and then
	// "a/b".
	for (char &c : copy)
		if (c == '\\')
			c = '/';
	return make_directory_chain(copy);
}

} // extern "C"
