// The module records (manifests, loaded and found modules, the type ids they registered) and
// their part of shutdown: records first, then the paths and name lists.
#pragma once

#include "vuk-modules.h"
#include "util/darray.h"

#include <string>
#include <vector>

struct vuk_module_manifest {
	char *display_name;
	char *version;
	char *id;
	char *os_arch;
	char *description;
	char *long_description;
	bool has_icon;
	bool has_banner;
	char *repository_url;
	char *support_url;
	char *website_url;
	char *name;
};

typedef DARRAY(char *) vuk_id_list;

struct vuk_module {
	char *mod_name;
	const char *file;
	char *bin_path;
	char *data_path;
	void *module;
	bool loaded;
	enum vuk_module_load_state load_state;
	bool (*load)(void);
	void (*unload)(void);
	void (*post_load)(void);
	void (*set_locale)(const char *locale);
	bool (*get_string)(const char *lookup, const char **translated);
	void (*free_locale)(void);
	uint32_t (*ver)(void);
	void (*set_pointer)(vuk_module *module);
	const char *(*name)(void);
	const char *(*description)(void);
	const char *(*author)(void);
	struct vuk_module_manifest *manifest;
	struct vuk_module *next;
	vuk_id_list sources;
	vuk_id_list outputs;
	vuk_id_list encoders;
	vuk_id_list services;
};

extern vuk_module *current_loading_module;
// The module that registered a type id of one kind: loaded modules first, then those found but not
// loaded.
vuk_module *vuk_module_providing(vuk_id_list vuk_module::*ids, const char *id);

void vuk_free_all_modules(void);
void vuk_free_module_lists(void);

bool vuk_module_name_listed(const std::vector<std::string> &names, const char *name);
// Reads the module's "manifest.json" from its data folder; null when there is none.
struct vuk_module_manifest *read_module_manifest(const char *data_path);
void free_module_manifest(struct vuk_module_manifest *manifest);
void vuk_free_module(struct vuk_module *module);
