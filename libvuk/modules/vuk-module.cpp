// Module records: opening a library and binding its exports, disabled records, initialisation,
// freeing, and what the core tells about each module.
#include "core/vuk-core-internal.hpp"
#include "vuk-module.h"
#include "vuk-modules-internal.hpp"

#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"
#include "util/profiler.h"

#include <cstring>

// Opens module libraries, keeps a record for each and links it into one of two lists on the core:
// enabled or disabled. An enabled module is first opened, then initialised, then told that loading
// is over; freeing unlinks its record again. While a module's load function runs, this pointer
// names it, so that the type registration code can record new ids against it. The remaining
// functions search the lists, read the records and build file, config and locale paths from them.
vuk_module *current_loading_module = nullptr;

namespace {

// Gives null when the library lacks the export, which is how optional functions are later
// recognised.
template <typename Function> Function bind(void *library, const char *name)
{
	return reinterpret_cast<Function>(os_dlsym(library, name));
}

// The result points into the given path, so it lives only as long as that string.
const char *module_file_part(const char *path)
{
	const char *slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

// The file name without its ".so".
char *module_name_from_file(const char *file)
{
	size_t length = strlen(file);
	const char *dot = strrchr(file, '.');
	// Only a final ".so" is cut: "my.plugin.so" gives "my.plugin", while "a.so.1" stays whole
	// because its last dot starts ".1".
	if (dot && strcmp(dot, ".so") == 0)
		length = static_cast<size_t>(dot - file);
	return bstrdup_n(file, length);
}

vuk_module *new_record(const char *path, const char *data_path, enum vuk_module_load_state state)
{
	vuk_module *module = vuk_new<vuk_module>();
	module->bin_path = bstrdup(path);
	// file points into the record's own bin_path, not the caller's string, so it needs no free and
	// must not outlive bin_path.
	module->file = module_file_part(module->bin_path);
	module->mod_name = module_name_from_file(module->file);
	module->data_path = bstrdup(data_path ? data_path : "");
	module->load_state = state;
	return module;
}

void free_ids(vuk_id_list &ids)
{
	for (size_t i = 0; i < ids.num; i++)
		bfree(ids.array[i]);
	da_free(ids);
}

// Walks the links rather than the records, so removing the first record also updates the list
// head. A record that isn't in the list changes nothing.
void unlink_from(vuk_module **first, vuk_module *module)
{
	for (vuk_module **link = first; *link; link = &(*link)->next) {
		if (*link == module) {
			*link = module->next;
			return;
		}
	}
}

// The list owns its copy of the id; free_ids releases it with the record.
void add_id(vuk_id_list &ids, const char *id)
{
	char *copy = bstrdup(id);
	da_push_back(ids, &copy);
}

} // namespace

// Opens the library, checks it and links an enabled record, but doesn't run the module's load
// function; vuk_init_module does that. The out pointer is set only on success.
int vuk_open_module(vuk_module **out, const char *path, const char *data_path)
{
	if (!out || !path || !vuk)
		return MODULE_ERROR;
	blog(LOG_DEBUG, "---------------------------------");

	void *library = os_dlopen(path);
	if (!library) {
		blog(LOG_WARNING, "Module '%s' not loaded", path);
		return MODULE_FILE_NOT_FOUND;
	}

	// The library stays mapped on every path from here: modules are never unloaded.
	vuk_module probe = {};
	// The order matters: the casts below pick the functions out of found by these same positions.
	const char *required[] = {"vuk_module_load", "vuk_module_set_pointer", "vuk_module_ver"};
	void *found[3] = {};
	for (int i = 0; i < 3; i++) {
		found[i] = os_dlsym(library, required[i]);
		if (!found[i]) {
			blog(LOG_DEBUG,
			     "Required module function '%s' in module '%s' not found, loading of module failed",
			     required[i], path);
			return MODULE_MISSING_EXPORTS;
		}
	}
	probe.load = reinterpret_cast<bool (*)(void)>(found[0]);
	probe.set_pointer = reinterpret_cast<void (*)(vuk_module *)>(found[1]);
	probe.ver = reinterpret_cast<uint32_t (*)(void)>(found[2]);
	probe.unload = bind<void (*)(void)>(library, "vuk_module_unload");
	probe.post_load = bind<void (*)(void)>(library, "vuk_module_post_load");
	probe.set_locale = bind<void (*)(const char *)>(library, "vuk_module_set_locale");
	probe.get_string = bind<bool (*)(const char *, const char **)>(library, "vuk_module_get_string");
	probe.free_locale = bind<void (*)(void)>(library, "vuk_module_free_locale");
	probe.name = bind<const char *(*)(void)>(library, "vuk_module_name");
	probe.description = bind<const char *(*)(void)>(library, "vuk_module_description");
	probe.author = bind<const char *(*)(void)>(library, "vuk_module_author");

	uint32_t version = probe.ver();
	// Only the upper 16 bits count, so a newer patch level is accepted. With a core at 0x1E020001,
	// a module at 0x1E020003 passes because both shift to 0x1E02, while 0x1E030000 is refused and
	// logged as 30.3.
	if ((version >> 16) > (LIBVUK_API_VER >> 16)) {
		blog(LOG_WARNING, "Module '%s' compiled with newer libvuk %d.%d", path, static_cast<int>(version >> 24),
		     static_cast<int>((version >> 16) & 0xFF));
		return MODULE_INCOMPATIBLE_VER;
	}

	// The record is made only after the checks have passed, so the failure returns above have
	// nothing to free or unlink.
	vuk_module *module = new_record(path, data_path, VUK_MODULE_LOAD_STATE_ENABLED);
	module->module = library;
	module->load = probe.load;
	module->unload = probe.unload;
	module->post_load = probe.post_load;
	module->set_locale = probe.set_locale;
	module->get_string = probe.get_string;
	module->free_locale = probe.free_locale;
	module->ver = probe.ver;
	module->set_pointer = probe.set_pointer;
	module->name = probe.name;
	module->description = probe.description;
	module->author = probe.author;
	blog(LOG_DEBUG, "Loading module: %s", module->file);
	module->manifest = read_module_manifest(module->data_path);

	// New records go to the front, so walks over the list meet the most recently opened module
	// first.
	module->next = vuk->first_module;
	vuk->first_module = module;
	*out = module;
	// The library gets its record before its locale is set, because loading locale text through
	// vuk_module_load_locale needs that record.
	module->set_pointer(module);
	if (module->set_locale)
		module->set_locale(vuk->locale);
	return MODULE_SUCCESS;
}

// Makes a record without opening the library, so the module can still be listed with its manifest.
// The state must not be the enabled one: vuk_free_module uses the state to choose which list to
// unlink from.
bool vuk_create_disabled_module(vuk_module **out, const char *path, const char *data_path,
				enum vuk_module_load_state state)
{
	if (!vuk || !out || !path)
		return false;
	vuk_module *module = new_record(path, data_path, state);
	module->manifest = read_module_manifest(module->data_path);
	module->next = vuk->first_disabled_module;
	vuk->first_disabled_module = module;
	*out = module;
	return true;
}

bool vuk_init_module(vuk_module *module)
{
	if (!module || !vuk)
		return false;
	// A second call after success does nothing, so load isn't run twice; after a failure the call
	// tries again.
	if (module->loaded)
		return true;

	const char *profile_name = profile_store_name(vuk->name_store, "vuk_init_module(%s)", module->file);
	profile_start(profile_name);
	// Set only around load(): types registered inside that call are recorded for this module, and
	// types registered after it are not.
	current_loading_module = module;
	module->loaded = module->load();
	current_loading_module = nullptr;
	if (!module->loaded)
		blog(LOG_WARNING, "Failed to initialize module '%s'", module->file);
	profile_end(profile_name);
	return module->loaded;
}

// Calls into the library come first, while the record is still linked and complete. The library
// itself is not closed.
void vuk_free_module(vuk_module *module)
{
	if (!module || !vuk)
		return;
	if (module->module) {
		if (module->free_locale)
			module->free_locale();
		// unload is called only when load succeeded; free_locale above doesn't depend on that.
		if (module->loaded && module->unload)
			module->unload();
	}
	// load_state must still match the list the record was put in, otherwise the record is not
	// found and the list keeps a pointer to freed memory.
	unlink_from(module->load_state == VUK_MODULE_LOAD_STATE_ENABLED ? &vuk->first_module
									: &vuk->first_disabled_module,
		    module);
	free_ids(module->sources);
	free_ids(module->outputs);
	free_ids(module->encoders);
	free_ids(module->services);
	free_module_manifest(module->manifest);
	bfree(module->mod_name);
	bfree(module->bin_path);
	bfree(module->data_path);
	vuk_delete(module);
}

// Each pass frees the head, and the loops end only because vuk_free_module unlinks it. The core
// must still exist, since it is read here without a check.
void vuk_free_all_modules(void)
{
	while (vuk->first_module)
		vuk_free_module(vuk->first_module);
	while (vuk->first_disabled_module)
		vuk_free_module(vuk->first_disabled_module);
}

// Meant to follow the initialisation of all modules; post_load is optional, and disabled records
// are not visited.
void vuk_post_load_modules(void)
{
	if (!vuk)
		return;
	for (vuk_module *module = vuk->first_module; module; module = module->next)
		if (module->post_load)
			module->post_load();
}

void vuk_enum_modules(vuk_enum_module_callback_t callback, void *param)
{
	if (!vuk)
		return;
	// The next link is read after the callback returns, so the callback must not free the module
	// it is given.
	for (vuk_module *module = vuk->first_module; module; module = module->next)
		callback(param, module);
}

void vuk_log_loaded_modules(void)
{
	if (!vuk)
		return;
	blog(LOG_INFO, "  Loaded Modules:");
	for (vuk_module *module = vuk->first_module; module; module = module->next)
		blog(LOG_INFO, "    %s", module->file);
}

namespace {

// Compares with the name without ".so", so "abc" finds "abc.so" but "abc.so" doesn't. Among equal
// names the most recently added record wins.
vuk_module *find_named(vuk_module *first, const char *name)
{
	if (!name)
		return nullptr;
	for (vuk_module *module = first; module; module = module->next)
		if (strcmp(module->mod_name, name) == 0)
			return module;
	return nullptr;
}

} // namespace

vuk_module *vuk_get_module(const char *name)
{
	return vuk ? find_named(vuk->first_module, name) : nullptr;
}

vuk_module *vuk_get_disabled_module(const char *name)
{
	return vuk ? find_named(vuk->first_disabled_module, name) : nullptr;
}

// A null module gives the "none" state here, whereas the output and service queries report an
// unknown id as disabled.
enum vuk_module_load_state vuk_get_module_load_state(const vuk_module *module)
{
	return module ? module->load_state : VUK_MODULE_LOAD_STATE_NONE;
}

const char *vuk_get_module_name(vuk_module *module)
{
	if (!module)
		return nullptr;
	// A manifest takes precedence over the library's own name function, even if its display name
	// is empty. The returned string belongs to the manifest or the library, so the caller must not
	// free it.
	if (module->manifest)
		return module->manifest->display_name;
	return module->name ? module->name() : nullptr;
}

const char *vuk_get_module_author(vuk_module *module)
{
	return module && module->author ? module->author() : nullptr;
}

const char *vuk_get_module_description(vuk_module *module)
{
	return module && module->description ? module->description() : nullptr;
}

// Null without a manifest; otherwise the string belongs to the manifest and goes away with the
// module record.
const char *vuk_get_module_id(vuk_module *module)
{
	return module && module->manifest ? module->manifest->id : nullptr;
}

const char *vuk_get_module_version(vuk_module *module)
{
	return module && module->manifest ? module->manifest->version : nullptr;
}

const char *vuk_get_module_file_name(vuk_module *module)
{
	return module ? module->file : nullptr;
}

const char *vuk_get_module_binary_path(vuk_module *module)
{
	return module ? module->bin_path : nullptr;
}

const char *vuk_get_module_data_path(vuk_module *module)
{
	return module ? module->data_path : nullptr;
}

void *vuk_get_module_lib(vuk_module *module)
{
	return module ? module->module : nullptr;
}

void vuk_module_add_source(vuk_module *module, const char *id)
{
	if (module)
		add_id(module->sources, id);
}

void vuk_module_add_output(vuk_module *module, const char *id)
{
	if (module)
		add_id(module->outputs, id);
}

namespace {

// The member pointer selects which of the record's id lists to search, so one loop serves sources,
// outputs, encoders and services.
vuk_module *find_provider(vuk_module *first, vuk_id_list vuk_module::*ids, const char *id)
{
	for (vuk_module *module = first; module; module = module->next)
		for (size_t i = 0; i < (module->*ids).num; i++)
			if (strcmp((module->*ids).array[i], id) == 0)
				return module;
	return nullptr;
}

} // namespace

vuk_module *vuk_module_providing(vuk_id_list vuk_module::*ids, const char *id)
{
	if (!vuk || !id)
		return nullptr;
	vuk_module *module = find_provider(vuk->first_module, ids, id);
	return module ? module : find_provider(vuk->first_disabled_module, ids, id);
}

void vuk_module_add_encoder(vuk_module *module, const char *id)
{
	if (module)
		add_id(module->encoders, id);
}

void vuk_module_add_service(vuk_module *module, const char *id)
{
	if (module)
		add_id(module->services, id);
}

// Gives a heap string that the caller frees, or null when the file doesn't exist. Data path "/d"
// with file "a.ini" gives "/d/a.ini"; with a null or empty file it is "/d" itself that is checked.
char *vuk_find_module_file(vuk_module *module, const char *file)
{
	if (!module)
		return nullptr;
	std::string path = module->data_path;
	if (!path.empty() && path.back() != '/' && file && *file)
		path += '/';
	path += file ? file : "";
	return os_file_exists(path.c_str()) ? bstrdup(path.c_str()) : nullptr;
}

// Unlike vuk_find_module_file, this doesn't check that the path exists, so it can name a file
// still to be created. Config path "/cfg", module "abc" and a null file give "/cfg/abc/". The
// caller frees the result.
char *vuk_module_get_config_path(vuk_module *module, const char *file)
{
	if (!module || !vuk)
		return nullptr;
	std::string path = std::string(vuk->module_config_path ? vuk->module_config_path : "") + "/" +
			   module->mod_name + "/" + (file ? file : "");
	return bstrdup(path.c_str());
}

// Loads the default locale first and adds the wanted one to the same lookup. Without the default
// text the result is null; without the wanted one it is still the default lookup, with a warning.
text_lookup *vuk_module_load_locale(vuk_module *module, const char *default_locale, const char *locale)
{
	if (!module || !default_locale || !locale) {
		blog(LOG_WARNING, "vuk_module_load_locale: Invalid parameters");
		return nullptr;
	}
	std::string default_file = std::string("locale/") + default_locale + ".ini";
	char *path = vuk_find_module_file(module, default_file.c_str());
	text_lookup *lookup = path ? text_lookup_create(path) : nullptr;
	bfree(path);
	if (!lookup) {
		blog(LOG_WARNING, "Failed to load '%s' text for module: '%s'", default_locale, module->file);
		return nullptr;
	}
	// Case is ignored, so "EN-us" counts as "en-US" and the same text isn't loaded twice.
	if (astrcmpi(locale, default_locale) == 0)
		return lookup;

	std::string file = std::string("locale/") + locale + ".ini";
	path = vuk_find_module_file(module, file.c_str());
	// The path is null when the locale file doesn't exist; both that and a failed add end in the
	// same warning.
	if (!path || !text_lookup_add(lookup, path))
		blog(LOG_WARNING, "Failed to load '%s' text for module: '%s'", locale, module->file);
	bfree(path);
	return lookup;
}

bool vuk_module_get_locale_string(const vuk_module *module, const char *lookup_string, const char **translated_string)
{
	return module && module->get_string && module->get_string(lookup_string, translated_string);
}

const char *vuk_module_get_locale_text(const vuk_module *module, const char *text)
{
	// Starts as the key itself, so a null module or one without get_string gives the key back.
	const char *translated = text;
	vuk_module_get_locale_string(module, text, &translated);
	return translated;
}
