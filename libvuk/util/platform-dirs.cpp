// Directory listings and matching of '*' and '?' wildcards in a path's last part.
#include "platform.h"
#include "platform-paths-internal.hpp"

#include "bmem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

using libvuk::os::usable_path;

// Lists a directory entry by entry and finds the names in one folder that fit a wildcard pattern.
// An open listing owns its stream, its folder path and a single entry buffer that the next read
// overwrites, so an entry must be copied if it is to last. Pattern matching reads the whole folder
// in one call and hands back an allocated, sorted list with its own release function.
struct os_dir {
	DIR *stream;
	std::string path;
	struct os_dirent entry;
};

namespace {

bool entry_is_directory(const std::string &folder, const struct dirent *entry)
{
	if (entry->d_type == DT_DIR)
		return true;
	// Some file systems report no type, and a link says nothing about its target, so these two
	// cases go on to stat, which follows links. A dangling link fails there and counts as no
	// directory.
	if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
		return false;
	struct stat st;
	std::string path = folder + "/" + entry->d_name;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only '*' and '?' are wildcards; brackets and backslashes are plain characters of a name.
bool wildcard_match(const char *pattern, const char *name)
{
	// These remember the last star and where its text starts. On a mismatch the star takes one
	// more byte: "*ab" against "aab" fails at the second a, retries from there and fits.
	const char *star = nullptr;
	const char *resume = nullptr;
	while (*name) {
		if (*pattern == '*') {
			star = pattern++;
			resume = name;
		} else if (*pattern == '?' || *pattern == *name) {
			pattern++;
			name++;
		} else if (star) {
			pattern = star + 1;
			name = ++resume;
		} else {
			return false;
		}
	}
	// Remaining stars can match nothing, so "a*" fits "a".
	while (*pattern == '*')
		pattern++;
	return *pattern == 0;
}

char *copy_text(const std::string &text)
{
	auto *copy = static_cast<char *>(bmalloc(text.size() + 1));
	memcpy(copy, text.c_str(), text.size() + 1);
	return copy;
}

} // namespace

extern "C" {

os_dir_t *os_opendir(const char *path)
{
	path = usable_path(path);
	if (!path)
		return nullptr;
	DIR *stream = opendir(path);
	if (!stream)
		return nullptr;

	auto *dir = static_cast<os_dir_t *>(bmalloc(sizeof(os_dir_t)));
	// bmalloc runs no constructor, so the string member needs placement new; os_closedir calls the
	// destructor by hand for the same reason.
	new (dir) os_dir_t{stream, path, {}};
	return dir;
}

struct os_dirent *os_readdir(os_dir_t *dir)
{
	if (!dir)
		return nullptr;
	struct dirent *entry = readdir(dir->stream);
	if (!entry)
		return nullptr;
	snprintf(dir->entry.d_name, sizeof(dir->entry.d_name), "%s", entry->d_name);
	dir->entry.directory = entry_is_directory(dir->path, entry);
	return &dir->entry;
}

void os_closedir(os_dir_t *dir)
{
	if (!dir)
		return;
	closedir(dir->stream);
	dir->~os_dir_t();
	bfree(dir);
}

int os_glob(const char *pattern, int, os_glob_t **out)
{
	*out = nullptr;
	pattern = usable_path(pattern);
	if (!pattern)
		return -1;

	const char *last_slash = strrchr(pattern, '/');
	std::string prefix = last_slash ? std::string(pattern, static_cast<size_t>(last_slash - pattern) + 1) : "";
	const char *name_pattern = last_slash ? last_slash + 1 : pattern;
	std::string folder = prefix.empty() ? "." : prefix;

	DIR *stream = opendir(folder.c_str());
	if (!stream)
		return -1;

	std::vector<std::pair<std::string, bool>> matches;
	while (struct dirent *entry = readdir(stream)) {
		if (wildcard_match(name_pattern, entry->d_name))
			matches.emplace_back(entry->d_name, entry_is_directory(folder, entry));
	}
	closedir(stream);
	// No match answers like a folder that cannot be opened: -1, with *out left null.
	if (matches.empty())
		return -1;

	// Directory order differs between file systems; name order makes the answer repeatable.
	std::sort(matches.begin(), matches.end());

	auto *glob = static_cast<os_glob_t *>(bmalloc(sizeof(os_glob_t)));
	glob->gl_pathc = matches.size();
	glob->gl_pathv = static_cast<struct os_globent *>(bmalloc(sizeof(struct os_globent) * matches.size()));
	for (size_t i = 0; i < matches.size(); i++) {
		glob->gl_pathv[i].path = copy_text(prefix + matches[i].first);
		glob->gl_pathv[i].directory = matches[i].second;
	}
	*out = glob;
	return 0;
}

void os_globfree(os_glob_t *glob)
{
	if (!glob)
		return;
	for (size_t i = 0; i < glob->gl_pathc; i++)
		bfree(glob->gl_pathv[i].path);
	bfree(glob->gl_pathv);
	bfree(glob);
}

} // extern "C"
