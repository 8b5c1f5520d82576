// Finding module libraries in the search paths, in either layout, and loading each one found
// unless it is not a module, not on the safe list or disabled.
#include "core/vuk-core-internal.hpp"
#include "vuk-modules-internal.hpp"

#include "util/bmem.h"
#include "util/crash-handler.h"
#include "util/dstr.h"
#include "util/platform.h"
#include "util/profiler.h"

#include <cstring>
#include <string>

namespace {

// Turns the core's module search paths into a series of found modules and passes each to a
// callback. A path pattern becomes a glob, and each match of the right kind yields a library path,
// a data path and a name. Loading and listing share this walk: loading filters, opens and
// initialises each module, listing only reports it. Both do nothing while the global core is null.
// Paths are searched in their stored order.
std::string replace_all(std::string text, const std::string &find, const std::string &replacement)
{
	// The search goes on behind the inserted text, so a replacement that contains the searched
	// text is not replaced again. The searched text must not be empty, or the loop would not end.
	for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
		text.replace(at, find.size(), replacement);
	return text;
}

bool starts_with_lib(const std::string &name)
{
	return name.size() >= 3 && astrcmpi_n(name.c_str(), "lib", 3) == 0;
}

// A data path per module; a "lib" prefix is dropped when no folder is named with it.
std::string make_module_data_path(const std::string &pattern, const std::string &name)
{
	auto build = [&](const std::string &module_name) {
		std::string path = replace_all(pattern, "%module%", module_name);
		if (!path.empty() && path.back() == '/')
			path.pop_back();
		return path;
	};
	// For "libfoo" and the pattern "/data/%module%/" this tries "/data/libfoo", then falls back to
	// "/data/foo". The fallback is returned without a check that it exists.
	std::string path = build(name);
	if (!os_file_exists(path.c_str()) && starts_with_lib(name))
		path = build(name.substr(3));
	return path;
}

// The library of a folder-layout module: name.so, else libname.so; empty when neither exists.
std::string find_module_library(const std::string &pattern, const std::string &name)
{
	// With the pattern "/mods/%module%/bin" and the name "foo", the first file tried is
	// "/mods/foo/bin/foo.so".
	std::string folder = replace_all(pattern, "%module%", name);
	if (!folder.empty() && folder.back() != '/')
		folder += '/';
	for (const std::string &file : {name + ".so", "lib" + name + ".so"}) {
		std::string path = folder + file;
		if (os_file_exists(path.c_str()))
			return path;
	}
	return {};
}

struct found_module {
	std::string library;
	std::string data;
	std::string name;
};

// Works out the name, library and data path of one match and drops matches that lack a name or a
// library.
template <typename Callback>
void process_found_module(const vuk_module_path &pair, const char *entry_path, bool folder_layout, Callback &callback)
{
	const char *slash = strrchr(entry_path, '/');
	std::string entry = slash ? slash + 1 : entry_path;
	if (entry == "." || entry == "..")
		return;

	// Only the last extension is cut: "foo.so" gives "foo" and "my.mod.so" gives "my.mod". A "lib"
	// prefix stays part of the name.
	size_t dot = entry.rfind('.');
	std::string name = dot == std::string::npos ? entry : entry.substr(0, dot);
	if (name.empty())
		return;

	std::string library = folder_layout ? find_module_library(pair.bin, name) : std::string(entry_path);
	// Only the folder layout can end here, for a folder that holds neither library name.
	if (library.empty())
		return;
	callback(found_module{library, make_module_data_path(pair.data, name), name});
}

template <typename Callback> void find_modules_in_path(const vuk_module_path &pair, Callback &callback)
{
	std::string pattern = pair.bin;
	size_t cut = pattern.find("%module%");
	bool folder_layout = cut != std::string::npos;
	if (folder_layout)
		pattern.resize(cut);
	if (!pattern.empty() && pattern.back() != '/')
		pattern += '/';
	pattern += folder_layout ? "*" : "*.so";

	os_glob_t *glob = nullptr;
	// A path that cannot be searched is passed over, and the remaining paths are still tried.
	if (os_glob(pattern.c_str(), 0, &glob) != 0)
		return;
	for (size_t i = 0; i < glob->gl_pathc; i++) {
		const os_globent &entry = glob->gl_pathv[i];
		// Folders count only in the folder layout and files only in the flat one, so a directory
		// named "x.so" is not taken for a library.
		if (entry.directory == folder_layout)
			process_found_module(pair, entry.path, folder_layout, callback);
	}
	os_globfree(glob);
}

template <typename Callback> void find_modules(Callback callback)
{
	for (const vuk_module_path &pair : vuk->module_paths)
		find_modules_in_path(pair, callback);
}

// Gathers failed names as one string, such as "a;b;", which load_all splits at the semicolons.
struct failure_collector {
	std::string names;
	size_t count = 0;

