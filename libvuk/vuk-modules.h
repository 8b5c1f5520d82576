/* The core's calls to find, load and describe plug-in modules. */
#pragma once

#include "vuk-defs.h"
#include "util/text-lookup.h"

/* A program first names the search paths and the safe, disabled and core modules, then loads
   everything at once or goes step by step: find, open, initialise, and a post-load step for all
   modules together. Whatever the outcome, a module is described through its vuk_module pointer,
   and its load state tells how far it got. */
VUK_C_BEGIN

enum vuk_module_load_state {
	VUK_MODULE_LOAD_STATE_NONE = 0,
	VUK_MODULE_LOAD_STATE_ENABLED = 1,
	VUK_MODULE_LOAD_STATE_DISABLED = 2,
	/* Kept apart from DISABLED, so a test for disabled modules has to cover both 2 and 3. */
	VUK_MODULE_LOAD_STATE_DISABLED_BY_USER = 3,
	VUK_MODULE_LOAD_STATE_NOT_SAFE = 4,
	VUK_MODULE_LOAD_STATE_FAILED_TO_OPEN = 5,
	VUK_MODULE_LOAD_STATE_FAILED_TO_INITIALIZE = 6,
};

/* Success is zero and the failures are negative, so compare with MODULE_SUCCESS; used as a truth
   value, the result reads the wrong way round. */
#define MODULE_SUCCESS 0
#define MODULE_ERROR -1
#define MODULE_FILE_NOT_FOUND -2
#define MODULE_MISSING_EXPORTS -3
#define MODULE_INCOMPATIBLE_VER -4

struct vuk_module_info {
	const char *bin_path;
	const char *data_path;
};

/* Adds the name to the two paths of vuk_module_info. The callback types differ too, so this record
   goes with vuk_find_modules2. */
struct vuk_module_info2 {
	const char *bin_path;
	const char *data_path;
	const char *name;
};

/* vuk_load_all_modules2 fills this record and vuk_module_failure_info_free releases it; count is
   the length of failed_modules. */
struct vuk_module_failure_info {
	char **failed_modules;
	size_t count;
};

typedef void (*vuk_find_module_callback_t)(void *param, const struct vuk_module_info *info);
typedef void (*vuk_find_module_callback2_t)(void *param, const struct vuk_module_info2 *info);
typedef void (*vuk_enum_module_callback_t)(void *param, vuk_module *module);

EXPORT void vuk_add_module_path(const char *bin, const char *data);
EXPORT void vuk_add_safe_module(const char *name);
EXPORT void vuk_add_disabled_module(const char *name);
EXPORT void vuk_add_core_module(const char *name);
EXPORT bool vuk_get_module_allow_disable(const char *name);
EXPORT void vuk_load_all_modules(void);
EXPORT void vuk_load_all_modules2(struct vuk_module_failure_info *mfi);
EXPORT void vuk_module_failure_info_free(struct vuk_module_failure_info *mfi);
EXPORT void vuk_find_modules(vuk_find_module_callback_t callback, void *param);
EXPORT void vuk_find_modules2(vuk_find_module_callback2_t callback, void *param);
/* The module comes out through the first parameter because the return value carries a MODULE_
   code. Initialising it is a separate step, vuk_init_module. */
EXPORT int vuk_open_module(vuk_module **module, const char *path, const char *data_path);
/* The caller supplies the load state here, and success is a bool, not a MODULE_ code. */
EXPORT bool vuk_create_disabled_module(vuk_module **module, const char *path, const char *data_path,
				       enum vuk_module_load_state state);
EXPORT bool vuk_init_module(vuk_module *module);
EXPORT void vuk_post_load_modules(void);
EXPORT void vuk_enum_modules(vuk_enum_module_callback_t callback, void *param);
EXPORT void vuk_log_loaded_modules(void);
EXPORT vuk_module *vuk_get_module(const char *name);
/* Disabled modules have their own lookup, so a null from vuk_get_module does not prove the name
   unknown. */
EXPORT vuk_module *vuk_get_disabled_module(const char *name);
EXPORT enum vuk_module_load_state vuk_get_module_load_state(const vuk_module *module);
EXPORT const char *vuk_get_module_name(vuk_module *module);
EXPORT const char *vuk_get_module_author(vuk_module *module);
EXPORT const char *vuk_get_module_description(vuk_module *module);
EXPORT const char *vuk_get_module_id(vuk_module *module);
EXPORT const char *vuk_get_module_version(vuk_module *module);
EXPORT const char *vuk_get_module_file_name(vuk_module *module);
/* Attributes a type id to a module, so that a disabled module still answers for the types it
 * registered when it was last loaded. */
EXPORT void vuk_module_add_source(vuk_module *module, const char *id);
EXPORT void vuk_module_add_output(vuk_module *module, const char *id);
EXPORT void vuk_module_add_encoder(vuk_module *module, const char *id);
EXPORT void vuk_module_add_service(vuk_module *module, const char *id);
EXPORT const char *vuk_get_module_binary_path(vuk_module *module);
EXPORT const char *vuk_get_module_data_path(vuk_module *module);
EXPORT void *vuk_get_module_lib(vuk_module *module);
EXPORT bool vuk_module_get_locale_string(const vuk_module *module, const char *lookup_string,
					 const char **translated_string);
/* Returns the text directly with no sign of success; use vuk_module_get_locale_string where a
   missing text must be noticed. */
EXPORT const char *vuk_module_get_locale_text(const vuk_module *module, const char *text);

VUK_C_END
