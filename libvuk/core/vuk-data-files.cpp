// The search for the core's own data files: its data folder first, then the added paths.
#include "vuk.h"

#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <string>
#include <vector>

namespace {

// Kept outside the core record: the front end adds paths before start-up.
std::vector<char *> core_data_paths;

char *existing_candidate(const char *prefix, const char *file)
{
	std::string path = std::string(prefix) + (file ? file : "");
	if (!os_file_exists(path.c_str()))
		return nullptr;
	return bstrdup(path.c_str());
}

} // namespace

char *vuk_find_data_file(const char *file)
{
	// The program's own data folder, never one below the working folder.
	char *own = os_get_executable_path_ptr("../../data/libvuk/");
	char *path = existing_candidate(own, file);
	bfree(own);
	if (path)
		return path;
	for (char *prefix : core_data_paths)
		if (char *path = existing_candidate(prefix, file))
			return path;
	blog(LOG_ERROR, "Failed to find file '%s' in libvuk data directory", file ? file : "");
	return nullptr;
}

void vuk_add_data_path(const char *path)
{
	core_data_paths.push_back(bstrdup(path ? path : ""));
}

bool vuk_remove_data_path(const char *path)
{
	for (auto it = core_data_paths.begin(); it != core_data_paths.end(); ++it) {
		if (strcmp(*it, path ? path : "") == 0) {
			bfree(*it);
			core_data_paths.erase(it);
			return true;
		}
	}
	return false;
}
