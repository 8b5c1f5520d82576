// The module records' part of shutdown: records first, then the paths and name lists.
#pragma once

void vuk_free_all_modules(void);
void vuk_free_module_lists(void);

#include <string>
#include <vector>

bool vuk_module_name_listed(const std::vector<std::string> &names, const char *name);
// Reads the module's "manifest.json" from its data folder; null when there is none.
struct vuk_module_manifest *read_module_manifest(const char *data_path);
void free_module_manifest(struct vuk_module_manifest *manifest);
void vuk_free_module(struct vuk_module *module);