	void record(const std::string &name)
	{
		names += name + ";";
		count++;
	}
};

// The checks run in a fixed order: plugin, safe list, disabled list, opening, initialising. A
// module both off the safe list and disabled is therefore marked as not safe. In the switch, break
// leads to the failure list and return bypasses it.
void load_found_module(failure_collector *failures, const found_module &found)
{
	const char *library = found.library.c_str();
	const char *data = found.data.c_str();
	const char *name = found.name.c_str();
	vuk_module *module = nullptr;

	if (!os_is_vuk_plugin(library)) {
		blog(LOG_WARNING, "Skipping module '%s', not an VUK plugin", library);
		return;
	}
	// An empty safe list means no restriction, not that every module is refused.
	if (!vuk->safe_modules.empty() && !vuk_module_name_listed(vuk->safe_modules, name)) {
		vuk_create_disabled_module(&module, library, data, VUK_MODULE_LOAD_STATE_NOT_SAFE);
		blog(LOG_WARNING, "Skipping module '%s', not on safe list", name);
		return;
	}
	if (vuk_module_name_listed(vuk->disabled_modules, name)) {
		vuk_create_disabled_module(&module, library, data, VUK_MODULE_LOAD_STATE_DISABLED_BY_USER);
		blog(LOG_WARNING, "Skipping module '%s', is disabled", name);
		return;
	}

	switch (vuk_open_module(&module, library, data)) {
	case MODULE_SUCCESS:
		if (!vuk_init_module(module)) {
			// The paths passed on come from found, not from the freed module, so they are still
			// valid for the disabled entry. A failed initialisation is not added to the failure
			// list.
			vuk_free_module(module);
			vuk_create_disabled_module(&module, library, data, VUK_MODULE_LOAD_STATE_FAILED_TO_INITIALIZE);
		}
		return;
	case MODULE_INCOMPATIBLE_VER:
		blog(LOG_DEBUG, "Failed to load module file '%s', incompatible version", library);
		vuk_create_disabled_module(&module, library, data, VUK_MODULE_LOAD_STATE_FAILED_TO_OPEN);
		break;
	// A library without the needed exports is treated as no module at all: no disabled entry and
	// no recorded failure.
	case MODULE_MISSING_EXPORTS:
		blog(LOG_DEBUG, "Failed to load module file '%s', not an VUK plugin", library);
		return;
	case MODULE_FILE_NOT_FOUND:
		blog(LOG_DEBUG, "Failed to load module file '%s', module failed to open", library);
		vuk_create_disabled_module(&module, library, data, VUK_MODULE_LOAD_STATE_FAILED_TO_OPEN);
		break;
	default:
		blog(LOG_DEBUG, "Failed to load module file '%s' (unknown error)", library);
		break;
	}
	if (failures)
		failures->record(found.name);
}

void load_all(vuk_module_failure_info *failure_info, const char *profile_name)
{
	if (!vuk)
		return;
	profile_start(profile_name);
	failure_collector failures;
	// Cleared before the search, so a run without failures leaves a null list and a count of 0.
	if (failure_info)
		*failure_info = {nullptr, 0};
	find_modules([&](const found_module &found) { load_found_module(failure_info ? &failures : nullptr, found); });

	// The crash report finds symbols in the loaded modules themselves.
	profile_start("reset_win32_symbol_paths");
	// Runs after the whole search, when the modules to be covered have been loaded.
	update_symbol_search_path();
	profile_end("reset_win32_symbol_paths");

	if (failure_info && failures.count) {
		failure_info->failed_modules = strlist_split(failures.names.c_str(), ';', false);
		failure_info->count = failures.count;
	}
	profile_end(profile_name);
}

} // namespace

void vuk_load_all_modules(void)
{
	load_all(nullptr, "vuk_load_all_modules");
}

void vuk_load_all_modules2(vuk_module_failure_info *failure_info)
{
	load_all(failure_info, "vuk_load_all_modules2");
}

// Frees the list and clears its pointer, but leaves the count and the struct itself to the caller.
void vuk_module_failure_info_free(vuk_module_failure_info *failure_info)
{
	if (!failure_info)
		return;
	strlist_free(failure_info->failed_modules);
	failure_info->failed_modules = nullptr;
}

// Reports every module found, including those the safe or disabled list would keep from loading,
// and opens none of them.
void vuk_find_modules2(vuk_find_module_callback2_t callback, void *param)
{
	if (!vuk)
		return;
	find_modules([&](const found_module &found) {
		// The strings belong to found and last only for this call, so a callback that keeps them
		// must copy them.
		vuk_module_info2 info = {found.library.c_str(), found.data.c_str(), found.name.c_str()};
		callback(param, &info);
	});
}

// The same walk as vuk_find_modules2, with the same string lifetime but without the module name.
void vuk_find_modules(vuk_find_module_callback_t callback, void *param)
{
	if (!vuk)
		return;
	find_modules([&](const found_module &found) {
		vuk_module_info info = {found.library.c_str(), found.data.c_str()};
		callback(param, &info);
	});
}
