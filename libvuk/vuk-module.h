/* What a plug-in module exports, and what the core offers the module about itself. */
#pragma once

#include "vuk-defs.h"
#include "util/text-lookup.h"

/* Core and plug-in meet through functions with fixed names. VUK_DECLARE_MODULE defines the parts
   that are alike in every module: the stored module pointer with its setter and getter, and the
   version, which is compiled in, so a module built for 32.1.0 answers 0x20010000 whichever core
   loads it. Use the macro in one source file of a module, since a second use would define the same
   functions again. */
VUK_C_BEGIN

/* Every module exports vuk_module_load, vuk_module_set_pointer and vuk_module_ver. */
#define VUK_DECLARE_MODULE()                                                                                           \
	static vuk_module *vuk_module_pointer;                                                                         \
	vuk_module *vuk_current_module(void);                                                                          \
	EXPORT void vuk_module_set_pointer(vuk_module *module);                                                        \
	void vuk_module_set_pointer(vuk_module *module)                                                                \
	{                                                                                                              \
		vuk_module_pointer = module;                                                                           \
	}                                                                                                              \
	vuk_module *vuk_current_module(void)                                                                           \
	{                                                                                                              \
		return vuk_module_pointer;                                                                             \
	}                                                                                                              \
	EXPORT uint32_t vuk_module_ver(void);                                                                          \
	uint32_t vuk_module_ver(void)                                                                                  \
	{                                                                                                              \
		return LIBVUK_API_VER;                                                                                 \
	}

EXPORT bool vuk_module_load(void);
/* Not among the three exports that every module has, so code that looks it up must cope with its
   absence. */
EXPORT void vuk_module_unload(void);
EXPORT void vuk_module_post_load(void);
/* Texts that a module loads here are left for vuk_module_free_locale to drop. */
EXPORT void vuk_module_set_locale(const char *locale);
EXPORT void vuk_module_free_locale(void);
EXPORT const char *vuk_module_name(void);
EXPORT const char *vuk_module_description(void);
EXPORT const char *vuk_module_author(void);
EXPORT bool vuk_module_get_string(const char *lookup, const char **translated);

/* Inside a module the first argument is vuk_current_module(), which is null until
   vuk_module_set_pointer has run, so static initialisers are too early for this call. */
EXPORT char *vuk_find_module_file(vuk_module *module, const char *file);
EXPORT char *vuk_module_get_config_path(vuk_module *module, const char *file);
EXPORT text_lookup *vuk_module_load_locale(vuk_module *module, const char *default_locale, const char *locale);

VUK_C_END
